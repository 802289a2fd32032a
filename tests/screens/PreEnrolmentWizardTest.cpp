/*
 * Drives the family pre-enrolment steps inside the real frame, by address, typing and clicks, and
 * reads the outcome back from the current path, the wizard state in the session and the local
 * draft table. Steps 1, 2, 4, 5 and 6 run through one table of cases that pairs an input with an
 * error or with the stored answers; the level step, which has to load its choices, has a test of
 * its own. A passed step leaves its answers in the session state and copies them to a single draft
 * row, and the last test makes that copy fail. The state has to be set before a step is opened,
 * since a step fills its fields from it.
 */
#include "ui/screens/enrolment/PreEnrolmentWizard.h"

#include "tests/screens/ProductFrame.h"
#include "ui/kit/Fields.h"
#include "ui/kit/PageHeader.h"
#include "ui/screens/common/WizardStep.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::enrolment;
using brevaro::screens::common::WizardState;
using brevaro::screens::testing::ConsoleCapture;
using Reply = brevaro::sync::testing::ScriptedServer::Reply;
using Request = brevaro::sync::testing::ScriptedServer::Request;

namespace {

// The 3 is the school of the rig's user, the same number the identity step stores as
// `etablissement_id`. The level test counts requests to this exact path.
const QByteArray kOptionsPath = "/api/v1/preinscriptions/etablissements/3/options";

// Sends one key event per character, so the field takes the text as keyboard input and emits
// textEdited, which QLineEdit::setText() does not do. Clearing first makes a second call replace
// the text instead of adding to it.
void type(QLineEdit* field, const QString& text) {
    field->clear();
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

struct PreEnrolmentWizardTest : ::testing::Test, brevaro::screens::testing::ProductFrame {
    // Step 2 leads to the levels: pulled ones, so that no request outlives a test.
    void SetUp() override {
        rig.local.exec("INSERT INTO preinscription_niveaux (id, code, libelle) VALUES ('12', '6E', 'Sixième')");
    }
    // Opens the frame on its default address first and then navigates, so the step is reached
    // through the router as in use.
    void openAt(const QString& address) {
        open();
        go(address);
    }
    QJsonObject state() { return WizardState(&rig.t.session, kPreEnrolmentStateKey).read(); }
    // Clears before merging, so the state ends up as exactly `s`, with no answer left from an
    // earlier case; an empty object therefore empties it.
    void setState(const QJsonObject& s) {
        WizardState w(&rig.t.session, kPreEnrolmentStateKey);
        w.clear();
        w.merge(s);
    }
    // Gives the payload if the table holds one row and its id is `active`. No row, a second row or
    // another id all give an empty object, so a step that added a row instead of replacing its own
    // would not match the expected answers.
    QJsonObject draft() const {
        const QList<QJsonObject> rows = rig.local.rows("SELECT id, payload FROM preinscription_drafts");
        if (rows.size() != 1 || rows.first().value("id").toString() != "active")
            return {};
        return QJsonDocument::fromJson(rows.first().value("payload").toString().toUtf8()).object();
    }
    // Looks the screen up afresh on each call, so after a passed step it gives the step now shown.
    // It is null when the current screen is not a FamilyStep.
    FamilyStep* step() const { return screen<FamilyStep>(); }
    void next() {
        step()->nextButton()->click();
        settle();
    }
};

// One pass of a step: what is typed, then the message or what is stored.
struct StepCase {
    const char* name;
    // Counts from one while addresses() counts from zero: step 4 is opened at index 3, and passing
    // it must lead to index 4.
    int number; // 1 to 6
    std::function<void(FamilyStep*)> fill;
    // Empty means that the step must pass; otherwise it is the message shown by a step that stays
    // where it is.
    QString error;
    QJsonObject stored; // the state after the pass, from an empty one
};

// A refused case expects the empty state it started from, so the same comparison proves that
// nothing was stored. Step 3 has no row here because its choices have to be loaded first.
TEST_F(PreEnrolmentWizardTest, EachStepChecksItsTrimmedFieldsAndStoresTheirForms) {
    // Returns a closure that copies the four pointers, since it runs long after this call has
    // ended. They point to string literals, which last as long as the program.
    const auto identity = [](const char* first, const char* last, const char* date, const char* place) {
        return [=](FamilyStep* s) {
            auto* step = qobject_cast<FamilyIdentityStep*>(s);
            type(step->firstNameField(), first);
            type(step->lastNameField(), last);
            step->birthDateField()->setIsoValue(date);
            type(step->birthPlaceField(), place);
        };
    };
    // Types the number before setting the box, because ticking the box hides the number field. The
    // case with `D-12` and a ticked box thus proves that a number typed earlier is left out of the
    // stored answers.
    const auto status = [](const char* code, bool without, const char* number) {
        return [=](FamilyStep* s) {
            auto* step = qobject_cast<FamilyStatusStep*>(s);
            step->statusField()->setValue(code);
            type(step->numberField(), number);
            step->withoutNumberBox()->setChecked(without);
            EXPECT_EQ(step->numberShown(), !without);
        };
    };
    // Ticks the box first so that the reference is typed into a shown field, then sets the state
    // the case wants. With `done` false the text was entered and then hidden, and the case expects
    // no reference to be stored.
    const auto extras = [](const char* certificate, bool done, const char* reference) {
        return [=](FamilyStep* s) {
            auto* step = qobject_cast<FamilyExtrasStep*>(s);
            type(step->certificateField(), certificate);
            step->stateDoneBox()->setChecked(true);
            type(step->referenceField(), reference);
            step->stateDoneBox()->setChecked(done);
            EXPECT_EQ(step->referenceShown(), done);
        };
    };
    // Expected values show each field's form: " koné " becomes "KONÉ", while " Aïcha " is trimmed
    // but keeps its case, and " d-12 " becomes "D-12". An optional field left blank gives no key
    // at all, as for the birth place. `etablissement_id` and `saisi_par` are not typed; the
    // identity step adds them itself.
    const QList<StepCase> cases{
        {"identity",
         1,
         identity(" Aïcha ", " koné ", "2014-03-02", "  "),
         {},
         {{"etablissement_id", 3},
          {"nom", "KONÉ"},
          {"prenom", "Aïcha"},
          {"date_naissance", "2014-03-02"},
          {"saisi_par", "parent"}}},
        {"identity with place",
         1,
         identity("Awa", "Diop", "2014-03-02", " Bouaké "),
         {},
         {{"etablissement_id", 3},
          {"nom", "DIOP"},
          {"prenom", "Awa"},
          {"date_naissance", "2014-03-02"},
          {"lieu_naissance", "Bouaké"},
          {"saisi_par", "parent"}}},
        {"identity without date", 1, identity("Awa", "Diop", "", ""), FamilyIdentityStep::kRequired, {}},
        {"identity, blank name",
         1,
         identity("Awa", "   ", "2014-03-02", ""),
         FamilyIdentityStep::kRequired,
         {}},
        {"origin",
         2,
         [](FamilyStep* s) {
             auto* step = qobject_cast<FamilyOriginStep*>(s);
             type(step->schoolField(), " EPP Cocody ");
             type(step->classField(), "CM2 ");
         },
         {},
         {{"ecole_precedente", "EPP Cocody"}, {"classe_precedente", "CM2"}}},
        {"origin, blank class",
         2,
         [](FamilyStep* s) {
             auto* step = qobject_cast<FamilyOriginStep*>(s);
             type(step->schoolField(), "EPP Cocody");
             type(step->classField(), "  ");
         },
         FamilyOriginStep::kRequired,
         {}},
        {"unassigned keeps a typed number",
         4,
         status("NAFF", false, " d-12 "),
         {},
         {{"statut_eleve", "NAFF"}, {"matricule_desps", "D-12"}}},
        {"assigned without number ticked",
         4,
         status("AFF", true, "D-12"),
         {},
         {{"statut_eleve", "AFF"}, {"sans_matricule", true}}},
        {"assigned, blank number", 4, status("AFF", false, "   "), FamilyStatusStep::kRequired, {}},
        {"guardian",
         5,
         [](FamilyStep* s) {
             auto* step = qobject_cast<FamilyGuardianStep*>(s);
             type(step->lastNameField(), " Koné ");
             type(step->firstNameField(), "Mariam");
             type(step->phoneField(), " 0701020304 ");
             // Spaces in the pupil's telephone neither block the step nor leave a key, unlike
             // those in the guardian's own telephone in the next case.
             type(step->pupilPhoneField(), "  ");
         },
         {},
         {{"nom_parent", "Koné"}, {"prenom_parent", "Mariam"}, {"telephone_parent", "0701020304"}}},
        {"guardian, blank telephone",
         5,
         [](FamilyStep* s) {
             auto* step = qobject_cast<FamilyGuardianStep*>(s);
             type(step->lastNameField(), "Koné");
             type(step->firstNameField(), "Mariam");
             type(step->phoneField(), "   ");
         },
         FamilyGuardianStep::kRequired,
         {}},
        {"extras, state done",
         6,
         extras(" EX-1 ", true, " REF-9 "),
         {},
         {{"numero_extrait_naissance", "EX-1"},
          {"preinscription_etat_faite", true},
          {"reference_inscription_etat", "REF-9"}}},
        {"extras, not done drops the reference", 6, extras("", false, "REF-9"), {}, {}},
        {"extras, blank reference", 6, extras("", true, "   "), FamilyExtrasStep::kRequired, {}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both stores are emptied before the step opens, so a case cannot pass on answers left by
        // the one before it.
        setState({});
        rig.local.exec("DELETE FROM preinscription_drafts");
        openAt(FamilyStep::addresses().at(c.number - 1));
        ASSERT_NE(step(), nullptr);
        EXPECT_EQ(step()->header()->title(), QStringLiteral("Préinscription famille"));
        // The heading counts seven steps, so the sixth, the last one tried here, still has an
        // address to lead to.
        EXPECT_TRUE(step()->header()->subtitle().startsWith(QStringLiteral("Étape %1/7 — ").arg(c.number)));
        EXPECT_EQ(step()->nextButton()->text(), QStringLiteral("Continuer →"));
        EXPECT_EQ(step()->backLink() != nullptr, c.number > 1);
        c.fill(step());
        next();
        EXPECT_EQ(state(), c.stored);
        if (c.error.isEmpty()) {
            EXPECT_EQ(path(), FamilyStep::addresses().at(c.number));
            // The draft must hold the same object as the session state, not a part of it.
            EXPECT_EQ(draft(), c.stored);
        } else {
            EXPECT_EQ(path(), FamilyStep::addresses().at(c.number - 1));
            EXPECT_EQ(step()->errorText(), c.error);
            // Asks the table itself rather than draft(), whose empty object would also stand for a
            // row it does not accept.
            EXPECT_TRUE(rig.local.rows("SELECT id FROM preinscription_drafts").isEmpty());
        }
    }
}

TEST_F(PreEnrolmentWizardTest, StepsStartFromTheStoredAnswersAndLinkBack) {
    // The keys and forms are those the steps store themselves. Both tick boxes are set, to show
    // that each one also puts its dependent field in the right state on opening: the number
    // hidden, the reference shown.
    setState({{"prenom", "Awa"},
              {"nom", "DIOP"},
              {"date_naissance", "2014-03-02"},
              {"statut_eleve", "AFF"},
              {"sans_matricule", true},
              {"preinscription_etat_faite", true},
              {"reference_inscription_etat", "REF-9"}});
    openAt("/preinscriptions");
    auto* identity = screen<FamilyIdentityStep>();
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(identity->firstNameField()->text(), QStringLiteral("Awa"));
    EXPECT_EQ(identity->birthDateField()->isoValue(), QStringLiteral("2014-03-02"));
    go("/preinscriptions/statut");
    auto* status = screen<FamilyStatusStep>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->statusField()->value(), QStringLiteral("AFF"));
    EXPECT_TRUE(status->withoutNumberBox()->isChecked());
    EXPECT_FALSE(status->numberShown());
    // The link carries the name of the step before, and the click must lead to that step whichever
    // way this one was reached; here it was opened by its address.
    EXPECT_EQ(status->backLink()->text(), QStringLiteral("← Niveau"));
    status->backLink()->click();
    settle();
    EXPECT_EQ(path(), QStringLiteral("/preinscriptions/niveau"));
    go("/preinscriptions/complements");
    auto* extras = screen<FamilyExtrasStep>();
    ASSERT_NE(extras, nullptr);
    EXPECT_TRUE(extras->referenceShown());
    EXPECT_EQ(extras->referenceField()->text(), QStringLiteral("REF-9"));
}

// Goes through the sources in order on one frame: the local table, the server when the table is
// empty, a failing server, and a user with no school. Each part relies on what the one before
// left, such as the emptied table.
TEST_F(PreEnrolmentWizardTest, LevelsComeFromTheTableElseFromTheServerElseBlockTheStep) {
    // The pulled levels, by label; the server is not asked.
    rig.local.exec("DELETE FROM preinscription_niveaux");
    // Sixième goes in first and has the higher id, so finding Cinquième on top shows that the list
    // is sorted by label and not by insertion.
    rig.local.exec("INSERT INTO preinscription_niveaux (id, code, libelle) VALUES ('12', '6E', 'Sixième'), "
                   "('11', '5E', 'Cinquième')");
    openAt("/preinscriptions/niveau");
    auto* levels = screen<FamilyLevelStep>();
    ASSERT_NE(levels, nullptr);
    // The list is filled after the step is shown, hence the wait. optionCount() leaves out the
    // prompt, which sits at index 0, so two levels take indexes 1 and 2.
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels->levelField()->optionCount() == 2; }, 2000));
    EXPECT_EQ(levels->levelField()->itemText(0), QStringLiteral("Choisir un niveau"));
    EXPECT_EQ(levels->levelField()->itemText(1), QStringLiteral("Cinquième"));
    EXPECT_FALSE(levels->noLevelsShown());
    next();
    EXPECT_EQ(levels->errorText(), FamilyLevelStep::kRequired);
    levels->levelField()->setValue("12");
    next();
    EXPECT_EQ(path(), QStringLiteral("/preinscriptions/statut"));
    // The field works with the text "12", but the state must hold the number 12; a JSON string
    // would not compare equal.
    EXPECT_EQ(state().value("niveau_id"), QJsonValue(12));
    EXPECT_EQ(rig.server.countFor(kOptionsPath), 0);

    // None pulled: the school's options, not stored.
    rig.local.exec("DELETE FROM preinscription_niveaux");
    // Other paths get a 404, so the levels can come from no other request.
    rig.server.setHandler([](const Request& r) {
        if (r.path == kOptionsPath)
            return Reply::json(200, R"({"data":{"niveaux":[{"id":21,"code":"4E","libelle":"Quatrième"}]}})");
        return Reply::json(404, R"({"message":"inconnu"})");
    });
    go("/preinscriptions/niveau");
    levels = screen<FamilyLevelStep>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels->levelField()->optionCount() == 1; }, 5000));
    EXPECT_EQ(levels->levelField()->itemText(1), QStringLiteral("Quatrième"));
    EXPECT_EQ(rig.local.count("preinscription_niveaux"), 0);

    // The server fails: logged, the notice, and the step cannot be passed.
    rig.server.setHandler([](const Request&) { return Reply::json(500, R"({"message":"panne"})"); });
    ConsoleCapture console;
    // The level step is already on screen, so the test goes to another step and back to have the
    // levels asked for again under the failing handler.
    go("/preinscriptions");
    go("/preinscriptions/niveau");
    levels = screen<FamilyLevelStep>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels->noLevelsShown(); }, 5000));
    EXPECT_TRUE(console.containsPrefix("Options niveaux:"));
    next();
    EXPECT_EQ(levels->errorText(), FamilyLevelStep::kRequired);
    EXPECT_EQ(path(), QStringLiteral("/preinscriptions/niveau"));

    // No school known: nothing to ask.
    const int asked = rig.server.countFor(kOptionsPath);
    // This record has neither an `etablissement_id` nor a school object, so no options path can be
    // built from it. The earlier count is taken first, as the parts above have already made
    // requests.
    rig.t.storage.write(shell::keys::user, R"({"id":7,"role":"secretaire"})");
    go("/preinscriptions");
    go("/preinscriptions/niveau");
    levels = screen<FamilyLevelStep>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels->noLevelsShown(); }, 2000));
    EXPECT_EQ(rig.server.countFor(kOptionsPath), asked);
}

TEST_F(PreEnrolmentWizardTest, AFailedDraftIsLoggedAndTheStepGoesOn) {
    // Without the table the draft cannot be written, while the session state, kept elsewhere,
    // still can.
    rig.local.exec("DROP TABLE preinscription_drafts");
    ConsoleCapture console;
    openAt("/preinscriptions/origine");
    auto* origin = screen<FamilyOriginStep>();
    type(origin->schoolField(), "EPP Cocody");
    type(origin->classField(), "CM2");
    next();
    EXPECT_TRUE(console.containsPrefix("Erreur brouillon préinscription:"));
    EXPECT_EQ(path(), QStringLiteral("/preinscriptions/niveau"));
    // The answers are still in the state, so the later steps lose nothing by the missing draft.
    EXPECT_EQ(state().value("classe_precedente").toString(), QStringLiteral("CM2"));
}

} // namespace
