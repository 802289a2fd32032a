/*
 * Checks how a user record turns into a home screen, role groups, labels, a teacher id and
 * delegation texts. The main table gives one row per kind of user: its JSON goes through user(),
 * and the parsed record is handed to the role functions, whose answers are compared with the row's
 * columns. The other tests call the label, teacher id and delegation functions directly with short
 * inputs. No state is shared between tests, so they can run in any order.
 */
#include "ui/shell/session/Roles.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace brevaro::shell;

namespace {

// Keeps "no user" apart from "a user without fields": null gives an empty optional, while text
// that does not parse gives a present but empty object, because QJsonDocument::object() returns an
// empty object for a null document. A typing mistake in a test's JSON therefore shows up as a user
// without a role, not as a parse error.
std::optional<QJsonObject> user(const char* json) {
    if (!json)
        return std::nullopt;
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Rows are filled by position, so a column added or moved here must be added or moved in each row
// of roleCases. The four flags are all bool, and swapping two of them would still compile.
struct RoleCase {
    const char* name;
    const char* user;          // JSON, or null for no user
    const char* offlineHome;   // homeKind(user, false, true)
    // Differs from offlineHome only for super_admin: "dossiers" when the native screens are
    // preferred, "web_portal" when they are not.
    const char* onlineNoForce; // homeKind(user, false, false)
    bool direction;
    bool schoolStaff;
    // Needs both the role enseignant and a usable profile id. An educateur with teacher profile 7
    // gets the enseignant home but stays false here.
    bool teacherWithProfile;
    // True for directeur alone; directeur_adjoint shares the home and the other groups but not
    // this one.
    bool directorOnly;
};

// Each management role listens to its own flag. A fondateur with is_gerant moves from
// "strategie_fondateur" to "pilotage_gerant" and joins the direction group, and a gestionnaire
// does the same with is_mandataire. The rows with the flags swapped prove that the other role's
// flag changes nothing.
const RoleCase roleCases[] = {
    {"no_user", nullptr, "dossiers", "dossiers", false, false, false, false},
    {"no_role", R"({"prenom":"A"})", "dossiers", "dossiers", false, false, false, false},
    {"empty_role", R"({"role":""})", "dossiers", "dossiers", false, false, false, false},
    {"super_admin", R"({"role":"super_admin"})", "dossiers", "web_portal", true, true, false, false},
    {"fondateur", R"({"role":"fondateur"})", "strategie_fondateur", "strategie_fondateur", false, true, false,
     false},
    {"fondateur_gerant", R"({"role":"fondateur","is_gerant":true})", "pilotage_gerant", "pilotage_gerant",
     true, true, false, false},
    {"fondateur_mandataire_flag_ignored", R"({"role":"fondateur","is_mandataire":true})",
     "strategie_fondateur", "strategie_fondateur", false, true, false, false},
    {"gestionnaire", R"({"role":"gestionnaire"})", "strategie_fondateur", "strategie_fondateur", false, true,
     false, false},
    {"gestionnaire_mandataire", R"({"role":"gestionnaire","is_mandataire":true})", "pilotage_gerant",
     "pilotage_gerant", true, true, false, false},
    {"gestionnaire_gerant_flag_ignored", R"({"role":"gestionnaire","is_gerant":true})", "strategie_fondateur",
     "strategie_fondateur", false, true, false, false},
    {"directeur", R"({"role":"directeur"})", "suivi_pedagogique", "suivi_pedagogique", true, true, false,
     true},
    {"directeur_adjoint", R"({"role":"directeur_adjoint"})", "suivi_pedagogique", "suivi_pedagogique", true,
     true, false, false},
    {"secretaire", R"({"role":"secretaire"})", "vie_scolaire", "vie_scolaire", false, true, false, false},
    {"caissier", R"({"role":"caissier"})", "caissiere_accueil", "caissiere_accueil", false, false, false,
     false},
    {"caissiere", R"({"role":"caissiere"})", "caissiere_accueil", "caissiere_accueil", false, false, false,
     false},
    {"comptable", R"({"role":"comptable"})", "caissiere_accueil", "caissiere_accueil", false, false, false,
     false},
    {"enseignant_without_profile", R"({"role":"enseignant"})", "enseignant", "enseignant", false, false,
     false, false},
    {"enseignant_with_profile", R"({"role":"enseignant","profiles":{"enseignant":{"id":42}}})", "enseignant",
     "enseignant", false, false, true, false},
    {"enseignant_empty_profile_id", R"({"role":"enseignant","profiles":{"enseignant":{"id":""}}})",
     "enseignant", "enseignant", false, false, false, false},
    {"educateur_with_teacher_profile", R"({"role":"educateur","profiles":{"enseignant":{"id":7}}})",
     "enseignant", "enseignant", false, true, false, false},
    {"unknown_role", R"({"role":"parent"})", "dossiers", "dossiers", false, false, false, false},
    // The flag must be a real true: a text "true" is not one.
    {"gerant_as_text", R"({"role":"fondateur","is_gerant":"true"})", "strategie_fondateur",
     "strategie_fondateur", false, true, false, false},
};

class RoleTable : public ::testing::TestWithParam<RoleCase> {};

} // namespace

TEST_P(RoleTable, HomeKindsAndGroups) {
    const RoleCase& c = GetParam();
    const auto u = user(c.user);
    // The second argument forces the web portal and the third prefers native screens. Comparing
    // the text codes also covers homeKindCode, and a failure prints a readable code.
    EXPECT_EQ(homeKindCode(homeKind(u, false, true)), QString::fromLatin1(c.offlineHome));
    EXPECT_EQ(homeKindCode(homeKind(u, false, false)), QString::fromLatin1(c.onlineNoForce));
    // Forcing the portal wins over every role, and over prefer native.
    EXPECT_EQ(homeKind(u, true, true), HomeKind::WebPortal);
    EXPECT_EQ(isDirectionRole(u), c.direction);
    EXPECT_EQ(isSchoolStaffRole(u), c.schoolStaff);
    EXPECT_EQ(isTeacherWithProfile(u), c.teacherWithProfile);
    EXPECT_EQ(isDirectorOnly(u), c.directorOnly);
}

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores, or GoogleTest rejects it.
INSTANTIATE_TEST_SUITE_P(Roles, RoleTable, ::testing::ValuesIn(roleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The two label sets differ on purpose for some roles: directeur is "Directeur des études" in the
// menu but "Directeur" on the profile. For a role it does not know, the menu gives no label, while
// the profile shows the raw code, as with "parent", and "Utilisateur" when the role is empty.
TEST(RoleLabels, BothLabelSets) {
    struct Case {
        const char* role;
        const char* menu; // null: no badge
        const char* profile;
    };
    const Case cases[] = {
        {"super_admin", "Administration plateforme", "Administration plateforme"},
        {"fondateur", "Fondateur", "Fondateur"},
        {"directeur", "Directeur des études", "Directeur"},
        {"directeur_adjoint", "Directeur adjoint", "Directeur adjoint"},
        {"gestionnaire", "Gestionnaire", "Gestionnaire"},
        {"secretaire", "Secrétariat", "Secrétariat"},
        {"caissier", "Caisse", "caissier"},
        {"caissiere", "Caisse", "Caissière"},
        {"comptable", "Comptabilité", "Comptable"},
        {"enseignant", "Enseignant", "Enseignant"},
        {"educateur", "Vie scolaire", "Vie scolaire"},
        {"parent", nullptr, "parent"},
        {"", nullptr, "Utilisateur"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        const auto menu = menuRoleLabel(QString::fromUtf8(c.role));
        // A null column means the optional itself must be empty; an empty label would not do,
        // since it would still count as a badge.
        if (c.menu)
            EXPECT_EQ(menu, QString::fromUtf8(c.menu));
        else
            EXPECT_FALSE(menu.has_value());
        EXPECT_EQ(profileRoleLabel(QString::fromUtf8(c.role)), QString::fromUtf8(c.profile));
    }
}

TEST(RoleTeacherId, TextFormOfTheProfileId) {
    // A numeric id must come out as plain digits, 812 as "812", so callers handle one text form
    // whichever type the record holds.
    EXPECT_EQ(teacherId(user(R"({"profiles":{"enseignant":{"id":812}}})")), QStringLiteral("812"));
    EXPECT_EQ(teacherId(user(R"({"profiles":{"enseignant":{"id":"e-9"}}})")), QStringLiteral("e-9"));
    EXPECT_FALSE(teacherId(user(R"({"profiles":{"enseignant":{}}})")).has_value());
    // A JSON null counts the same as a missing id, and neither becomes an empty string.
    EXPECT_FALSE(teacherId(user(R"({"profiles":{"enseignant":{"id":null}}})")).has_value());
    EXPECT_FALSE(teacherId(std::nullopt).has_value());
}

TEST(RoleDelegations, CodesLabelsAndRefusalMessages) {
    // Fatal on purpose: the loop below indexes up to four, and at() on a shorter list would abort
    // the whole run instead of failing this test.
    ASSERT_EQ(delegations().size(), 5);
    // The order is checked as well as the content, because codes are compared index by index.
    const QStringList codes{"caisse", "recouvrement", "negociation", "admission", "pedagogie"};
    for (int i = 0; i < codes.size(); ++i)
        EXPECT_EQ(delegations().at(i).code, codes.at(i));
    EXPECT_EQ(delegationLabel("negociation"), QStringLiteral("Négociation (Plans de paiement, Échéanciers)"));
    EXPECT_EQ(delegationLabel("admission"), QStringLiteral("Admissions & Inscriptions scolaires"));
    // "Wave" is not in the delegation list and so has no label, yet it has a refusal message of
    // its own, held in a separate constant.
    EXPECT_FALSE(delegationLabel("Wave").has_value());
    EXPECT_EQ(
        recouvrementDelegationRequired,
        QStringLiteral("Délégation « recouvrement » requise pour cet écran — demandez-la à la direction."));
    EXPECT_EQ(waveDelegationRequired,
              QStringLiteral("Délégation « Wave » requise pour cet écran — demandez-la à la direction."));
}
