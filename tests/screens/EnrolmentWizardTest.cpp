/*
 * Walks the three-step enrolment wizard inside the product frame, from typed identity to the
 * stored pupil. The steps share one state object in the session: step 1 writes the names, step 2
 * adds class and contact, and step 3 turns it into a local student row and an outbox change, then
 * clears it. Tests either type through the steps or put a state in place and open an address
 * directly. Most checks compare the path, the state and both tables, since a refused step must
 * change none of them.
 */
#include "ui/screens/enrolment/EnrolmentWizard.h"

#include "tests/screens/ProductFrame.h"
#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Fields.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/SaveButton.h"
#include "ui/screens/common/WizardStep.h"

#include <QLineEdit>
#include <QPushButton>
#include <QUuid>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::enrolment;
using brevaro::screens::common::WizardState;
using brevaro::screens::testing::ConsoleCapture;
using brevaro::screens::testing::payloadOf;

namespace {

// Types text key by key, accented letters included (keyClicks takes ASCII only).
void type(QWidget* field, const QString& text) {
    // Each character goes in as a key event that carries its text, so it is inserted at the cursor
    // after what the field already holds; nothing is cleared first.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// The real frame over a school of two classes registered out of name order.
struct EnrolmentWizardTest : ::testing::Test, brevaro::screens::testing::ProductFrame {
    // c2 is added before c1, so a list in name order differs from one in insertion order.
    void SetUp() override {
        rig.addClass("c2", "6e B");
        rig.addClass("c1", "6e A");
    }
    // A new frame, then the address.
    void open(const QString& address) {
        // Qualified because this overload hides the frame's own open; without the qualifier the
        // search would stop at this class.
        ProductFrame::open();
        go(address);
    }
    QJsonObject state() { return WizardState(&rig.t.session, kEnrolmentStateKey).read(); }
    // Clears before merging, since a merge alone would keep keys of an earlier state, such as a
    // class or a date that the test means to be absent.
    void setState(const QJsonObject& s) {
        WizardState w(&rig.t.session, kEnrolmentStateKey);
        w.clear();
        w.merge(s);
    }
    QList<QJsonObject> students() const { return rig.local.rows("SELECT * FROM students ORDER BY id"); }

    // Step 1 as typed; the date only when given.
    void typeIdentity(const QString& first, const QString& last, const QString& date, const QString& status) {
        // A null result means another step is showing. The assertion leaves only this helper, so
        // the calling test goes on and its own checks fail next.
        auto* step = screen<IdentityStep>();
        ASSERT_NE(step, nullptr);
        type(step->firstNameField(), first);
        type(step->lastNameField(), last);
        if (!date.isEmpty())
            ASSERT_TRUE(step->birthDateField()->setIsoValue(date));
        ASSERT_TRUE(step->statusField()->setValue(status));
        step->nextButton()->click();
        // The click may navigate; settling lets the next screen take its place before the caller
        // looks for it.
        settle();
    }
    // Step 2: the class chosen (nullopt keeps the preselected one).
    void typeClassAndContact(const std::optional<QString>& classId, const QString& phone,
                             const QString& desps) {
        auto* step = screen<ClassContactStep>();
        ASSERT_NE(step, nullptr);
        // Three cases: nullopt leaves the selector alone, an empty string chooses no class, and an
        // id chooses that class.
        if (classId)
            ASSERT_TRUE(step->classField()->setValue(*classId));
        type(step->phoneField(), phone);
        // The number field is shown for assigned pupils only, so for the others the argument is
        // ignored.
        if (step->despsShown())
            type(step->despsField(), desps);
        step->nextButton()->click();
        settle();
    }
    void pressSave() {
        auto* step = screen<ConfirmationStep>();
        ASSERT_NE(step, nullptr);
        step->saveButton()->click();
        settle();
    }
};

TEST_F(EnrolmentWizardTest, StepOneStoresTrimmedNamesInCapitalsOrRefusesBlankOnes) {
    // An empty error means the step is expected to pass; then stored is the complete state and not
    // just a part of it.
    struct Case {
        const char* name;
        QString first, last, date, status;
        QString error;
        QJsonObject stored;
    };
    const QList<Case> cases{
        {"spaces and accents",
         "  Aïcha ",
         " koné-éléonore ",
         "2014-03-02",
         "NAFF",
         {},
         {{"first_name", "Aïcha"},
          {"last_name", "KONÉ-ÉLÉONORE"},
          {"date_naissance", "2014-03-02"},
          {"statut_eleve", "NAFF"}}},
        {"assigned, no date",
         "Awa",
         "Diop",
         {},
         "AFF",
         {},
         {{"first_name", "Awa"}, {"last_name", "DIOP"}, {"statut_eleve", "AFF"}}},
        {"blank first name", "   ", "Diop", {}, "NAFF", IdentityStep::kNamesRequired, {}},
        {"blank last name", "Awa", "  ", {}, "NAFF", IdentityStep::kNamesRequired, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the state left by the previous case. Without this a refused case would be compared
        // with the names of the one before.
        rig.t.session.remove(kEnrolmentStateKey);
        open(kIdentityAddress);
        typeIdentity(c.first, c.last, c.date, c.status);
        // For refused names the expected state is empty. For the first case, " koné-éléonore "
        // loses its spaces and becomes KONÉ-ÉLÉONORE, accents included, while the first name is
        // trimmed and keeps its case.
        EXPECT_EQ(state(), c.stored);
        if (c.error.isEmpty()) {
            EXPECT_EQ(path(), kClassAddress);
        } else {
            EXPECT_EQ(path(), kIdentityAddress);
            EXPECT_EQ(screen<IdentityStep>()->errorText(), c.error);
        }
    }
}

TEST_F(EnrolmentWizardTest, StepOneStartsEmptyAndASecondPassWithoutDateRemovesIt) {
    open(kIdentityAddress);
    auto* first = screen<IdentityStep>();
    EXPECT_EQ(first->header()->title(), QStringLiteral("Inscription élève"));
    EXPECT_EQ(first->header()->subtitle(), QStringLiteral("Étape 1/3 — Identité de l'élève"));
    EXPECT_EQ(first->statusField()->currentText(), QStringLiteral("Non affecté (NAFF)"));
    EXPECT_EQ(first->statusField()->itemText(1), QStringLiteral("Affecté (AFF)"));
    typeIdentity("Awa", "Diop", "2014-03-02", "NAFF");
    ASSERT_EQ(state().value("date_naissance").toString(), QStringLiteral("2014-03-02"));

    // Opened again while the state still holds the first pass: the fields start blank all the
    // same.
    go(kIdentityAddress);
    auto* again = screen<IdentityStep>();
    EXPECT_TRUE(again->firstNameField()->text().isEmpty());
    EXPECT_TRUE(again->birthDateField()->isEmpty());
    typeIdentity("Awa", "Diop", {}, "NAFF");
    // The key itself must be gone. Had step 1 only merged what was typed, the date of the first
    // pass would have survived.
    EXPECT_FALSE(state().contains("date_naissance"));
}

TEST_F(EnrolmentWizardTest, StepTwoOffersNoClassThenClassesByNameAndChecksTheDespsNumber) {
    setState({{"first_name", "Awa"}, {"last_name", "DIOP"}, {"statut_eleve", "NAFF"}});
    open(kClassAddress);
    auto* step = screen<ClassContactStep>();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->header()->subtitle(),
              QStringLiteral("Étape 2/3 — Classe (optionnelle) et téléphone parent"));
    QStringList labels;
    for (int i = 0; i < step->classField()->count(); ++i)
        labels << step->classField()->itemText(i);
    EXPECT_EQ(labels, (QStringList{"— Aucune classe —", "6e A", "6e B"}));
    // The first class by name is preselected and not the entry for no class, so clicking through
    // enrols into c1.
    EXPECT_EQ(step->classField()->value(), QStringLiteral("c1"));
    EXPECT_EQ(step->phoneField()->placeholderText(), QStringLiteral("07XXXXXXXX"));
    EXPECT_FALSE(step->despsShown());

    // Assigned: the number is required, typed blank or not at all.
    setState({{"first_name", "Awa"}, {"last_name", "DIOP"}, {"statut_eleve", "AFF"}});
    // Going by way of step 1 makes step 2 open again under the new state; the one on display was
    // opened for a pupil not assigned.
    go(kIdentityAddress);
    go(kClassAddress);
    ASSERT_TRUE(screen<ClassContactStep>()->despsShown());
    typeClassAndContact(std::nullopt, " 0700000001 ", "   ");
    EXPECT_EQ(path(), kClassAddress);
    EXPECT_EQ(screen<ClassContactStep>()->errorText(), ClassContactStep::kDespsRequired);
    // The refusal is all or nothing: the phone number was valid, yet it is not stored either.
    EXPECT_FALSE(state().contains("telephone_parent"));
    // This is added after the three spaces typed before, and trimming still leaves D-123.
    type(screen<ClassContactStep>()->despsField(), " D-123 ");
    screen<ClassContactStep>()->nextButton()->click();
    settle();
    EXPECT_EQ(path(), kConfirmationAddress);
    EXPECT_EQ(state().value("matricule_desps").toString(), QStringLiteral("D-123"));
    EXPECT_EQ(state().value("telephone_parent").toString(), QStringLiteral("0700000001"));
    EXPECT_EQ(state().value("class_id").toString(), QStringLiteral("c1"));
}

TEST_F(EnrolmentWizardTest, AnUnreadableClassListLeavesNoClassAlone) {
    // Renaming the table makes the class query fail while the rest of the database keeps working.
    rig.local.exec("ALTER TABLE classes RENAME TO classes_away");
    setState({{"first_name", "Awa"}, {"last_name", "DIOP"}});
    ConsoleCapture console;
    open(kClassAddress);
    auto* step = screen<ClassContactStep>();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->classField()->count(), 1);
    EXPECT_EQ(step->classField()->currentText(), ClassContactStep::kNoClass);
    EXPECT_TRUE(console.containsPrefix("Erreur chargement classes:"));
    // The entry for no class is the only one left, and the wizard can still go on with it.
    typeClassAndContact(std::nullopt, {}, {});
    EXPECT_EQ(path(), kConfirmationAddress);
    // No class is expressed by a missing key and not by an empty value.
    EXPECT_FALSE(state().contains("class_id"));
}

TEST_F(EnrolmentWizardTest, LaterStepsWithoutNamesGoToStepOneInPlaceOfTheirEntry) {
    // A first name alone is not enough; both names are needed to enter the later steps.
    for (const QJsonObject& s : {QJsonObject{}, QJsonObject{{"first_name", "Awa"}}}) {
        for (const QString& address : {kClassAddress, kConfirmationAddress}) {
            setState(s);
            open(address);
            // The redirect may come after the step has opened, so the path is polled for up to two
            // seconds.
            ASSERT_TRUE(QTest::qWaitFor([&] { return path() == kIdentityAddress; }, 2000))
                << address.toStdString();
            // Two entries and not three: the redirect takes the place of the refused address, so
            // going back does not lead into it again.
            EXPECT_EQ(frame->router().entries(), (QStringList{"/dossiers", kIdentityAddress}));
        }
    }
}

TEST_F(EnrolmentWizardTest, OnlyTheSchoolStaffOpenTheWizards) {
    const QStringList routes{
        kIdentityAddress,
        kClassAddress,
        kConfirmationAddress,
        "/preinscriptions",
        "/preinscriptions/origine",
        "/preinscriptions/niveau",
        "/preinscriptions/statut",
        "/preinscriptions/tuteur",
        "/preinscriptions/complements",
        "/preinscriptions/acces",
        "/preinscriptions/suivi",
    };
    for (const QString& role : {"enseignant", "caissiere"}) {
        // The role is set before the frame opens, as it decides both the routes and the screen
        // that appears.
        rig.setRole(role);
        for (const QString& address : routes)
            EXPECT_FALSE(rig.admits(address)) << role.toStdString() << " " << address.toStdString();
        open(kIdentityAddress);
        EXPECT_EQ(path(), QStringLiteral("/")) << role.toStdString();
        // As with the missing names, the refused address leaves no entry of its own.
        EXPECT_EQ(frame->router().entries(), (QStringList{"/dossiers", "/"}));
        EXPECT_EQ(screen<IdentityStep>(), nullptr);
    }
    for (const QString& role : {"secretaire", "educateur", "directeur"}) {
        rig.setRole(role);
        for (const QString& address : routes)
            EXPECT_TRUE(rig.admits(address)) << role.toStdString() << " " << address.toStdString();
    }
}

// From step 1 to the save: the summary, the local row and the queued change.
TEST_F(EnrolmentWizardTest, SavingWritesTheLocalPupilAndItsChangeOnce) {
    // The summary lists only what was given, so its length varies by case. The payload is compared
    // as a whole, which also excludes unexpected keys.
    struct Case {
        const char* name;
        std::optional<QString> classId; // nullopt keeps the preselected first class
        QString status, phone, desps, date;
        QList<QPair<QString, QString>> summary;
        QJsonObject payload;
        QJsonValue rowClass;
    };
    const QList<Case> cases{
        {"first class, everything given",
         std::nullopt,
         "AFF",
         "0700000001",
         "D-9",
         "2014-03-02",
         {{"Nom :", "KONÉ Aïcha"},
          {"Naissance :", "2014-03-02"},
          {"Statut :", "AFF"},
          {"Classe :", "Classe #c1"},
          {"Téléphone parent :", "0700000001"},
          {"DESPS :", "D-9"}},
         {{"first_name", "Aïcha"},
          {"last_name", "KONÉ"},
          {"class_id", "c1"},
          {"statut_eleve", "AFF"},
          {"date_naissance", "2014-03-02"},
          {"telephone_parent", "0700000001"},
          {"matricule_desps", "D-9"}},
         "c1"},
        {"no class, nothing optional",
         QString(),
         "NAFF",
         {},
         {},
         {},
         {{"Nom :", "KONÉ Aïcha"}, {"Statut :", "NAFF"}, {"Classe :", "Pré-inscrit (sans classe)"}},
         {{"first_name", "Aïcha"}, {"last_name", "KONÉ"}, {"statut_eleve", "NAFF"}},
         QJsonValue::Null},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables are emptied for each case, so the counts of one below refer to this case
        // alone.
        rig.local.exec("DELETE FROM students");
        rig.local.exec("DELETE FROM offline_mutations");
        open(kIdentityAddress);
        // The stray spaces and lower case must be gone from the summary, the row and the payload
        // alike.
        typeIdentity(" Aïcha", "koné ", c.date, c.status);
        typeClassAndContact(c.classId, c.phone, c.desps);
        auto* step = screen<ConfirmationStep>();
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->header()->subtitle(), QStringLiteral("Étape 3/3 — Vérifiez et enregistrez en local"));
        EXPECT_EQ(step->summary(), c.summary);
        EXPECT_EQ(step->saveButton()->text(), QStringLiteral("Enregistrer en local"));

        pressSave();
        // The step pointer stays usable after the save because the wizard does not leave the
        // confirmation step.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !step->saveButton()->isSaving(); }, 2000));
        const QList<QJsonObject> rows = students();
        ASSERT_EQ(rows.size(), 1);
        const QString id = rows.first().value("id").toString();
        EXPECT_EQ(id, step->savedId());
        // The id is a random UUID made on the device, as no server has been asked for one.
        EXPECT_TRUE(QUuid(id).version() == QUuid::Random) << id.toStdString();
        EXPECT_EQ(rows.first().value("first_name").toString(), QStringLiteral("Aïcha"));
        EXPECT_EQ(rows.first().value("last_name").toString(), QStringLiteral("KONÉ"));
        // Without a class the row holds NULL, whereas the payload leaves the key out.
        EXPECT_EQ(rows.first().value("class_id"), c.rowClass);
        EXPECT_EQ(rows.first().value("revision_id").toInt(), 0);
        EXPECT_EQ(rows.first().value("is_local_only").toInt(), 1);
        // A new pupil gets no balance locally.
        EXPECT_EQ(rig.local.count("student_balances"), 0);
        const QList<QJsonObject> outbox = rig.outbox();
        ASSERT_EQ(outbox.size(), 1);
        EXPECT_EQ(outbox.first().value("entity_type").toString(), QStringLiteral("student"));
        EXPECT_EQ(outbox.first().value("action").toString(), QStringLiteral("CREATE_STUDENT"));
        // The change refers to the same id as the row, which ties the two together when it is
        // delivered.
        EXPECT_EQ(outbox.first().value("entity_id").toString(), id);
        EXPECT_EQ(payloadOf(outbox.first()), c.payload);

        // The step stays with its outcome for six seconds, its save off.
        EXPECT_EQ(path(), kConfirmationAddress);
        EXPECT_EQ(step->banner()->text(),
                  QStringLiteral("Élève KONÉ Aïcha enregistré en local. Synchronisation à la reconnexion."));
        // The state is cleared by the save itself and not when the banner disappears.
        EXPECT_FALSE(rig.t.session.contains(kEnrolmentStateKey));
        EXPECT_FALSE(step->saveButton()->isEnabled());
        // Triggers the disabled button; the counts at the end of the loop show that no second
        // pupil came of it.
        step->saveButton()->trigger();
        settle();
        // The clock stops one millisecond short of the limit and then takes the last one, which
        // fixes the exact moment the banner goes.
        rig.t.timers.advance(ConfirmationStep::kOutcomeMs - 1);
        EXPECT_FALSE(step->banner()->isEmpty());
        rig.t.timers.advance(1);
        EXPECT_TRUE(step->banner()->isEmpty());

        // History back and forward reach an emptied wizard: step 1 again, nothing saved twice.
        frame->router().back();
        settle();
        frame->router().forward();
        settle();
        ASSERT_TRUE(QTest::qWaitFor([&] { return path() == kIdentityAddress; }, 2000));
        EXPECT_EQ(students().size(), 1);
        EXPECT_EQ(rig.outbox().size(), 1);
    }
}

