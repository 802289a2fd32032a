#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace brevaro::shell {

// The home screen a user gets on the route `/`.
enum class HomeKind {
    WebPortal,
    CaissiereAccueil,
    PilotageGerant,
    SuiviPedagogique,
    StrategieFondateur,
    Enseignant,
    VieScolaire,
    Dossiers,
};

// The code of a home kind: "web_portal", "caissiere_accueil", …
QString homeKindCode(HomeKind kind);

// The frame passes forceWebPortal while online and preferNative while offline.
HomeKind homeKind(const std::optional<QJsonObject>& user, bool forceWebPortal, bool preferNative);

// The role code of a user record; empty when none.
QString roleOf(const std::optional<QJsonObject>& user);

// The side bar's badge text; none for roles without one.
std::optional<QString> menuRoleLabel(const QString& role);
// The label under the name on the profile screen: the code itself for roles
// without a label, "Utilisateur" when there is no role.
QString profileRoleLabel(const QString& role);

// Role groups that screens test before letting a user in.
bool isDirectionRole(const std::optional<QJsonObject>& user);
bool isSchoolStaffRole(const std::optional<QJsonObject>& user);
bool isTeacherWithProfile(const std::optional<QJsonObject>& user);
bool isDirectorOnly(const std::optional<QJsonObject>& user);

// The groups by name, for rules that are data (a screen's access rule).
enum class RoleGroup {
    Anyone, // every user, signed in or not: no test at all
    Direction,
    SchoolStaff,
    TeacherWithProfile,
    DirectorOnly,
};
bool isInRoleGroup(RoleGroup group, const std::optional<QJsonObject>& user);

// The `id` of the user's `enseignant` profile as text, or none.
std::optional<QString> teacherId(const std::optional<QJsonObject>& user);

// Perimeters that can be delegated to an employee, in display order.
struct Delegation {
    QString code;
    QString label;
};
const QList<Delegation>& delegations();
// The label of a delegation code; none for an unknown code.
std::optional<QString> delegationLabel(const QString& code);

// Messages of the two cashier screens refused with HTTP 403.
inline const QString recouvrementDelegationRequired =
    QStringLiteral("Délégation « recouvrement » requise pour cet écran — demandez-la à la direction.");
inline const QString waveDelegationRequired =
    QStringLiteral("Délégation « Wave » requise pour cet écran — demandez-la à la direction.");

} // namespace brevaro::shell
