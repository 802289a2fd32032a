// The staff and school-life screens on a real offline.db: what each form
// writes (row and change together), refuses, keeps when the write fails, and
// lists; the clock-in table; the justification of absences.

#include "tests/support/RollCallActions.h"
#include "tests/screens/RowButtons.h"
#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/NumberFields.h"
#include "ui/screens/common/RecordFormScreen.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/TextArea.h"
#include "ui/screens/school/RollCallScreens.h"
#include "ui/screens/schoollife/ClockInScreen.h"
#include "ui/screens/schoollife/RegisterScreens.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace brevaro;
using namespace brevaro::screens::testing;
using brevaro::screens::schoollife::ClockInScreen;

namespace {

// A text area names its editor.
kit::TextArea* areaOf(QWidget* w) {
    // The accessible name sits on the inner editor, so a lookup by name lands there; the climb
    // starts at w itself and goes up the parents to the owning TextArea. A null w skips the loop
    // and gives null, which lets callers pass on a failed lookup unchecked.
    for (; w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<kit::TextArea*>(w))
            return area;
    }
    return nullptr;
}

// Replaces the whole text of a field found by name. Both casts give null for a missing widget, so
// a wrong name ends in ADD_FAILURE, which marks the test failed but lets it run on.
void setText(QWidget* root, const char* name, const QString& text) {
    QWidget* w = named(root, QString::fromUtf8(name));
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(text);
    else if (kit::TextArea* area = areaOf(w))
        area->setText(text);
    else
        ADD_FAILURE() << name << " is not a text field";
}

// Mirror of setText for reading, except that a name which matches no text field gives an empty
// string instead of a failure.
QString textOf(QWidget* root, const char* name) {
    QWidget* w = named(root, QString::fromUtf8(name));
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (kit::TextArea* area = areaOf(w))
        return area->text();
    return {};
}

// Every text typed in a screen, by field.
QMap<QString, QString> typed(QWidget* root) {
    // Keyed by accessible name, so two fields with the same name would share one entry, the later
    // one read. findChildren searches the whole tree below root, which also takes in line edits
    // nested inside compound controls. Two such maps compare with ==, which is how the
    // failed-write test shows that nothing typed was lost.
    QMap<QString, QString> out;
    for (QLineEdit* e : root->findChildren<QLineEdit*>())
        out.insert(e->accessibleName(), e->text());
    for (kit::TextArea* a : root->findChildren<kit::TextArea*>())
        out.insert(a->editor()->accessibleName(), a->text());
    return out;
}

// Picks by stored value, not by the label on screen: "Oncle/Tante" is the value, while the
// departures list shows "Oncle / Tante". ASSERT_TRUE needs a void function and leaves just this
// helper on failure; the calling test goes on.
void choose(QWidget* root, const char* name, const QString& value) {
    QWidget* w = named(root, QString::fromUtf8(name));
    if (auto* picker = qobject_cast<kit::StudentPicker*>(w))
        ASSERT_TRUE(picker->selectStudent(value));
    else if (auto* selector = qobject_cast<kit::Selector*>(w))
        ASSERT_TRUE(selector->setValue(value));
    else if (auto* date = qobject_cast<kit::DateField*>(w))
        ASSERT_TRUE(date->setIsoValue(value));
    else
        ADD_FAILURE() << name << " is not a choice";
}

// Gives null for a screen of another type. submit() and banner() use the result unchecked, so they
// may be called on record form screens only.
screens::common::RecordFormScreen* form(QWidget* screen) {
    return qobject_cast<screens::common::RecordFormScreen*>(screen);
}

// Clicks the real button, then runs the event loop until the save has ended, for at most 5
// seconds. When no save is under way, as after a refusal, the wait ends at once. Tests can
// therefore read the banner, the tables and the outbox right after this call.
void submit(QWidget* screen) {
    form(screen)->submitButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form(screen)->isSaving(); }, 5000));
}

// The banner inside the form's card, where save results and refusals appear. Load failures are
// read from Screen::banner() instead.
kit::Banner* banner(QWidget* screen) {
    return form(screen)->formCard()->banner();
}

// The records table under a form (the first one the screen holds).
kit::RecordsView* list(QWidget* screen) {
    // Gives null when the screen holds no records table, so the test that walks through the forms
    // asserts on the pointer before it reads rows.
    return screen->findChild<kit::RecordsView*>();
}

// The data the cases below count on: one class, two students and two employees. Several forms are
// submitted without a choice and expect the preselected entry: s1 (Diallo) for the student, and e1
// (Bamba) then e2 (Yao) for the two teachers. Another student or employee that sorts earlier would
// shift those defaults and the expected payloads.
struct SchoolLifeRig : ScreenRig {
    SchoolLifeRig() {
        addClass(QStringLiteral("c1"), QStringLiteral("6ème A"));
        addStudent(QStringLiteral("s1"), QStringLiteral("Awa"), QStringLiteral("Diallo"),
                   QStringLiteral("c1"));
        addStudent(QStringLiteral("s2"), QStringLiteral("Moussa"), QStringLiteral("Traoré"),
                   QStringLiteral("c1"));
        addEmployee(QStringLiteral("e1"), QStringLiteral("Fatou"), QStringLiteral("Bamba"),
                    QStringLiteral("enseignant"), QStringLiteral("enseignant"));
        addEmployee(QStringLiteral("e2"), QStringLiteral("Koffi"), QStringLiteral("Yao"),
                    QStringLiteral("surveillant"), QStringLiteral("personnel"));
    }
    // Inserts straight into the local database and queues no change, so the outbox counts in the
    // tests see just what a screen wrote.
    void addEmployee(const QString& id, const QString& first, const QString& last, const QString& role,
                     const QString& kind) const {
        local.exec(QStringLiteral(
                       "INSERT INTO employees (id, first_name, last_name, role, kind) VALUES ($1, $2, $3, "
                       "$4, $5)"),
                   {id, first, last, role, kind});
    }
    // Ordering by rowid gives insertion order, so index 0 is the first row written. The table name
    // is joined into the text because SQL parameters can stand for values but not for identifiers.
    QList<QJsonObject> rows(const char* table) const {
        return local.rows(QStringLiteral("SELECT * FROM ") + QString::fromUtf8(table) +
                          QStringLiteral(" ORDER BY rowid"));
    }
};

// One form screen: how to fill it, what it writes and what it says.
struct FormCase {
    // Shown through SCOPED_TRACE, so a failure inside the loop tells which form it came from.
    const char* name;
    // Returns a new screen without a parent; the tests take ownership in a unique_ptr.
    QWidget* (*make)(shell::AppContext&);
    // Enters just what the case needs. Fields left alone keep the screen's defaults, and those
    // defaults are then expected in the row or payload.
    std::function<void(QWidget*)> fill;
    const char* table;
    QJsonObject row; // columns checked in the new row
    // Expected in the outbox entry next to the action; the entry's entity_id has to equal the id
    // of the new row.
    const char* entityType;
    const char* action;
    QJsonObject payload; // exactly
    QString success;
    // Time on the rig's manual timers until the success banner clears: still there at delayMs - 1,
    // gone at delayMs.
    int delayMs;
    QStringList cleared; // text fields emptied after the save
    QStringList kept;    // text fields that keep their value
};

