/*
 * Maps the role text of a user record, together with two boolean flags, to a home screen, display
 * labels and membership of access groups. roleOf is the common entry: a missing record becomes an
 * empty role, which the decisions below treat as belonging to no named role. Role codes are
 * compared exactly, including case. The label and delegation tables are built on first use and
 * then only read, so the references handed out stay valid while the program runs.
 */
#include "ui/shell/session/Roles.h"

#include <QHash>
#include <QJsonValue>
#include <cmath>

namespace brevaro::shell {

namespace {

// Only a JSON true counts. A missing field, the number 1 or the text "true" all give false.
bool flag(const QJsonObject& user, const char* name) {
    return user.value(QLatin1String(name)).toBool(false);
}

// The two labels are separate because they can differ or be missing for one role: "caissier" has a
// menu label but no profile label.
struct RoleLabels {
    std::optional<QString> menu;
    std::optional<QString> profile;
};

const QHash<QString, RoleLabels>& roleLabels() {
    static const QHash<QString, RoleLabels> table{
        {QStringLiteral("super_admin"),
         {QStringLiteral("Administration plateforme"), QStringLiteral("Administration plateforme")}},
        {QStringLiteral("fondateur"), {QStringLiteral("Fondateur"), QStringLiteral("Fondateur")}},
        {QStringLiteral("directeur"), {QStringLiteral("Directeur des études"), QStringLiteral("Directeur")}},
        {QStringLiteral("directeur_adjoint"),
         {QStringLiteral("Directeur adjoint"), QStringLiteral("Directeur adjoint")}},
        {QStringLiteral("gestionnaire"), {QStringLiteral("Gestionnaire"), QStringLiteral("Gestionnaire")}},
        {QStringLiteral("secretaire"), {QStringLiteral("Secrétariat"), QStringLiteral("Secrétariat")}},
        {QStringLiteral("caissier"), {QStringLiteral("Caisse"), std::nullopt}},
        {QStringLiteral("caissiere"), {QStringLiteral("Caisse"), QStringLiteral("Caissière")}},
        {QStringLiteral("comptable"), {QStringLiteral("Comptabilité"), QStringLiteral("Comptable")}},
        {QStringLiteral("enseignant"), {QStringLiteral("Enseignant"), QStringLiteral("Enseignant")}},
        {QStringLiteral("educateur"), {QStringLiteral("Vie scolaire"), QStringLiteral("Vie scolaire")}},
    };
    return table;
}

} // namespace

QString homeKindCode(HomeKind kind) {
    switch (kind) {
    case HomeKind::WebPortal:
        return QStringLiteral("web_portal");
    case HomeKind::CaissiereAccueil:
        return QStringLiteral("caissiere_accueil");
    case HomeKind::PilotageGerant:
        return QStringLiteral("pilotage_gerant");
    case HomeKind::SuiviPedagogique:
        return QStringLiteral("suivi_pedagogique");
    case HomeKind::StrategieFondateur:
        return QStringLiteral("strategie_fondateur");
    case HomeKind::Enseignant:
        return QStringLiteral("enseignant");
    case HomeKind::VieScolaire:
        return QStringLiteral("vie_scolaire");
    case HomeKind::Dossiers:
        // Dossiers shares the final return, which also answers for a value outside the
        // enumeration.
        break;
    }
    return QStringLiteral("dossiers");
}

QString roleOf(const std::optional<QJsonObject>& user) {
    if (!user)
        return {};
    // A role that is missing or not a text also comes back empty.
    return user->value(QStringLiteral("role")).toString();
}

// The first matching rule wins, so the order of the tests is part of the result. The portal
// override comes before the record is even looked at, and preferNative changes the outcome for
// super_admin only.
HomeKind homeKind(const std::optional<QJsonObject>& user, bool forceWebPortal, bool preferNative) {
    if (forceWebPortal)
        return HomeKind::WebPortal;
    const QString role = roleOf(user);
    // Past this test the role is not empty, which proves that the record exists, so *user may be
    // dereferenced below.
    if (role.isEmpty())
        return HomeKind::Dossiers;
    if (role == QLatin1String("super_admin"))
        return preferNative ? HomeKind::Dossiers : HomeKind::WebPortal;
    if (role == QLatin1String("caissier") || role == QLatin1String("caissiere") ||
        role == QLatin1String("comptable"))
        return HomeKind::CaissiereAccueil;
    // This must stay ahead of the plain fondateur and gestionnaire test further down. A fondateur
    // with is_gerant true gets PilotageGerant here; with the flag false, the same role falls
    // through to StrategieFondateur.
    if ((role == QLatin1String("fondateur") && flag(*user, "is_gerant")) ||
        (role == QLatin1String("gestionnaire") && flag(*user, "is_mandataire")))
        return HomeKind::PilotageGerant;
    if (role == QLatin1String("directeur") || role == QLatin1String("directeur_adjoint"))
        return HomeKind::SuiviPedagogique;
    if (role == QLatin1String("enseignant") || role == QLatin1String("educateur"))
        return HomeKind::Enseignant;
    if (role == QLatin1String("secretaire"))
        return HomeKind::VieScolaire;
    if (role == QLatin1String("fondateur") || role == QLatin1String("gestionnaire"))
        return HomeKind::StrategieFondateur;
    // An unknown role code lands on the same home as a user without a role.
    return HomeKind::Dossiers;
}

std::optional<QString> menuRoleLabel(const QString& role) {
    const auto it = roleLabels().constFind(role);
    return it == roleLabels().constEnd() ? std::nullopt : it->menu;
}

QString profileRoleLabel(const QString& role) {
    if (role.isEmpty())
        return QStringLiteral("Utilisateur");
    const auto it = roleLabels().constFind(role);
    // Both an unknown code and a known one without a profile label show the code: "caissier" comes
    // back as "caissier", whereas "caissiere" gives "Caissière".
    if (it == roleLabels().constEnd() || !it->profile)
        return role;
    return *it->profile;
}

// Three roles belong by their code alone; fondateur and gestionnaire need their flag as well. The
// flags are the ones that select PilotageGerant in homeKind, so the two places should change
// together.
bool isDirectionRole(const std::optional<QJsonObject>& user) {
    const QString role = roleOf(user);
    if (role == QLatin1String("super_admin") || role == QLatin1String("directeur") ||
        role == QLatin1String("directeur_adjoint"))
        return true;
    if (role == QLatin1String("fondateur"))
        return flag(*user, "is_gerant");
    if (role == QLatin1String("gestionnaire"))
        return flag(*user, "is_mandataire");
    return false;
}

// Unlike isDirectionRole, this takes fondateur and gestionnaire without looking at their flags.
// Teachers and the cashier and accounting roles are outside the group.
bool isSchoolStaffRole(const std::optional<QJsonObject>& user) {
    static const QStringList members{QStringLiteral("super_admin"),  QStringLiteral("fondateur"),
                                     QStringLiteral("directeur"),    QStringLiteral("directeur_adjoint"),
                                     QStringLiteral("gestionnaire"), QStringLiteral("secretaire"),
                                     QStringLiteral("educateur")};
    const QString role = roleOf(user);
    return !role.isEmpty() && members.contains(role);
}

std::optional<QString> teacherId(const std::optional<QJsonObject>& user) {
    if (!user)
        return std::nullopt;
    // toObject gives an empty object for a missing or wrongly typed value, so a break anywhere in
    // the chain ends as an absent id rather than an error.
    const QJsonValue id = user->value(QStringLiteral("profiles"))
                              .toObject()
                              .value(QStringLiteral("enseignant"))
                              .toObject()
                              .value(QStringLiteral("id"));
    QString text;
    if (id.isString()) {
        text = id.toString();
    } else if (id.isDouble()) {
        // The integer route matters because QString::number on a double keeps six significant
        // digits: 1234567 would become "1.23457e+06". The bound lies below 2^53, where a double
        // still holds every whole number exactly. A fractional 12.5 stays "12.5".
        const double d = id.toDouble();
        // Whole numbers as the server wrote them: 12, not 12.0.
        text = (std::floor(d) == d && std::abs(d) < 9.0e15) ? QString::number(static_cast<qint64>(d))
                                                            : QString::number(d);
    }
    // Covers an empty text as well as an id that is neither a text nor a number.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// The role alone is not enough: a teacher whose record carries no usable profile id is refused.
bool isTeacherWithProfile(const std::optional<QJsonObject>& user) {
    return roleOf(user) == QLatin1String("enseignant") && teacherId(user).has_value();
}

bool isDirectorOnly(const std::optional<QJsonObject>& user) {
    return roleOf(user) == QLatin1String("directeur");
}

bool isInRoleGroup(RoleGroup group, const std::optional<QJsonObject>& user) {
    switch (group) {
    case RoleGroup::Anyone:
        return true;
    case RoleGroup::Direction:
        return isDirectionRole(user);
    case RoleGroup::SchoolStaff:
        return isSchoolStaffRole(user);
    case RoleGroup::TeacherWithProfile:
        return isTeacherWithProfile(user);
    case RoleGroup::DirectorOnly:
        return isDirectorOnly(user);
    }
    // Reached only by a value outside the enumeration, which is refused. A new group needs its own
    // case above, or it is refused too.
    return false;
}

const QList<Delegation>& delegations() {
    static const QList<Delegation> list{
        {QStringLiteral("caisse"), QStringLiteral("Caisse (Encaissements, Reçus, Clôture)")},
        {QStringLiteral("recouvrement"), QStringLiteral("Recouvrement (Impayés, Relances débiteurs)")},
        {QStringLiteral("negociation"), QStringLiteral("Négociation (Plans de paiement, Échéanciers)")},
        {QStringLiteral("admission"), QStringLiteral("Admissions & Inscriptions scolaires")},
        {QStringLiteral("pedagogie"), QStringLiteral("Coordination Pédagogique & Suivi des notes")},
    };
    return list;
}

// The match is exact and the list is short, so a linear search does.
std::optional<QString> delegationLabel(const QString& code) {
    for (const auto& d : delegations()) {
        if (d.code == code)
            return d.label;
    }
    return std::nullopt;
}

} // namespace brevaro::shell