TEST_F(EnrolmentWizardTest, AnAssignedStateWithoutNumberIsNotSavedButSentToStepTwo) {
    // Step 2 would not let this state through, so it is put in place directly. The confirmation
    // step must make the check again by itself.
    setState({{"first_name", "Awa"}, {"last_name", "DIOP"}, {"statut_eleve", "AFF"}});
    open(kConfirmationAddress);
    pressSave();
    EXPECT_EQ(path(), kClassAddress);
    EXPECT_TRUE(students().isEmpty());
    EXPECT_TRUE(rig.outbox().isEmpty());
    // The state is kept, so the user has only the missing number to add.
    EXPECT_TRUE(rig.t.session.contains(kEnrolmentStateKey));
}

TEST_F(EnrolmentWizardTest, AFailedOutboxInsertLeavesNoPupilAndKeepsTheState) {
    const QJsonObject s{
        {"first_name", "Awa"}, {"last_name", "DIOP"}, {"statut_eleve", "NAFF"}, {"class_id", "c1"}};
    setState(s);
    // The pupil row could still be written; only the queued change fails. Finding neither
    // afterwards shows that they are saved together or not at all.
    rig.breakOutbox();
    // In place before the screen opens, so that the logged error is caught whenever it comes.
    ConsoleCapture console;
    open(kConfirmationAddress);
    // Taken before the save, since the checks below read the outcome from this same step.
    auto* step = screen<ConfirmationStep>();
    pressSave();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !step->saveButton()->isSaving(); }, 2000));
    EXPECT_EQ(step->banner()->text(), ConfirmationStep::kSaveFailed);
    EXPECT_EQ(step->banner()->kind(), kit::Banner::Kind::Error);
    EXPECT_TRUE(console.containsPrefix("Erreur enregistrement inscription:"));
    EXPECT_TRUE(students().isEmpty());
    EXPECT_TRUE(rig.outbox().isEmpty());
    // Equal to what was set before, so a second attempt starts from the same data.
    EXPECT_EQ(state(), s);
    // Not cleared by a timer, and the save may be tried again.
    rig.t.timers.advance(60000);
    // The wait is ten times as long as a success message stays, and the error is still shown.
    EXPECT_EQ(step->banner()->text(), ConfirmationStep::kSaveFailed);
    EXPECT_TRUE(step->saveButton()->isEnabled());
}

} // namespace