// Shared by the test of a successful save and the test of a failed one, so a case added here is
// run through both. The dates 2025-09-15 and the times 08:30 in the payloads come from the rig's
// clock, not from fill. Padding is typed on purpose: most texts are expected trimmed, but the room
// number " Chambre 12 " is expected with its spaces, in the row and in the payload.
QList<FormCase> formCases() {
    return {
        {"leave",
         screens::schoollife::newLeaveScreen,
         [](QWidget* s) {
             // The stored code is chosen here; the same "formation" is expected in the row and in
             // the payload.
             choose(s, "Type de demande", QStringLiteral("formation"));
             choose(s, "Date de début", QStringLiteral("2025-09-22"));
             choose(s, "Date de fin", QStringLiteral("2025-09-24"));
             // Two spaces on either side, expected gone from both the row and the payload.
             setText(s, "Motif", QStringLiteral("  Stage pédagogique régional  "));
         },
         "offline_conges",
         {{"type", "formation"},
          {"motif", "Stage pédagogique régional"},
          {"statut", "en_attente"},
          {"is_synced", 0}},
         "conge",
         "CREATE_CONGE",
         {{"type", "formation"},
          {"date_debut", "2025-09-22"},
          {"date_fin", "2025-09-24"},
          {"motif", "Stage pédagogique régional"}},
         QStringLiteral("✅ Demande enregistrée. Elle sera transmise dès le retour du réseau."),
         5000,
         {"Motif"},
         {}},
        {"substitution",
         screens::schoollife::newSubstitutionScreen,
         [](QWidget*) {},
         "offline_suppleances",
         {{"enseignant_absent_id", "e1"},
          {"enseignant_remplacant_id", "e2"},
          {"motif", "Remplacement ponctuel"},
          {"statut", "confirme"},
          {"date", "2025-09-15"}},
         "suppleance",
         "CREATE_SUPPLEANCE",
         {{"enseignant_absent_id", "e1"},
          {"enseignant_remplacant_id", "e2"},
          {"date", "2025-09-15"},
          {"motif", "Remplacement ponctuel"}},
         QStringLiteral("✅ Suppléance confirmée et enregistrée en base locale."),
         5000,
         {"Motif / Contexte"},
         {}},
        {"report",
         screens::schoollife::newReportScreen,
         [](QWidget* s) {
             // This form has no preselected student: left alone, it is refused with "Sélectionnez
             // un élève.", as the refusal test shows.
             choose(s, "Élève concerné", QStringLiteral("s1"));
             choose(s, "Type de signalement", QStringLiteral("litige"));
             // Leading space, trailing space and line break are all expected to be trimmed, since
             // a text area accepts line breaks that a line edit does not.
             setText(s, "Description / Observation", QStringLiteral(" Bagarre dans la cour \n"));
         },
         "offline_signalements",
         {{"student_id", "s1"}, {"type", "litige"}, {"description", "Bagarre dans la cour"}},
         "signalement",
         "CREATE_SIGNALEMENT",
         {{"student_id", "s1"},
          {"type", "litige"},
          {"description", "Bagarre dans la cour"},
          {"date", "2025-09-15"}},
         QStringLiteral("✅ Signalement enregistré et mis en file de synchronisation."),
         4000,
         {"Description / Observation"},
         {}},
        {"departure",
         screens::schoollife::newDepartureScreen,
         [](QWidget* s) {
             // s2 is chosen so that the case differs from the preselected s1 and shows that the
             // choice reaches the row.
             choose(s, "Élève à libérer", QStringLiteral("s2"));
             // The reason for leaving is not filled in: the expected "Rendez-vous / Urgence
             // familiale" is the text the form opens with. After the save both that field and this
             // name are expected empty.
             setText(s, "Nom de la personne accompagnatrice", QStringLiteral("  Kouamé Ama "));
             choose(s, "Lien de parenté / Rôle", QStringLiteral("Oncle/Tante"));
         },
         "offline_sorties_anticipees",
         {{"student_id", "s2"},
          {"personne_retrait_nom", "Kouamé Ama"},
          {"personne_retrait_lien", "Oncle/Tante"},
          {"motif", "Rendez-vous / Urgence familiale"},
          {"statut", "confirmee"}},
         "sortie_anticipee",
         "RECORD_SORTIE_ANTICIPEE",
         {{"student_id", "s2"},
          {"personne_retrait_nom", "Kouamé Ama"},
          {"personne_retrait_lien", "Oncle/Tante"},
          {"motif", "Rendez-vous / Urgence familiale"},
          {"heure_sortie", "08:30"}},
         QStringLiteral("✅ Autorisation de sortie anticipée validée et enregistrée."),
         5000,
         {"Nom de la personne accompagnatrice", "Motif de la sortie"},
         {}},
        {"readmission",
         screens::schoollife::newReadmissionScreen,
         [](QWidget*) {},
         "offline_billets_reprise",
         {{"student_id", "s1"}, {"conditions_reprise", "Admis en classe sans restriction"}},
         "billet_reprise",
         "CREATE_BILLET_REPRISE",
         {{"student_id", "s1"},
          {"date_reprise", "2025-09-15"},
          {"motif", "Absence justifiée par certificat / billet des parents"},
          {"conditions_reprise", "Admis en classe sans restriction"}},
         QStringLiteral("✅ Billet d'entrée en classe délivré avec succès."),
         5000,
         {},
         {"Motif de régularisation"}},
        {"infirmary",
         screens::schoollife::newInfirmaryScreen,
         [](QWidget* s) {
             // Typed with a decimal comma and expected as the number 38.5, not as text, in the row
             // and in the payload.
             setText(s, "Température (°C)", QStringLiteral("38,5"));
             setText(s, "Symptômes / Motif de la visite", QStringLiteral(" Fièvre "));
             setText(s, "Soins administrés / Traitement", QStringLiteral("Repos"));
             choose(s, "Décision médicale / Orientation", QStringLiteral("repos_infirmerie"));
             // The tick is expected as 1 in the row but as true in the payload, so the two forms
             // of the value have to be kept apart.
             named<QCheckBox>(s, QStringLiteral("Parent ou tuteur prévenu par téléphone"))->setChecked(true);
         },
         "offline_infirmerie_visites",
         {{"student_id", "s1"}, {"temperature", 38.5}, {"contact_parent_appele", 1}, {"symptomes", "Fièvre"}},
         "infirmerie_visite",
         "RECORD_INFIRMERIE_VISITE",
         {{"student_id", "s1"},
          {"heure_arrivee", "08:30"},
          {"symptomes", "Fièvre"},
          {"soins_administres", "Repos"},
          {"decision", "repos_infirmerie"},
          {"temperature", 38.5},
          {"contact_parent_appele", true}},
         QStringLiteral("✅ Fiche de passage à l'infirmerie enregistrée."),
         5000,
         {"Symptômes / Motif de la visite", "Soins administrés / Traitement", "Température (°C)"},
         {}},
        {"boarding",
         screens::schoollife::newBoardingScreen,
         [](QWidget* s) { setText(s, "Chambre / Pavillon", QStringLiteral(" Chambre 12 ")); },
         "offline_internat_pointages",
         {{"student_id", "s1"}, {"numero_chambre", " Chambre 12 "}, {"statut", "present"}},
         "internat_pointage",
         "RECORD_INTERNAT_POINTAGE",
         {{"student_id", "s1"},
          {"numero_chambre", " Chambre 12 "},
          {"date_nuit", "2025-09-15"},
          {"statut", "present"}},
         QStringLiteral("✅ Pointage dortoir enregistré."),
         4000,
         {},
         {"Chambre / Pavillon"}},
    };
}

} // namespace

TEST(SchoolLifeForms, EachFormWritesItsRowAndChangeTogetherAndListsIt) {
    // A new rig for each case gives a new database, which is what makes "exactly one row and one
    // change" a valid check.
    for (const FormCase& c : formCases()) {
        SCOPED_TRACE(c.name);
        SchoolLifeRig rig;
        // Declared after the rig so that it is destroyed first: the screen was built on rig.ctx,
        // which has to outlive it.
        std::unique_ptr<QWidget> screen(c.make(rig.ctx));
        c.fill(screen.get());
        submit(screen.get());

        EXPECT_EQ(banner(screen.get())->text(), c.success);
        EXPECT_EQ(banner(screen.get())->kind(), kit::Banner::Kind::Success);
        const QList<QJsonObject> rows = rig.rows(c.table);
        ASSERT_EQ(rows.size(), 1);
        // Compares just the columns the case names, so generated values such as the id need not be
        // listed. Both sides go through QVariant, and the key is printed because the loop would
        // otherwise hide which column differs.
        for (auto it = c.row.begin(); it != c.row.end(); ++it)
            EXPECT_EQ(rows[0].value(it.key()).toVariant(), it.value().toVariant()) << it.key().toStdString();
        // Checked for every form, including those whose case does not list the column: a new row
        // starts as not yet sent.
        EXPECT_EQ(rows[0].value("is_synced").toInt(), 0);
        const QList<QJsonObject> outbox = rig.outbox();
        ASSERT_EQ(outbox.size(), 1);
        EXPECT_EQ(outbox[0].value("entity_type").toString(), QString::fromUtf8(c.entityType));
        EXPECT_EQ(outbox[0].value("action").toString(), QString::fromUtf8(c.action));
        // Ties the queued change to the row it describes; with a different id the two could not be
        // matched later.
        EXPECT_EQ(outbox[0].value("entity_id").toString(), rows[0].value("id").toString());
        EXPECT_EQ(rows[0].value("id").toString().size(), 36);
        // Compares the whole object, so an extra key fails the test just as a missing or changed
        // one does.
        EXPECT_EQ(payloadOf(outbox[0]), c.payload);
        // After a save the one-off texts are emptied, while texts likely to serve for the next
        // entry stay. Both lists are checked by field name; a form may have either list empty.
        for (const QString& f : c.cleared)
            EXPECT_TRUE(textOf(screen.get(), f.toUtf8().constData()).isEmpty()) << f.toStdString();
        for (const QString& f : c.kept)
            EXPECT_FALSE(textOf(screen.get(), f.toUtf8().constData()).isEmpty()) << f.toStdString();
        ASSERT_NE(list(screen.get()), nullptr);
        // The new record has to appear in the list of the same screen, without reopening it.
        EXPECT_EQ(list(screen.get())->rowCount(), 1);
        EXPECT_EQ(list(screen.get())->headers().last(), QStringLiteral("Synchro"));

        // Steps up to the edge of the delay and then over it. With 5000 the banner must still show
        // at 4999 ms and be gone at 5000. The timers are advanced by hand, so the test does not
        // wait in real time.
        rig.t.timers.advance(c.delayMs - 1);
        EXPECT_FALSE(banner(screen.get())->isEmpty());
        rig.t.timers.advance(1);
        EXPECT_TRUE(banner(screen.get())->isEmpty());
    }
}

TEST(SchoolLifeForms, ARefusalShowsInRedAndWritesNothing) {
    struct Refusal {
        const char* name;
        QWidget* (*make)(shell::AppContext&);
        // Changes the database before the screen is built; the screens fill their pickers from it
        // when they are made, so a later change would come too late.
        std::function<void(SchoolLifeRig&)> arrange;
        std::function<void(QWidget*)> fill;
        // The exact banner text. A case must break one rule at a time, or another check might
        // answer first with a different message.
        QString message;
    };
    using namespace screens::schoollife;
    // Makes a fill function for the leave form with valid dates, start and end on the same day, so
    // that the reason is the one thing left to refuse. The text is captured by value because the
    // returned function outlives this call. The case using it types nine letters padded to 15
    // characters: enough if spaces counted, too short once trimmed.
    const auto motif = [](const QString& text) {
        return [text](QWidget* s) {
            choose(s, "Date de début", QStringLiteral("2025-09-22"));
            choose(s, "Date de fin", QStringLiteral("2025-09-22"));
            setText(s, "Motif", text);
        };
    };
    const auto none = [](SchoolLifeRig&) {};
    // Leaves the pickers without a student to preselect, which is how the forms that normally open
    // on s1 can be submitted with none.
    const auto noStudents = [](SchoolLifeRig& rig) {
        rig.local.exec(QStringLiteral("DELETE FROM students"));
    };
    const Refusal refusals[] = {
        {"dates missing", newLeaveScreen, none,
         [](QWidget* s) { setText(s, "Motif", QStringLiteral("Assez long motif")); },
         QStringLiteral("Les dates sont obligatoires.")},
        {"end before start", newLeaveScreen, none,
         [](QWidget* s) {
             // The end chosen first, then a later start.
             choose(s, "Date de fin", QStringLiteral("2025-09-20"));
             // The start moves past an end already chosen, the 22nd against the 20th. The order
             // matters: choosing the start also raises the earliest day the end's picker offers,
             // so this checks that an end picked before that is still compared on submit.
             choose(s, "Date de début", QStringLiteral("2025-09-22"));
             // 16 characters, above the minimum of 10, so the dates alone cause the refusal.
             setText(s, "Motif", QStringLiteral("Assez long motif"));
         },
         QStringLiteral("La date de fin doit être après la date de début.")},
        {"nine letters padded", newLeaveScreen, none, motif(QStringLiteral("   neuflettr   ")),
         QStringLiteral("Le motif doit contenir au moins 10 caractères.")},
        {"same teacher", newSubstitutionScreen, none,
         [](QWidget* s) { choose(s, "Enseignant remplaçant", QStringLiteral("e1")); },
         QStringLiteral("L'enseignant remplaçant doit être différent de l'enseignant absent.")},
        {"one employee", newSubstitutionScreen,
         [](SchoolLifeRig& rig) { rig.local.exec(QStringLiteral("DELETE FROM employees WHERE id = 'e2'")); },
         [](QWidget*) {}, QStringLiteral("Veuillez sélectionner les enseignants.")},
        {"no student chosen", newReportScreen, none,
         [](QWidget* s) { setText(s, "Description / Observation", QStringLiteral("Bagarre dans la cour")); },
         QStringLiteral("Sélectionnez un élève.")},
        {"short description", newReportScreen, none,
         [](QWidget* s) {
             // A student is chosen so that the refusal can come from the description alone.
             choose(s, "Élève concerné", QStringLiteral("s1"));
             // 13 characters as typed but 5 once trimmed, so it falls under the minimum of 10 just
             // because the padding does not count.
             setText(s, "Description / Observation", QStringLiteral("  court      "));
         },
         QStringLiteral("Description trop courte (min 10 caractères).")},
        {"blank collector", newDepartureScreen, none,
         [](QWidget* s) { setText(s, "Nom de la personne accompagnatrice", QStringLiteral("   ")); },
         QStringLiteral("Veuillez saisir le nom de la personne venant chercher l'élève.")},
        {"no students at the gate", newDepartureScreen, noStudents,
         [](QWidget* s) { setText(s, "Nom de la personne accompagnatrice", QStringLiteral("Ama")); },
         QStringLiteral("Veuillez sélectionner un élève.")},
        {"blank symptoms", newInfirmaryScreen, none,
         [](QWidget* s) {
             setText(s, "Symptômes / Motif de la visite", QStringLiteral("  "));
             // The treatment is filled in and s1 is preselected, which leaves the blank symptoms
             // as the sole cause of the message.
             setText(s, "Soins administrés / Traitement", QStringLiteral("Repos"));
         },
         QStringLiteral("Élève, symptômes et soins administrés sont requis.")},
        {"no students boarding", newBoardingScreen, noStudents, [](QWidget*) {},
         QStringLiteral("Veuillez sélectionner un interne.")},
        {"no students readmitted", newReadmissionScreen, noStudents, [](QWidget*) {},
         QStringLiteral("Veuillez sélectionner un élève.")},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        SchoolLifeRig rig;
        // Has to run before the screen is made, as the screen reads students and employees while
        // it is being built.
        r.arrange(rig);
        std::unique_ptr<QWidget> screen(r.make(rig.ctx));
        r.fill(screen.get());
        submit(screen.get());
        EXPECT_EQ(banner(screen.get())->text(), r.message);
        EXPECT_EQ(banner(screen.get())->kind(), kit::Banner::Kind::Error);
        // A refusal must leave no change behind to be sent.
        EXPECT_TRUE(rig.outbox().isEmpty());
    }
}

// A table a screen reads is gone: the screen logs its own line (leave and
// the discipline report have none of their own), shows the load banner, and
// its list stays empty.
TEST(SchoolLifeLoad, EachScreenLogsItsLineAndShowsTheBanner) {
    struct LoadFailure {
        // The table dropped before the screen opens. A screen that reads several tables has one
        // entry for each table tried: the substitution form appears with employees and with its
        // own table.
        const char* table;
        QWidget* (*make)(shell::AppContext&);
        // Prefix of the expected console line. An empty one means that the screen must log no line
        // starting with "Erreur chargement".
        QString line;
    };
    using namespace screens::schoollife;
    // Wraps the constructor so that it fits the function pointer in LoadFailure. The return type
    // is spelled out because a lambda returning ClockInScreen* would not convert to a pointer to a
    // function returning QWidget*.
    const auto clockIn = [](shell::AppContext& ctx) -> QWidget* { return new ClockInScreen(ctx); };
    const LoadFailure failures[] = {
        {"employees", clockIn, QStringLiteral("Erreur chargement employés:")},
        {"offline_conges", newLeaveScreen, QString()},
        {"employees", newSubstitutionScreen, QStringLiteral("Erreur chargement suppléances:")},
        {"offline_suppleances", newSubstitutionScreen, QStringLiteral("Erreur chargement suppléances:")},
        {"offline_signalements", newReportScreen, QString()},
        {"attendances", newJustificationScreen, QStringLiteral("Erreur chargement absents:")},
        {"offline_sorties_anticipees", newDepartureScreen,
         QStringLiteral("Erreur chargement sorties anticipées:")},
        {"offline_billets_reprise", newReadmissionScreen,
         QStringLiteral("Erreur chargement billets reprise:")},
        {"offline_infirmerie_visites", newInfirmaryScreen, QStringLiteral("Erreur chargement infirmerie:")},
        {"offline_internat_pointages", newBoardingScreen, QStringLiteral("Erreur chargement internat:")},
    };
    for (const LoadFailure& f : failures) {
        // The table is part of the trace because the line alone is not unique: it is empty for two
        // entries and the same for the two substitution ones.
        SCOPED_TRACE(f.line.toStdString() + " " + f.table);
        SchoolLifeRig rig;
        rig.local.exec(QStringLiteral("DROP TABLE ") + QString::fromUtf8(f.table));
        // Starts before the screen is made, since the load and its log line happen during
        // construction.
        ConsoleCapture console;
        std::unique_ptr<QWidget> widget(f.make(rig.ctx));
        // Uses the common base, not form(), because the list also holds the clock-in table. Its
        // banner() is the one that reports load failures.
        auto* screen = qobject_cast<screens::common::Screen*>(widget.get());
        ASSERT_NE(screen, nullptr);
        if (f.line.isEmpty())
            EXPECT_FALSE(console.containsPrefix(QStringLiteral("Erreur chargement")))
                << console.lines().join('\n').toStdString();
        else
            EXPECT_TRUE(console.containsPrefix(f.line)) << console.lines().join('\n').toStdString();
        EXPECT_EQ(screen->banner()->text(), screens::common::Screen::kLoadFailedMessage);
        EXPECT_EQ(screen->banner()->kind(), kit::Banner::Kind::Error);
        // The justification screen offers absences in a selector, the others show a table. A
        // failed load must leave that selector with 0 entries, which differs from a load that
        // finds nothing: then it holds one entry saying that there is no absence to justify.
        if (auto* absences =
                qobject_cast<kit::Selector*>(named(screen, QStringLiteral("Absence à régulariser"))))
            EXPECT_EQ(absences->count(), 0);
        else
            EXPECT_EQ(list(screen)->rowCount(), 0);
    }
}

TEST(SchoolLifeForms, EnterSubmitsFromALineAndAddsALineInATextArea) {
    SchoolLifeRig rig;
    std::unique_ptr<QWidget> screen(screens::schoollife::newInfirmaryScreen(rig.ctx));
    setText(screen.get(), "Symptômes / Motif de la visite", QStringLiteral("Fièvre"));
    // The key goes to the text area's editor, where Return belongs to the text: one line break is
    // added and nothing is saved.
    QTest::keyClick(named(screen.get(), QStringLiteral("Symptômes / Motif de la visite")), Qt::Key_Return);
    EXPECT_EQ(textOf(screen.get(), "Symptômes / Motif de la visite").count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(rig.outbox().isEmpty());
    // Completes the required fields, so that the next Return meets a form that can be saved. The
    // temperature stays empty, which the form accepts.
    setText(screen.get(), "Soins administrés / Traitement", QStringLiteral("Repos"));
    QTest::keyClick(named(screen.get(), QStringLiteral("Température (°C)")), Qt::Key_Return);
    // The save was started by the key, not by submit(), so the test has to wait for its end itself
    // before it counts the outbox.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form(screen.get())->isSaving(); }, 5000));
    EXPECT_EQ(rig.outbox().size(), 1);
}

TEST(SchoolLifeForms, ABlankRequiredRowIsRefusedByTheForm) {
    SchoolLifeRig rig;
    std::unique_ptr<QWidget> screen(screens::schoollife::newBoardingScreen(rig.ctx));
    // Spaces alone count as blank for a required row, even though this field stores the spaces
    // around a real value as typed.
    setText(screen.get(), "Chambre / Pavillon", QStringLiteral("   "));
    submit(screen.get());
    bool shown = false;
    // The message is looked for on the form's rows, not in the banner, because this refusal comes
    // from the form's own required check. One row showing it is enough.
    for (kit::FormRow* row : form(screen.get())->form()->rows())
        shown = shown || row->error() == kit::FormRow::kRequiredMessage;
    EXPECT_TRUE(shown);
    EXPECT_TRUE(rig.rows("offline_internat_pointages").isEmpty());
}

TEST(SchoolLifeForms, AFailedWriteKeepsTheInputAndSaysWhyInRed) {
    for (const FormCase& c : formCases()) {
        SCOPED_TRACE(c.name);
        SchoolLifeRig rig;
        std::unique_ptr<QWidget> screen(c.make(rig.ctx));
        c.fill(screen.get());
        // Comes after the screen is built and filled, so loading works as usual and it is the save
        // that fails.
        rig.breakOutbox();
        // Taken after fill and before submit. Comparing the whole map afterwards also covers
        // fields that a successful save would have emptied.
        const QMap<QString, QString> before = typed(screen.get());
        submit(screen.get());
        EXPECT_EQ(typed(screen.get()), before);
        EXPECT_TRUE(banner(screen.get())->text().startsWith(QStringLiteral("Enregistrement impossible : ")));
        // The cause has to reach the user, not just the general opening words of the message.
        EXPECT_TRUE(banner(screen.get())->text().contains(QStringLiteral("disque plein")));
        EXPECT_EQ(banner(screen.get())->kind(), kit::Banner::Kind::Error);
        // The row and its queued change stand or fall together: when the outbox refuses the
        // change, no row may remain that would not be sent.
        EXPECT_TRUE(rig.rows(c.table).isEmpty());
    }
}

TEST(SchoolLifeForms, LeaveDurationCountsBothEnds) {
    SchoolLifeRig rig;
    std::unique_ptr<QWidget> screen(screens::schoollife::newLeaveScreen(rig.ctx));
    // Reads the duration as the user would see it: empty when the label is hidden or does not
    // exist. isVisibleTo(screen) is needed because the screen is not shown in the test, and
    // isVisible() would then be false even for a label that is meant to appear.
    const auto duration = [&]() -> QString {
        for (QLabel* l : screen->findChildren<QLabel*>()) {
            if (l->text().startsWith(QStringLiteral("Durée")))
                return l->isVisibleTo(screen.get()) ? l->text() : QString();
        }
        return {};
    };
    // With no dates chosen there is nothing to count, so the label stays hidden.
    EXPECT_EQ(duration(), QString());
    choose(screen.get(), "Date de début", QStringLiteral("2025-10-01"));
    // Same start and end: both days count, so the result is 1 and not 0, and the word stays
    // singular.
    choose(screen.get(), "Date de fin", QStringLiteral("2025-10-01"));
    EXPECT_EQ(duration(), QStringLiteral("Durée de l'absence : 1 jour"));
    // From the 1st to the 3rd is 3 - 1 + 1 = 3 days, now with the plural.
    choose(screen.get(), "Date de fin", QStringLiteral("2025-10-03"));
    EXPECT_EQ(duration(), QStringLiteral("Durée de l'absence : 3 jours"));
    // The start on the 5th is now after the end on the 3rd: the label hides instead of showing a
    // zero or negative count, and the end's picker no longer offers days before the 5th.
    choose(screen.get(), "Date de début", QStringLiteral("2025-10-05"));
    EXPECT_EQ(duration(), QString());
    EXPECT_EQ(named<kit::DateField>(screen.get(), QStringLiteral("Date de fin"))->pickerMinimum(),
              QDate(2025, 10, 5));
}

TEST(SchoolLifeForms, SubstitutionOffersEveryEmployeeWithTheRoleWhenThereIsOne) {
    SchoolLifeRig rig;
    // An employee without a role and of another kind: still offered, with a label that drops the
    // parentheses. Abou sorts before Bamba, so this one also becomes the first entry.
    rig.addEmployee(QStringLiteral("e3"), QStringLiteral("Ali"), QStringLiteral("Abou"), QString(),
                    QStringLiteral("entretien"));
    std::unique_ptr<QWidget> screen(screens::schoollife::newSubstitutionScreen(rig.ctx));
    auto* absent = named<kit::Selector>(screen.get(), QStringLiteral("Enseignant absent"));
    QStringList labels;
    for (int i = 0; i < absent->count(); ++i)
        labels << absent->itemText(i);
    // Index 0 is an empty entry, then the employees follow by last name.
    EXPECT_EQ(labels, (QStringList{"", "Abou Ali", "Bamba Fatou (enseignant)", "Yao Koffi (surveillant)"}));
    // The first employee is preselected as absent and the second as the replacement, e3 and e1
    // here, so the form opens on two different people.
    EXPECT_EQ(absent->value(), QStringLiteral("e3"));
    EXPECT_EQ(named<kit::Selector>(screen.get(), QStringLiteral("Enseignant remplaçant"))->value(),
              QStringLiteral("e1"));
}

TEST(SchoolLifeLists, NewestFirstWithTiesByInsertionUnknownCodesAndTodaysDeparturesOnly) {
    SchoolLifeRig rig;
    // 22 rows with the same created_at, two more than the list shows. Insertion has to decide the
    // order: b21 comes first, and b0 and b1 fall off the end. The last row also carries a status
    // the screen does not know.
    for (int i = 0; i < 22; ++i)
        rig.local.exec(
            QStringLiteral(
                "INSERT INTO offline_internat_pointages (id, student_id, numero_chambre, date_nuit, "
                "statut, created_at) VALUES ($1, 's1', $2, '2025-09-15', $3, '2025-09-15 08:00:00')"),
            {QStringLiteral("b%1").arg(i), QStringLiteral("Chambre %1").arg(i),
             i == 21 ? QStringLiteral("code_inconnu") : QStringLiteral("infirmerie")});
    std::unique_ptr<QWidget> boarding(screens::schoollife::newBoardingScreen(rig.ctx));
    kit::RecordsView* view = list(boarding.get());
    ASSERT_EQ(view->rowCount(), 20);
    // Room and night share one cell, separated by a line break.
    EXPECT_EQ(view->cellText(0, 1), QStringLiteral("Chambre 21\n2025-09-15"));
    // The unknown code of b21 is shown with the label for "present", while b20 below it shows that
    // a known code keeps its own label.
    EXPECT_EQ(view->cellText(0, 2), QStringLiteral("Présent au dortoir"));
    EXPECT_EQ(view->cellText(1, 2), QStringLiteral("En observation à l'infirmerie"));

    // Both rows are dated from SQLite's own clock, one a day back. The filter on today's
    // departures must drop d1 and keep d2, so the dates cannot be fixed ones as in the other
    // inserts.
    rig.local.exec(
        QStringLiteral("INSERT INTO offline_sorties_anticipees (id, student_id, personne_retrait_nom, "
                       "personne_retrait_lien, motif, "
                       "heure_sortie, created_at) VALUES ('d1', 's1', 'Ama', 'Oncle/Tante', 'Dentiste', "
                       "'10:15', datetime('now', '-1 day')), "
                       "('d2', 's2', 'Kofi', 'Oncle/Tante', 'Dentiste', '08:05', datetime('now'))"));
    std::unique_ptr<QWidget> departures(screens::schoollife::newDepartureScreen(rig.ctx));
    ASSERT_EQ(list(departures.get())->rowCount(), 1);
    EXPECT_EQ(list(departures.get())->cellText(0, 0), QStringLiteral("Traoré Moussa"));
    // The stored value "Oncle/Tante" is shown through its label, which has spaces around the
    // slash.
    EXPECT_EQ(list(departures.get())->cellText(0, 1), QStringLiteral("Kofi (Oncle / Tante)"));

    // Equal created_at again, so v2, inserted last, is listed first. v1 pairs a temperature with
    // an unknown decision; v2 has a NULL temperature and a known decision.
    rig.local.exec(QStringLiteral(
        "INSERT INTO offline_infirmerie_visites (id, student_id, heure_arrivee, symptomes, "
        "soins_administres, decision, "
        "temperature, created_at) VALUES ('v1', 's1', '14:05', 'Fièvre', 'Repos', 'inconnue', 38.5, "
        "'2025-09-15 08:00:00'), "
        "('v2', 's2', '14:10', 'Toux', 'Sirop', 'evacuation_urgence', NULL, '2025-09-15 08:00:00')"));
    std::unique_ptr<QWidget> visits(screens::schoollife::newInfirmaryScreen(rig.ctx));
    kit::RecordsView* v = list(visits.get());
    ASSERT_EQ(v->rowCount(), 2);
    // With a NULL temperature the cell holds the time alone, without empty parentheses; v1 below
    // shows the form with 38.5.
    EXPECT_EQ(v->cellText(0, 1), QStringLiteral("14:10"));
    EXPECT_EQ(v->cellText(0, 3), QStringLiteral("Évacuation médicale / Hôpital"));
    EXPECT_EQ(v->cellText(1, 1), QStringLiteral("14:05 (38.5°C)"));
    // A decision the screen does not know falls back to the label for going back to class.
    EXPECT_EQ(v->cellText(1, 3), QStringLiteral("Retour en classe"));
}

// A save shows its record on top of the list already drawn, the oldest
// falling off at the limit, without reading the table out again; a list that
// changed otherwise since it was drawn (a mark turned) is shown afresh.
TEST(SchoolLifeLists, ASavedVisitGoesOnTopOfTheListAsDrawn) {
    const struct {
        const char* name;
        // Visits stored before the screen opens. The list holds 15 at most, so 3 leaves room for
        // the new one and 15 does not.
        int visits;
        // Whether a row changes in the database between the drawing of the list and the save,
        // behind the screen's back.
        bool markTurned;
        // Rows expected after the save: 3 + 1 = 4 under the limit, and still 15 at the limit, as
        // the oldest makes room.
        int shownAfter;
        // How often the model may be reset by the save: 0 when the record is simply put on top, 1
        // when the list had to be read again.
        int resets;
    } cases[] = {{"under the limit", 3, false, 4, 0},
                 {"at the limit", 15, false, 15, 0},
                 {"a mark turned meanwhile", 15, true, 15, 1}};
    for (const auto& c : cases) {
        SchoolLifeRig rig;
        // Visit i is stamped i minutes after 08:00, so the order is clear without ties: with 15
        // visits v14 (08:14) is on top and v0 (08:00) is the one to fall off. They belong to s2,
        // which tells them apart from the new visit for s1.
        for (int i = 0; i < c.visits; ++i)
            rig.local.exec(QStringLiteral("INSERT INTO offline_infirmerie_visites (id, student_id, heure_arrivee, "
                                          "symptomes, soins_administres, decision, created_at) VALUES ($1, 's2', "
                                          "$2, 'Toux', 'Sirop', 'retour_classe', datetime('2025-09-15 08:00:00', "
                                          "'+' || $3 || ' minutes'))"),
                           {QStringLiteral("v%1").arg(i), QStringLiteral("08:%1").arg(i, 2, 10, QLatin1Char('0')),
                            i});
        std::unique_ptr<QWidget> screen(screens::schoollife::newInfirmaryScreen(rig.ctx));
        kit::RecordsView* view = list(screen.get());
        // Keeps time and sync mark of each drawn row, enough to recognise a row and to notice a
        // mark that turned.
        QStringList before;
        for (int r = 0; r < view->rowCount(); ++r)
            before << view->cellText(r, 1) + view->cellText(r, 4);
        if (c.markTurned) {
            rig.local.exec(QStringLiteral("UPDATE offline_infirmerie_visites SET is_synced = 1 WHERE id = $1"),
                           {QStringLiteral("v%1").arg(c.visits - 1)});
            // The view still shows the old mark at this point, so the expectation is changed by
            // hand. The newest visit is the first row; with 15 visits it becomes "08:14✅".
            before[0] = QStringLiteral("08:%1✅").arg(c.visits - 1, 2, 10, QLatin1Char('0'));
        }
        // Created after the first load, so that it counts the resets caused by the save and not
        // those of opening the screen.
        QSignalSpy resets(view->model(), &QAbstractItemModel::modelReset);
        setText(screen.get(), "Symptômes / Motif de la visite", QStringLiteral("Fièvre"));
        setText(screen.get(), "Soins administrés / Traitement", QStringLiteral("Repos"));
        submit(screen.get());
        EXPECT_EQ(banner(screen.get())->text(), QStringLiteral("✅ Fiche de passage à l'infirmerie enregistrée."))
            << c.name;
        EXPECT_EQ(resets.count(), c.resets) << c.name;
        ASSERT_EQ(view->rowCount(), c.shownAfter) << c.name;
        // The preselected student s1, on top: the new record leads the list in all three cases,
        // however it got there.
        EXPECT_EQ(view->cellText(0, 0), QStringLiteral("Diallo Awa")) << c.name;
        EXPECT_EQ(view->cellText(0, 2), QStringLiteral("Fièvre")) << c.name;
        // Starts at row 1 to leave out the new visit, so the rest can be compared with the rows
        // from before.
        QStringList after;
        for (int r = 1; r < view->rowCount(); ++r)
            after << view->cellText(r, 1) + view->cellText(r, 4);
        // One place is taken by the new record, so shownAfter - 1 old rows remain: all 3 under the
        // limit, the first 14 of 15 at the limit. Order and marks must match too.
        EXPECT_EQ(after, before.mid(0, c.shownAfter - 1)) << c.name;
    }
}

TEST(SchoolLifeLists, TheSyncMarkTurnsOnceThePushIsAcknowledged) {
    SchoolLifeRig rig;
    // Answers a push with success and an empty result list, and other requests with empty data.
    // That is enough for the pushed change to count as acknowledged.
    rig.server.setHandler([](const sync::testing::ScriptedServer::Request& r) {
        if (r.path.endsWith(QLatin1String("/push")))
            return sync::testing::ScriptedServer::Reply::json(200,
                                                              R"({"success":true,"mutation_results":{}})");
        return sync::testing::ScriptedServer::Reply::json(200, R"({"data":{}})");
    });
    std::unique_ptr<QWidget> screen(screens::schoollife::newReportScreen(rig.ctx));
    choose(screen.get(), "Élève concerné", QStringLiteral("s1"));
    setText(screen.get(), "Description / Observation", QStringLiteral("Bagarre dans la cour"));
    submit(screen.get());
    // The rig is still offline here, so the saved report waits in the outbox.
    EXPECT_EQ(list(screen.get())->cellText(0, 3), QStringLiteral("⏳ En attente"));
    // Has to come before triggerSync, which needs the network to reach the scripted server.
    rig.t.network.setOnline(true);
    ASSERT_EQ(sync::testing::awaitTask(rig.engine->triggerSync()).statusText(), QStringLiteral("synced"));
    // A second screen reads the table afresh, so the mark seen is the stored one and not something
    // the first screen still shows.
    std::unique_ptr<QWidget> again(screens::schoollife::newReportScreen(rig.ctx));
    EXPECT_EQ(list(again.get())->cellText(0, 3), QStringLiteral("✅ Synchro"));
}

TEST(Justification, BothCasesListedNewestFirstAndJustifiedInOneTransaction) {
    SchoolLifeRig rig;
    // The status comes in two spellings, 'absent' and 'ABSENT', and both have to be found; a2 is
    // also already synced, which must not hide it. a3 is present and stays out. The older absence
    // is inserted first, so the order cannot come from insertion.
    rig.local.exec(QStringLiteral(
        "INSERT INTO attendances (id, student_id, class_id, date, status, is_synced) VALUES "
        "('a1', 's1', 'c1', '2025-03-12', 'absent', 0), ('a2', 's2', 'c1', '2025-03-14', 'ABSENT', 1), "
        "('a3', 's1', 'c1', '2025-03-13', 'present', 0)"));
    std::unique_ptr<QWidget> screen(screens::schoollife::newJustificationScreen(rig.ctx));
    auto* absences = named<kit::Selector>(screen.get(), QStringLiteral("Absence à régulariser"));
    ASSERT_EQ(absences->count(), 2);
    EXPECT_EQ(absences->itemText(0), QStringLiteral("Traoré Moussa (6ème A) — Absent le 14/03/2025"));
    EXPECT_EQ(absences->itemText(1), QStringLiteral("Diallo Awa (6ème A) — Absent le 12/03/2025"));

    // Chooses the older absence, a1, instead of the preselected newest one, to show that the
    // chosen entry is what gets written.
    absences->setCurrentIndex(1);
    submit(screen.get());
    EXPECT_EQ(banner(screen.get())->text(),
              QStringLiteral("✅ Absence de Diallo Awa du 12/03/2025 marquée comme justifiée."));
    // Besides the new justification, the save rewrites the attendance mark itself. It stays
    // unsynced until the change has been sent.
    const QJsonObject mark =
        rig.local.rows(QStringLiteral("SELECT status, is_synced FROM attendances WHERE id = 'a1'")).at(0);
    EXPECT_EQ(mark.value("status").toString(), QStringLiteral("JUSTIFIED"));
    EXPECT_EQ(mark.value("is_synced").toInt(), 0);
    const QList<QJsonObject> rows = rig.rows("offline_absence_justifications");
    ASSERT_EQ(rows.size(), 1);
    // The stored reason is the type in brackets, a space and the details. With no details the
    // space remains at the end, and the payload below carries the same text.
    EXPECT_EQ(rows[0].value("motif").toString(), QStringLiteral("[Certificat médical / Maladie] "));
    const QList<QJsonObject> outbox = rig.outbox();
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_EQ(outbox[0].value("action").toString(), QStringLiteral("JUSTIFY_ATTENDANCE"));
    EXPECT_EQ(payloadOf(outbox[0]), (QJsonObject{{"attendance_id", "a1"},
                                                 {"student_id", "s1"},
                                                 {"date", "2025-03-12"},
                                                 {"motif", "[Certificat médical / Maladie] "}}));
    // The justified absence has left the selector, which now holds just a2.
    EXPECT_EQ(absences->count(), 1);

    // The last one, then nothing left to justify.
    submit(screen.get());
    // The count is 1 again but for another reason: the single entry is now the notice that nothing
    // is left. Checking the count alone would not tell the two apart, hence the text and the
    // disabled button.
    EXPECT_EQ(absences->count(), 1);
    EXPECT_EQ(absences->itemText(0),
              QStringLiteral("Aucune absence non justifiée trouvée dans la base locale"));
    EXPECT_FALSE(form(screen.get())->submitButton()->isEnabled());

    // A failed write leaves the mark as it was.
    rig.local.exec(QStringLiteral("INSERT INTO attendances (id, student_id, class_id, date, status) VALUES "
                                  "('a4', 's1', 'c1', '2025-03-20', 'absent')"));
    // A new screen, so that a4, inserted after the first one was filled, is read and preselected.
    std::unique_ptr<QWidget> broken(screens::schoollife::newJustificationScreen(rig.ctx));
    // Broken after loading, so the absence is offered normally and the save is what fails.
    rig.breakOutbox();
    submit(broken.get());
    EXPECT_EQ(banner(broken.get())->kind(), kit::Banner::Kind::Error);
    // The mark is changed in the same transaction as the queued change, so it has to be back at
    // 'absent' when the outbox refuses.
    EXPECT_EQ(rig.local.scalar(QStringLiteral("SELECT status FROM attendances WHERE id = 'a4'")).toString(),
              QStringLiteral("absent"));
}

TEST(Justification, AMarkFromTheRollCallSheetTurnsJustifiedAndCountsNowhere) {
    SchoolLifeRig rig;
    const QString today = rig.t.clock.today();
    {
        // Lives in its own block, so the sheet is gone before the justification screen opens; what
        // that screen finds must come from the database.
        screens::school::RollCallSheet sheet(rig.ctx, QStringLiteral("c1"), today);
        screens::testing::pressMark(sheet, QStringLiteral("s1"), QStringLiteral("absent"));
    }
    std::unique_ptr<QWidget> screen(screens::schoollife::newJustificationScreen(rig.ctx));
    // The details are expected trimmed and placed after the bracketed type.
    setText(screen.get(), "Détails / Précisions", QStringLiteral("  Certificat n°12  "));
    submit(screen.get());
    // value(0) gives an empty object when there is no row, so a missing justification fails the
    // comparison instead of reading past the end of the list.
    EXPECT_EQ(rig.rows("offline_absence_justifications").value(0).value("motif").toString(),
              QStringLiteral("[Certificat médical / Maladie] Certificat n°12"));
    // Only the mark's own change and the justification: no second mark.
    QStringList actions;
    // Collected in the order the outbox gives them: the mark first, then its justification. A
    // second MARK_ATTENDANCE would show here as a third entry.
    for (const QJsonObject& row : rig.outbox())
        actions << row.value("action").toString();
    EXPECT_EQ(actions, (QStringList{"MARK_ATTENDANCE", "JUSTIFY_ATTENDANCE"}));

    // A new sheet reads the marks back from the database.
    screens::school::RollCallSheet sheet(rig.ctx, QStringLiteral("c1"), today);
    // Lowercased because the status is stored in capitals by the justification, while the sheet
    // was marked with "absent" in small letters.
    EXPECT_EQ(sheet.marks().value(QStringLiteral("s1")).toLower(), QStringLiteral("justified"));
    // A justified absence belongs to none of the sheet's counters, and s2 has no mark, so the
    // counts are all 0.
    for (kit::Counter* counter : sheet.counters())
        EXPECT_EQ(counter->count(), 0);
}

namespace {

// The accessible buttons of the clock-in table, by name.
QAccessibleInterface* clockButton(ClockInScreen& screen, const QString& name) {
    // A button's name holds the action and the employee, which picks one row's button without
    // knowing its position. Null means that the table offers no such button, which the tests use
    // to check that an action is done.
    for (const screens::testing::RowButton& button : screens::testing::rowButtons(screen.view()))
        if (button.name == name)
            return button.node;
    return nullptr;
}

// Presses through the accessibility interface, the way assistive tools do. The null check comes
// first because clockButton() gives null for a button that is not there; it ends this helper, not
// the calling test.
void press(QAccessibleInterface* button) {
    ASSERT_NE(button, nullptr);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

} // namespace

TEST(ClockIn, ArrivalThenDepartureEachWrittenWithItsChange) {
    SchoolLifeRig rig;
    // Two arrivals today and a departure yesterday for e2, to show which event the table picks. e1
    // has none, so the steps below start from a blank day for Bamba.
    rig.local.exec(QStringLiteral(
        "INSERT INTO employee_attendances (id, employee_id, date, time, type) VALUES "
        "('x1', 'e2', '2025-09-15', '07:10', 'IN'), ('x2', 'e2', '2025-09-15', '07:20', 'IN'), "
        "('x3', 'e2', '2025-09-14', '16:00', 'OUT')"));
    {
        ClockInScreen screen(rig.ctx);
        EXPECT_EQ(screen.view()->cellText(1, 2), QStringLiteral("07:20")); // the latest wins
        EXPECT_EQ(screen.view()->cellText(1, 0), QStringLiteral("Yao Koffi"));
        // Without an arrival the departure button exists but is disabled, and pressing it all the
        // same must write nothing.
        QAccessibleInterface* departure = clockButton(screen, QStringLiteral("Pointer Départ — Bamba Fatou"));
        ASSERT_NE(departure, nullptr);
        EXPECT_TRUE(departure->state().disabled);
        press(departure);
        EXPECT_TRUE(rig.outbox().isEmpty());

        // Bamba is row 0 and column 2 is the arrival. The rig's clock gives 08:30, and once the
        // arrival is recorded its button leaves the row.
        press(clockButton(screen, QStringLiteral("Pointer Arrivée — Bamba Fatou")));
        EXPECT_EQ(screen.view()->cellText(0, 2), QStringLiteral("08:30"));
        EXPECT_EQ(clockButton(screen, QStringLiteral("Pointer Arrivée — Bamba Fatou")), nullptr);
    }
    const QList<QJsonObject> outbox = rig.outbox();
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_EQ(outbox[0].value("entity_type").toString(), QStringLiteral("employee_attendance"));
    // The change is filed under the employee's id, unlike the forms, where entity_id is the id of
    // the new row.
    EXPECT_EQ(outbox[0].value("entity_id").toString(), QStringLiteral("e1"));
    // employee_kind is taken from the employee's kind column, "enseignant" for e1.
    EXPECT_EQ(
        payloadOf(outbox[0]),
        (QJsonObject{
            {"date", "2025-09-15"}, {"time", "08:30"}, {"type", "IN"}, {"employee_kind", "enseignant"}}));
    {
        // A newly built screen must find the arrival in the database and enable the departure
        // because of it.
        ClockInScreen reopened(rig.ctx);
        QAccessibleInterface* departure =
            clockButton(reopened, QStringLiteral("Pointer Départ — Bamba Fatou"));
        ASSERT_NE(departure, nullptr);
        EXPECT_FALSE(departure->state().disabled);
        press(departure);
    }
    // Opened a third time to read the stored departure, column 3, back from the database. With
    // both events recorded the departure button is gone as well.
    ClockInScreen last(rig.ctx);
    EXPECT_EQ(last.view()->cellText(0, 3), QStringLiteral("08:30"));
    EXPECT_EQ(clockButton(last, QStringLiteral("Pointer Départ — Bamba Fatou")), nullptr);
    EXPECT_EQ(payloadOf(rig.outbox().last()).value("type").toString(), QStringLiteral("OUT"));
}

TEST(ClockIn, AFailedWriteKeepsTheButtonAndSaysWhy) {
    SchoolLifeRig rig;
    ConsoleCapture console;
    ClockInScreen screen(rig.ctx);
    // After the screen is built, so the staff is listed and the press reaches a write that fails.
    rig.breakOutbox();
    press(clockButton(screen, QStringLiteral("Pointer Arrivée — Yao Koffi")));
    // The arrival was not recorded, so its button must still be offered for another try.
    EXPECT_NE(clockButton(screen, QStringLiteral("Pointer Arrivée — Yao Koffi")), nullptr);
    EXPECT_TRUE(screen.banner()->text().startsWith(QStringLiteral("Pointage non enregistré : ")));
    // As with the forms, no event may stay in the table without its queued change.
    EXPECT_TRUE(rig.rows("employee_attendances").isEmpty());
    EXPECT_TRUE(console.containsPrefix(QStringLiteral("Erreur pointage:")));
}

TEST(ClockIn, EmptyStaffAndTheOfflineBadge) {
    SchoolLifeRig rig;
    // Before the screen is made, so that it loads an empty staff and shows its single placeholder
    // row.
    rig.local.exec(QStringLiteral("DELETE FROM employees"));
    ClockInScreen screen(rig.ctx);
    EXPECT_TRUE(screen.view()->isShowingEmptyRow());
    EXPECT_EQ(screen.view()->emptyText(), ClockInScreen::kEmptyText);
    // The badge is found by its text among the labels. The rig has not been set online here, so
    // the offline badge is expected.
    bool badge = false;
    for (QLabel* l : screen.findChildren<QLabel*>())
        badge = badge || l->text() == QStringLiteral("Mode Hors-Ligne Actif");
    EXPECT_TRUE(badge);
}

TEST(ClockIn, TheEventIsFiledUnderTheUtcDateWithTheLocalTime) {
    // Kept so that the zone can be put back: the environment belongs to the whole process and
    // would otherwise carry over into later tests.
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "Africa/Lagos"); // UTC+1
    // Makes the C library read TZ again; changing the variable alone may leave the old zone in
    // use.
    tzset();
    {
        // The rig and the screen live in this block, so they are gone before the zone is put back.
        SchoolLifeRig rig;
        // 23:30 UTC on the 15th is 00:30 on the 16th in Lagos, so the two dates differ. The event
        // keeps the UTC date, 2025-09-15, but the local time, 00:30; a date taken from local time
        // would give the 16th.
        rig.t.clock.set(QDateTime(QDate(2025, 9, 15), QTime(23, 30), QTimeZone::utc()));
        ClockInScreen screen(rig.ctx);
        press(clockButton(screen, QStringLiteral("Pointer Arrivée — Yao Koffi")));
        const QList<QJsonObject> rows = rig.rows("employee_attendances");
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].value("date").toString(), QStringLiteral("2025-09-15"));
        EXPECT_EQ(rows[0].value("time").toString(), QStringLiteral("00:30"));
    }
    // qgetenv gives an empty array for an unset variable, so in that case TZ is removed again and
    // not set to an empty text.
    if (previous.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    // Needed a second time, so that the restored zone takes effect as well.
    tzset();
}
