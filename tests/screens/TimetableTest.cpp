/*
 * Runs the timetable screens against seeded local tables and checks three things: what a user
 * sees, which rows a write leaves, and which change it queues in the outbox. Most tests build a
 * screen directly on the rig's context, set its fields, press a button, then read the tables and
 * the last queued change. The frame tests go through the product's registered routes instead, so
 * that redirects by role and keyboard presses are covered too. The role, network state and dialog
 * answers live in the shared rig, so a test has to set them before the step that depends on them.
 */
#include "tests/screens/RowButtons.h"
#include "tests/screens/ScreenFixture.h"
#include "tests/support/FrameDoubles.h"
#include "ui/app/ProductScreens.h"
#include "ui/kit/Badge.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/RecordsView.h"
#include "ui/screens/timetable/TimetableScreens.h"
#include "ui/shell/frame/Frame.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::timetable;
using brevaro::screens::testing::payloadOf;
using brevaro::screens::testing::rowButtons;
using brevaro::screens::testing::ScreenRig;
using Reply = brevaro::sync::testing::ScriptedServer::Reply;

namespace {

// Completes at once with an offline result. The frame tests install it as their sync trigger, so
// opening a screen there starts no real sync run.
QCoro::Task<sync::SyncResult> noSync() {
    co_return sync::SyncResult::offline();
}

// A small school's timetable in the local tables, edited by the director.
struct TimetableTest : ::testing::Test {
    ScreenRig rig;

    // Class ids and names sort in opposite ways: id 1 is "6e A", id 2 is "5e B". A list ordered by
    // name therefore starts with id 2, which tells it apart from one ordered by id.
    void SetUp() override {
        rig.setRole("directeur");
        rig.addClass("1", "6e A");
        rig.addClass("2", "5e B");
        seed();
    }
    // Kept apart from SetUp because the refusal test empties these tables and fills them again for
    // each case. The ids are fixed, so the tables must be emptied before a second call. It writes
    // straight to the tables and leaves the outbox empty.
    void seed() const {
        rig.setMeta("edt_annee_scolaire_id", "9");
        // M3 runs from 08:30 to 09:30 and so crosses both M1 and M2, while M1 and M2 only touch at
        // 09:00. The overlap test relies on both relations, and the highest order, 3, decides the
        // place of the next slot added.
        exec("INSERT INTO schedule_creneaux (id, libelle, heure_debut, heure_fin, ordre) VALUES "
             "('11', 'M1', '08:00', '09:00', 1), ('12', 'M2', '09:00', '10:00', 2), "
             "('13', 'M3', '08:30', '09:30', 3)");
        // Français has no code and comes before Maths by name, although its id is higher. It
        // covers both the label without brackets and the default choice in the session form.
        exec("INSERT INTO schedule_matieres (id, nom, code) VALUES ('21', 'Maths', 'MATH'), ('22', 'Français', NULL)");
        // Sow has no first name, so the full name stored with a session must come out as "Sow"
        // alone.
        exec("INSERT INTO schedule_enseignants (id, nom, prenom) VALUES ('31', 'Diallo', 'Ibrahima'), "
             "('32', 'Sow', NULL)");
        // The inactive Labo must still appear in the list of rooms but must not be offered for a
        // session.
        exec("INSERT INTO schedule_salles (id, nom, type, active) VALUES ('41', 'Salle 1', 'classe', 1), "
             "('42', 'Labo', 'laboratoire', 0)");
    }
    void exec(const QString& sql, const QJsonArray& values = {}) const { rig.local.exec(sql, values); }
    // Inserts the row directly, without queueing a change, so the outbox assertions see only what
    // the screens write. The subject, the revision 3 and the three displayed names are fixed
    // whatever ids are passed: another teacher or room id does not alter the text on the grid. An
    // omitted room becomes NULL through nullif, not an empty string.
    void addSession(const QString& id, const QString& classId, const QString& day, const QString& slot,
                    const QString& start, const QString& end, const QString& teacher = "31",
                    const QString& room = {}) const {
        exec("INSERT INTO schedules (id, class_id, matiere_id, enseignant_id, creneau_id, salle_id, "
             "teacher_name, subject_name, room_name, day_of_week, start_time, end_time, revision_id) VALUES "
             "($1, $2, '21', $3, $4, nullif($5, ''), 'Diallo Ibrahima', 'Maths (MATH)', 'Salle 1', $6, $7, $8, 3)",
             {id, classId, teacher, slot, room, day, start, end});
    }
    // The table name is joined into the SQL because a bound parameter cannot stand for an
    // identifier. Callers pass literals.
    qint64 count(const char* table) const {
        return rig.local.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table)).toInteger();
    }
    // Gives an empty object when nothing is queued, since last() must not be called on an empty
    // list. A test that expected a change then fails on its comparison instead of stopping the
    // program.
    QJsonObject lastChange() const { return rig.outbox().isEmpty() ? QJsonObject{} : rig.outbox().last(); }
};

// The product's routes in a shown frame.
struct TimetableFrameTest : TimetableTest {
    // Declared before the frame, which receives its address: members are destroyed in reverse
    // order, so the registry outlives the frame.
    shell::ScreenRegistry registry;
    // Null until open() is called and again after close(), so a test must open an address before
    // it uses the frame.
    std::unique_ptr<shell::Frame> frame;

    // The routes are registered once per test, and each frame that open() builds uses the same
    // registry.
    void SetUp() override {
        TimetableTest::SetUp();
        app::registerProductScreens(registry);
    }
    // Closing here runs the screens' pending deletions while the rig they were built on still
    // exists.
    void TearDown() override { close(); }
    // Does nothing harmful without a frame, as resetting a null pointer has no effect; open()
    // relies on that for its first call.
    void close() {
        frame.reset();
        // The screens a frame has left go on the event loop's next turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Builds a new frame for each address, so the role in force at the call is the one that
    // counts. Tests call setRole first. The previous frame is closed before the new one is built,
    // so two never exist together.
    void open(const QString& address) {
        close();
        shell::FrameServices services = shell::frameServicesFor(rig.ctx);
        // Both replacements are made on the local copy of the services before the frame receives
        // it; later edits to this copy would come too late.
        services.triggerSync = noSync;
        services.loadNavigation = brevaro::support::emptyMenu;
        frame = std::make_unique<shell::Frame>(rig.ctx, QString(), services, &registry, "/dossiers");
        frame->resize(1200, 800);
        frame->show();
        frame->router().navigate(address);
        // Handling one event can post another, so several turns are given before a test reads the
        // current address or screen.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

// Each editing address is opened twice: as a teacher it must end on the grid without an add
// button, as the director it must stay as typed, query included. The last one names a session that
// is not stored, and the address must still be kept.
TEST_F(TimetableFrameTest, EditingRoutesAreTheDirectionsOthersLandOnTheGridWithoutEditing) {
    for (const QString address : {"/emploi-du-temps/salles", "/emploi-du-temps/creneaux", "/emploi-du-temps/plages",
                                  "/emploi-du-temps/seance/nouvelle?classe=1", "/emploi-du-temps/seance/x"}) {
        rig.setRole("enseignant");
        open(address);
        EXPECT_EQ(frame->router().current().address(), QStringLiteral("/emploi-du-temps/grille"))
            << address.toStdString();
        auto* grid = qobject_cast<TimetableGrid*>(frame->currentScreen());
        // A fatal check, because the next line dereferences the pointer. The cast gives null when
        // another screen is shown.
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->addButton(), nullptr);
        rig.setRole("directeur");
        open(address);
        EXPECT_EQ(frame->router().current().address(), address);
    }
    rig.setRole("directeur");
    // Without a class in the query the address must still open an empty form for a new session.
    open("/emploi-du-temps/seance/nouvelle");
    auto* form = qobject_cast<SessionForm*>(frame->currentScreen());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isNew());
}

// The lists' row buttons are pressed with the keyboard: from the first row,
// as the list takes the focus, the arrows move between rows and Space or
// Enter presses the row's button.
TEST_F(TimetableFrameTest, RowButtonsArePressedWithTheKeyboard) {
    addSession("s1", "1", "lundi", "11", "08:00", "09:00");
    // Sets the starting row explicitly, so that one press of Down is known to reach the second
    // row.
    const auto startOnFirstRow = [](kit::RecordsView* view) {
        view->setCurrentIndex(view->model()->index(0, 0));
    };
    open("/emploi-du-temps/salles");
    auto* rooms = qobject_cast<RoomsScreen*>(frame->currentScreen());
    ASSERT_NE(rooms, nullptr);
    startOnFirstRow(rooms->view());
    QTest::keyClick(rooms->view(), Qt::Key_Down);
    QTest::keyClick(rooms->view(), Qt::Key_Space);
    EXPECT_EQ(lastChange().value("entity_id").toString(), QStringLiteral("41")); // Salle 1, the second row
    // The room was seeded as active, so the press must ask for the opposite state.
    EXPECT_EQ(payloadOf(lastChange()), (QJsonObject{{"active", false}}));

    open("/emploi-du-temps/grille?classe=1");
    auto* grid = qobject_cast<TimetableGrid*>(frame->currentScreen());
    ASSERT_NE(grid, nullptr);
    kit::RecordsView* monday = grid->dayView("lundi");
    ASSERT_EQ(rowButtons(monday).size(), 1);
    // The accessible name carries the subject, day and start time, because the visible label alone
    // would be the same for each session.
    EXPECT_EQ(rowButtons(monday).first().name, QStringLiteral("Modifier la séance : Maths (MATH) Lundi 08:00"));
    startOnFirstRow(monday);
    QTest::keyClick(monday, Qt::Key_Return);
    // The new address is read only after the event loop has turned, as the key press may lead to
    // the navigation through posted events.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(frame->router().current().address(), QStringLiteral("/emploi-du-temps/seance/s1"));
}

// Two hubs are built on different data: the director's with sessions, slots and a last pull, the
// teacher's with none of these.
TEST_F(TimetableTest, HubCountsShowsTheLastPullAndLinksByRole) {
    addSession("s1", "1", "lundi", "11", "08:00", "09:00");
    // Only m1 is both pending and of a timetable type. m2 is already synced and m3 belongs to
    // attendance. m4 lacks the underscore: in a LIKE pattern an unescaped "schedule_%" would match
    // "schedulex" as well, since the underscore stands for any one character.
    exec("INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, action, payload, status) "
         "VALUES ('m1', 'schedule_salle', '41', 'TOGGLE_SALLE', '{}', 'PENDING'), ('m2', 'schedule_creneau', "
         "'11', 'DELETE_CRENEAU', '{}', 'SYNCED'), ('m3', 'attendance', 's', 'MARK_ATTENDANCE', '{}', 'PENDING'), "
         "('m4', 'schedulex', 's', 'X', '{}', 'PENDING')");
    rig.setMeta("last_pull_at", "2025-09-15 08:30:00");
    TimetableHub hub(rig.ctx);
    QList<qint64> figures;
    for (kit::Counter* c : hub.counters())
        figures << c->count();
    EXPECT_EQ(figures, (QList<qint64>{1, 3, 2, 1}));
    EXPECT_TRUE(hub.startText()->isHidden());
    // Only the beginning is compared, so the check covers the reordered date, 2025-09-15 to
    // 15/09/2025, and does not depend on how the hour is written.
    EXPECT_TRUE(hub.lastPull()->text().startsWith(QStringLiteral("Dernière synchro : 15/09/2025")))
        << hub.lastPull()->text().toStdString();
    EXPECT_EQ(hub.links().size(), 4);
    EXPECT_EQ(hub.offlineBadge()->text(), QStringLiteral("Mode hors-ligne"));
    EXPECT_FALSE(hub.offlineBadge()->isHidden());
    EXPECT_FALSE(hub.offlineEditText()->isHidden());
    EXPECT_FALSE(hub.syncButton()->isEnabled());
    // The hub already built must follow the change of network by itself; it is not created again
    // before the checks.
    rig.t.network.setOnline(true);
    EXPECT_TRUE(hub.offlineBadge()->isHidden());
    EXPECT_TRUE(hub.offlineEditText()->isHidden());
    EXPECT_TRUE(hub.syncButton()->isEnabled());

    rig.setRole("enseignant");
    // The tables and the pull date are cleared before the second hub is built, so that it starts
    // from an empty timetable.
    exec("DELETE FROM schedules");
    exec("DELETE FROM schedule_creneaux");
    exec("DELETE FROM sync_metadata WHERE key = 'last_pull_at'");
    rig.t.network.setOnline(false);
    TimetableHub teacherHub(rig.ctx);
    EXPECT_FALSE(teacherHub.startText()->isHidden());
    EXPECT_EQ(teacherHub.startText()->text(), TimetableHub::kStartText);
    EXPECT_TRUE(teacherHub.lastPull()->isHidden());
    EXPECT_EQ(teacherHub.links().size(), 1);
    // The network is off here as it was for the director, so it is the role that hides the text
    // about editing offline.
    EXPECT_TRUE(teacherHub.offlineEditText()->isHidden());
}

TEST_F(TimetableTest, SynchroniseSaysHowTheRunEndedAndReloads) {
    rig.t.network.setOnline(true);
    struct Case {
        int status;
        const char* message;
    };
    for (const Case& c : {Case{200, "Synchronisation terminée."}, Case{500, "Échec de la synchronisation."}}) {
        // The handler answers according to the current case, which it holds by reference. In the
        // failing case it answers 500 to whatever is requested.
        rig.server.setHandler([&](const sync::testing::ScriptedServer::Request& r) {
            if (r.path.endsWith("/pull") && c.status == 200) {
                // Puts a new room in the table while the pull is being answered. OR IGNORE lets a
                // repeated pull pass without a clash on id 43.
                exec("INSERT OR IGNORE INTO schedule_salles (id, nom) VALUES ('43', 'Salle 3')");
                return Reply::json(200, R"({"success":true,"data":{}})");
            }
            if (c.status == 200)
                return Reply::json(200, R"({"mutation_results":{}})");
            return Reply::json(500, R"({"message":"Panne"})");
        });
        TimetableHub hub(rig.ctx);
        hub.synchronise();
        // The call returns before the run has ended, so the busy label and the disabled button can
        // be read right after it.
        EXPECT_EQ(hub.syncButton()->text(), QStringLiteral("Synchronisation…"));
        EXPECT_FALSE(hub.syncButton()->isEnabled());
        // The banner stays empty until the run ends, which makes it the signal to wait for, up to
        // ten seconds. The button is checked only afterwards.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.banner()->isEmpty(); }, 10000));
        EXPECT_EQ(hub.banner()->text(), QString::fromUtf8(c.message));
        EXPECT_EQ(hub.syncButton()->text(), QStringLiteral("Synchroniser"));
        EXPECT_TRUE(hub.syncButton()->isEnabled());
        rig.settle();
    }
    // Offline, the call must leave no message, neither success nor failure.
    rig.t.network.setOnline(false);
    TimetableHub offline(rig.ctx);
    offline.synchronise();
    EXPECT_TRUE(offline.banner()->isEmpty());
}

// The stored values vary on purpose: "Lundi" with a capital and times with seconds must still land
// in the "lundi" column as 08:00 – 09:00. s3 is on the same day but in the other class, so it
// would show up as a second entry if the class filter failed.
TEST_F(TimetableTest, GridPutsEachSessionUnderItsDayWhateverTheCase) {
    addSession("s1", "1", "Lundi", "11", "08:00:00", "09:00:00");
    addSession("s2", "1", "mardi", "12", "09:00", "10:00");
    addSession("s3", "2", "lundi", "12", "09:00", "10:00");
    TimetableGrid grid(rig.ctx, "");
    EXPECT_EQ(grid.classSelector()->value(), QStringLiteral("2")); // 5e B comes first by name
    TimetableGrid first(rig.ctx, "1");
    EXPECT_EQ(first.column("lundi"),
              QStringList{"08:00 – 09:00\nMaths (MATH)\n👤 Diallo Ibrahima\n📍 Salle 1"});
    EXPECT_EQ(first.column("mercredi"), QStringList{"Pas de cours"});
    ASSERT_EQ(rowButtons(first.dayView("lundi")).size(), 1);
    EXPECT_EQ(rowButtons(first.dayView("lundi")).first().label, QStringLiteral("Modifier"));
    ASSERT_NE(first.addButton(), nullptr);
    // The role is changed before a new grid is built; the earlier grids are not expected to follow
    // it.
    rig.setRole("enseignant");
    TimetableGrid reader(rig.ctx, "1");
    EXPECT_TRUE(rowButtons(reader.dayView("lundi")).isEmpty());
    EXPECT_EQ(reader.addButton(), nullptr);
}

// Each case takes away a single prerequisite from complete data, so the message can only come from
// that one. Rooms have no case, because a session may be stored without one.
TEST_F(TimetableTest, ANewSessionIsRefusedWithoutWhatItNeedsAndWritesNothing) {
    struct Case {
        const char* why;
        std::function<void()> prepare;
        const char* message;
    };
    const QList<Case> cases{
        {"no school year", [&] { exec("DELETE FROM sync_metadata WHERE key = 'edt_annee_scolaire_id'"); },
         "Synchronisez d'abord pour récupérer l'année scolaire."},
        {"no slot", [&] { exec("DELETE FROM schedule_creneaux"); }, "Ajoutez d'abord un créneau horaire."},
        {"no subject", [&] { exec("DELETE FROM schedule_matieres"); }, "Synchronisez d'abord pour récupérer les matières."},
        {"no teacher", [&] { exec("DELETE FROM schedule_enseignants"); },
         "Synchronisez d'abord pour récupérer les enseignants."},
    };
    for (const Case& c : cases) {
        // The metadata is emptied too, since the first case removes the school year that seed()
        // puts back. The sessions are left out: no case may write one, so a leftover row would
        // make the count fail.
        for (const char* table : {"schedule_creneaux", "schedule_matieres", "schedule_enseignants", "schedule_salles",
                                  "sync_metadata"})
            exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
        seed();
        c.prepare();
        SessionForm form(rig.ctx, {}, "1");
        form.saveButton()->click();
        EXPECT_EQ(form.banner()->text(), QString::fromUtf8(c.message)) << c.why;
        EXPECT_EQ(count("schedules"), 0) << c.why;
        EXPECT_TRUE(rig.outbox().isEmpty()) << c.why;
    }
}

TEST_F(TimetableTest, ANewSessionWithoutRoomIsStoredAndQueuedWithItsSevenKeys) {
    // A slot whose id is not a number, to check that the payload keeps such an id as text while
    // numeric ids are sent as numbers.
    exec("INSERT INTO schedule_creneaux (id, libelle, heure_debut, heure_fin, ordre) VALUES "
         "('7c0e4567-e89b-42d3-a456-426614174000', 'Soir', '17:00', '18:00', 9)");
    SessionForm form(rig.ctx, {}, "1");
    // The defaults are read before any field is touched: the class comes from the constructor, the
    // day is Monday, the slot is the first by order, and no room is chosen.
    EXPECT_EQ(form.classField()->value(), QStringLiteral("1"));
    EXPECT_EQ(form.dayField()->value(), QStringLiteral("lundi"));
    EXPECT_EQ(form.slotField()->value(), QStringLiteral("11"));
    EXPECT_EQ(form.subjectField()->value(), QStringLiteral("22")); // first by name: Français
    EXPECT_EQ(form.teacherField()->value(), QStringLiteral("31"));
    EXPECT_EQ(form.roomField()->value(), QString());
    EXPECT_EQ(form.roomField()->optionCount(), 1); // the inactive lab is not offered
    form.dayField()->setValue("mardi");
    form.slotField()->setValue("7c0e4567-e89b-42d3-a456-426614174000");
    form.teacherField()->setValue("32");
    form.saveButton()->click();
    const QList<QJsonObject> rows = rig.local.rows("SELECT * FROM schedules");
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject row = rows.first();
    // Without a room the row holds a dash as the displayed name and NULL as the id, so the grid
    // has a text to show and no false reference.
    EXPECT_EQ(row.value("room_name").toString(), QStringLiteral("—"));
    EXPECT_TRUE(row.value("salle_id").isNull());
    EXPECT_EQ(row.value("teacher_name").toString(), QStringLiteral("Sow"));
    EXPECT_EQ(row.value("subject_name").toString(), QStringLiteral("Français"));
    // The time is copied from the chosen slot into the session, which is why deleting a slot later
    // does not change it.
    EXPECT_EQ(row.value("start_time").toString(), QStringLiteral("17:00"));
    EXPECT_EQ(row.value("day_of_week").toString(), QStringLiteral("mardi"));
    EXPECT_EQ(row.value("revision_id").toInt(), 1);
    const QJsonObject change = lastChange();
    EXPECT_EQ(change.value("entity_type").toString(), QStringLiteral("schedule_seance"));
    EXPECT_EQ(change.value("action").toString(), QStringLiteral("CREATE_SEANCE"));
    EXPECT_EQ(change.value("entity_id").toString(), row.value("id").toString());
    // Comparing whole objects also catches an extra or missing key; their order does not matter.
    // "22" becomes the number 22, and the absent room is sent as an explicit null.
    EXPECT_EQ(payloadOf(change), (QJsonObject{{"annee_scolaire_id", 9},
                                              {"jour", "mardi"},
                                              {"classe_id", 1},
                                              {"matiere_id", 22},
                                              {"enseignant_id", 32},
                                              {"creneau_id", "7c0e4567-e89b-42d3-a456-426614174000"},
                                              {"salle_id", QJsonValue::Null}}));
}

TEST_F(TimetableTest, AnEditKeepsWhatTheListsNoLongerOfferAndADeleteIsConfirmed) {
    // A teacher, room and slot the lists no longer hold.
    exec("INSERT INTO schedules (id, class_id, matiere_id, enseignant_id, creneau_id, salle_id, teacher_name, "
         "subject_name, room_name, day_of_week, start_time, end_time, revision_id) VALUES ('s1', '1', '21', "
         "'39', '19', '49', 'Ancien Prof', 'Maths (MATH)', 'Vieille salle', 'Jeudi', '14:00', '15:00', 5)");
    // Teacher 39, room 49 and slot 19 are in none of the seeded tables, so the form can only take
    // them from the session itself. The stored "Jeudi" must also match the field's lowercase
    // value.
    SessionForm form(rig.ctx, "s1", {});
    ASSERT_TRUE(form.found());
    EXPECT_EQ(form.dayField()->value(), QStringLiteral("jeudi"));
    EXPECT_EQ(form.teacherField()->value(), QStringLiteral("39"));
    EXPECT_EQ(form.roomField()->value(), QStringLiteral("49"));
    EXPECT_EQ(form.slotField()->value(), QStringLiteral("19"));
    form.subjectField()->setValue("22");
    form.saveButton()->click();
    // Only the subject was changed. The other names and the times must survive the save even
    // though there is no list entry to look them up in, and a local edit leaves the revision at 5.
    const QJsonObject row = rig.local.rows("SELECT * FROM schedules").first();
    EXPECT_EQ(row.value("teacher_name").toString(), QStringLiteral("Ancien Prof"));
    EXPECT_EQ(row.value("room_name").toString(), QStringLiteral("Vieille salle"));
    EXPECT_EQ(row.value("start_time").toString(), QStringLiteral("14:00"));
    EXPECT_EQ(row.value("subject_name").toString(), QStringLiteral("Français"));
    EXPECT_EQ(row.value("revision_id").toInt(), 5);
    EXPECT_EQ(lastChange().value("action").toString(), QStringLiteral("UPDATE_SEANCE"));
    // An edit sends five keys: the class and the school year of a creation are not among them.
    EXPECT_EQ(payloadOf(lastChange()), (QJsonObject{{"jour", "jeudi"},
                                                    {"creneau_id", 19},
                                                    {"matiere_id", 22},
                                                    {"enseignant_id", 39},
                                                    {"salle_id", 49}}));

    // The answer has to be queued before the click that opens the dialog. The refusal comes first,
    // to show that the row survives it.
    rig.t.dialogs.queueConfirm(false);
    form.deleteButton()->click();
    EXPECT_EQ(count("schedules"), 1);
    rig.t.dialogs.queueConfirm(true);
    form.deleteButton()->click();
    EXPECT_EQ(rig.t.dialogs.shown().last().message, QStringLiteral("Supprimer cette séance ?"));
    EXPECT_EQ(count("schedules"), 0);
    EXPECT_EQ(lastChange().value("action").toString(), QStringLiteral("DELETE_SEANCE"));
    EXPECT_EQ(payloadOf(lastChange()), QJsonObject{});

    // An id that is not stored leaves a message and a way back to the grid, with the form hidden.
    SessionForm unknown(rig.ctx, "nope", {});
    EXPECT_FALSE(unknown.found());
    EXPECT_EQ(unknown.banner()->text(), QStringLiteral("Séance introuvable."));
    EXPECT_TRUE(unknown.formCard()->isHidden());
    EXPECT_EQ(unknown.backLink()->text(), QStringLiteral("← Grille"));
}

TEST_F(TimetableTest, OverlapsWarnInAmberWithoutBlocking) {
    addSession("other", "2", "lundi", "11", "08:00", "09:00", "31", "41");
    struct Case {
        const char* what;
        // The values are, in order: class, day, slot, subject, teacher and room. An empty room
        // means none.
        SessionChoice choice;
        // The id of the session being edited, left out of the search so that it does not clash
        // with itself.
        QString excluded;
        QStringList warnings;
    };
    const QString teacher = "Attention : cet enseignant a déjà une séance sur ce créneau (5e B).";
    const QString room = "Attention : cette salle est déjà occupée sur ce créneau (5e B).";
    const QString sameClass = "Attention : cette classe a déjà une séance sur ce créneau.";
    // The stored session runs from 08:00 to 09:00. Slot 13, 08:30 to 09:30, starts before that end
    // and finishes after that start, so it overlaps. Slot 12 starts at 09:00 exactly, and a shared
    // limit is no overlap. Two warnings come with the teacher first, then the room.
    const QList<Case> cases{
        {"same teacher and room, crossing times", {"1", "lundi", "13", "21", "31", "41"}, {}, {teacher, room}},
        {"same class", {"2", "lundi", "13", "21", "32", ""}, {}, {sameClass}},
        {"other day", {"1", "mardi", "11", "21", "31", "41"}, {}, {}},
        {"touching times", {"1", "lundi", "12", "21", "31", "41"}, {}, {}},
        {"itself", {"2", "lundi", "11", "21", "31", "41"}, "other", {}},
    };
    const TimetableStore store(rig.local.db);
    for (const Case& c : cases)
        EXPECT_EQ(store.overlaps(c.choice, c.excluded), c.warnings) << c.what;

    // The form starts on Monday without a room, so of the two possible clashes only the teacher's
    // is reported.
    SessionForm form(rig.ctx, {}, "1");
    form.teacherField()->setValue("31");
    form.slotField()->setValue("13");
    EXPECT_EQ(form.warnings()->text(), teacher);
    form.saveButton()->click();
    EXPECT_EQ(count("schedules"), 2); // a warning, not a refusal
}

TEST_F(TimetableTest, SlotsAreAddedInOrderRefusedWhenIncompleteAndDeletedOnConfirmation) {
    addSession("s1", "1", "lundi", "11", "08:00", "09:00");
    TimeSlotsScreen screen(rig.ctx);
    // The seeded slots give no kind, and the list must then show them as "Cours".
    EXPECT_EQ(screen.lines().first(), QStringLiteral("M1\n08:00 – 09:00 · Cours"));
    EXPECT_TRUE(screen.formCard()->isHidden());
    screen.addButton()->click();
    EXPECT_FALSE(screen.formCard()->isHidden());
    EXPECT_EQ(screen.startField()->timeText(), QStringLiteral("08:00"));
    EXPECT_EQ(screen.endField()->timeText(), QStringLiteral("09:00"));
    EXPECT_EQ(screen.kindField()->value(), QStringLiteral("cours"));
    struct Refused {
        const char* label;
        const char* start;
        const char* end;
        const char* message;
    };
    // Three refusals: a label made only of spaces counts as empty, and an end equal to the start
    // is refused just like an earlier one.
    for (const Refused& r : {Refused{"  ", "10:00", "11:00", "Le libellé est obligatoire."},
                             Refused{"Soir", "11:00", "11:00", "L'heure de fin doit être après l'heure de début."},
                             Refused{"Soir", "12:00", "11:00", "L'heure de fin doit être après l'heure de début."}}) {
        screen.labelField()->setText(QString::fromUtf8(r.label));
        screen.startField()->setTimeText(QString::fromLatin1(r.start));
        screen.endField()->setTimeText(QString::fromLatin1(r.end));
        screen.save();
        EXPECT_EQ(screen.banner()->text(), QString::fromUtf8(r.message));
        EXPECT_EQ(count("schedule_creneaux"), 3);
        EXPECT_TRUE(rig.outbox().isEmpty());
    }
    screen.labelField()->setText("Étude du soir");
    screen.startField()->setTimeText("17:00");
    screen.endField()->setTimeText("18:00");
    screen.kindField()->setValue("etude");
    screen.save();
    // After a successful save the label is cleared but the times and kind stay as entered, and the
    // form closes.
    EXPECT_TRUE(screen.labelField()->text().isEmpty());
    EXPECT_EQ(screen.startField()->timeText(), QStringLiteral("17:00"));
    EXPECT_EQ(screen.kindField()->value(), QStringLiteral("etude"));
    EXPECT_TRUE(screen.formCard()->isHidden());
    // The seeded slots hold orders 1 to 3, so the new one goes last with 4. The order is stored
    // locally but is not part of the payload checked below.
    EXPECT_EQ(rig.local.scalar("SELECT ordre FROM schedule_creneaux WHERE libelle = 'Étude du soir'").toInt(), 4);
    EXPECT_EQ(screen.lines().last(), QStringLiteral("Étude du soir\n17:00 – 18:00 · Étude"));
    EXPECT_EQ(payloadOf(lastChange()),
              (QJsonObject{{"libelle", "Étude du soir"}, {"heure_debut", "17:00"}, {"heure_fin", "18:00"}, {"type", "etude"}}));

    rig.t.dialogs.queueConfirm(true);
    rowButtons(screen.view()).first().press();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.t.dialogs.shown().last().message, QStringLiteral("Supprimer le créneau « M1 » ?"));
    EXPECT_EQ(lastChange().value("action").toString(), QStringLiteral("DELETE_CRENEAU"));
    EXPECT_EQ(lastChange().value("entity_id").toString(), QStringLiteral("11"));
    // Its sessions keep their stored times.
    TimetableGrid grid(rig.ctx, "1");
    // The grid reads the times held by the session, so the text is still there once slot M1 is
    // gone.
    EXPECT_TRUE(grid.column("lundi").first().startsWith(QStringLiteral("08:00 – 09:00")));

    exec("DELETE FROM schedule_creneaux");
    TimeSlotsScreen empty(rig.ctx);
    EXPECT_EQ(empty.lines(), QStringList{TimeSlotsScreen::kEmptyText});
}

TEST_F(TimetableTest, RoomsSwitchWithTheirNewStateAndABlankNameIsRefused) {
    RoomsScreen screen(rig.ctx);
    EXPECT_EQ(screen.lines(), (QStringList{"Labo\nLaboratoire · Inactive", "Salle 1\nClasse · Active"}));
    ASSERT_EQ(rowButtons(screen.view()).size(), 2);
    // The label names the action, not the state: an active room offers "Désactiver".
    EXPECT_EQ(rowButtons(screen.view()).at(1).label, QStringLiteral("Désactiver"));
    EXPECT_EQ(rowButtons(screen.view()).at(1).name, QStringLiteral("Désactiver la salle Salle 1"));
    rowButtons(screen.view()).at(1).press();
    QCoreApplication::processEvents();
    EXPECT_EQ(lastChange().value("action").toString(), QStringLiteral("TOGGLE_SALLE"));
    // The change carries the state to reach rather than a request to flip it, so applying it twice
    // gives the same result.
    EXPECT_EQ(payloadOf(lastChange()), (QJsonObject{{"active", false}}));
    EXPECT_EQ(screen.lines().at(1), QStringLiteral("Salle 1\nClasse · Inactive"));
    SessionForm form(rig.ctx, {}, "1");
    // Both rooms are now inactive, so a new form has none to offer.
    EXPECT_EQ(form.roomField()->optionCount(), 0);

    screen.nameField()->setText("   ");
    screen.save();
    EXPECT_EQ(screen.banner()->text(), QStringLiteral("Le nom de la salle est obligatoire."));
    EXPECT_EQ(count("schedule_salles"), 2);
    screen.nameField()->setText("Amphi");
    screen.kindField()->setValue("amphitheatre");
    screen.save();
    EXPECT_TRUE(screen.nameField()->text().isEmpty());
    // The payload leaves out the active state, yet the new room must appear as active in the list.
    EXPECT_EQ(payloadOf(lastChange()), (QJsonObject{{"nom", "Amphi"}, {"type", "amphitheatre"}}));
    EXPECT_EQ(screen.lines().first(), QStringLiteral("Amphi\nAmphithéâtre · Active"));
}

TEST_F(TimetableTest, LayoutsAreSavedInOneChangeFromEmptyAndOverStoredRows) {
    // No layout is stored yet, so each class shows the default "libre". Index 0 is 5e B, id 2, and
    // index 1 is 6e A, id 1; the positions follow the names, not the ids.
    LayoutsScreen fresh(rig.ctx);
    ASSERT_EQ(fresh.shown().size(), 2);
    EXPECT_EQ(fresh.shown().at(0).className, QStringLiteral("5e B"));
    EXPECT_EQ(fresh.modeFields().at(0)->value(), QStringLiteral("libre"));
    fresh.modeFields().at(1)->setValue("matin");
    fresh.saveButton()->click();
    EXPECT_EQ(fresh.banner()->text(), LayoutsScreen::kSavedText);
    // The inner query sorts the rows by class id so that the joined text is predictable. The class
    // left on its default gets a row too, and both start at revision 1.
    EXPECT_EQ(rig.local.scalar("SELECT group_concat(classe_id || ':' || mode || ':' || revision_id, ',') FROM "
                               "(SELECT * FROM schedule_plages ORDER BY classe_id)")
                  .toString(),
              QStringLiteral("1:matin:1,2:libre:1"));
    ASSERT_EQ(rig.outbox().size(), 1);
    EXPECT_EQ(lastChange().value("entity_id").toString(), QStringLiteral("plages-batch"));
    // One change holds both classes, in the order of the screen: id 2 before id 1.
    EXPECT_EQ(payloadOf(lastChange()),
              (QJsonObject{{"items", QJsonArray{QJsonObject{{"classe_id", 2}, {"mode", "libre"}},
                                                QJsonObject{{"classe_id", 1}, {"mode", "matin"}}}}}));

    // A revision other than 1 shows whether saving over stored rows keeps it or starts again: 7
    // must remain, on the changed row as on the other.
    exec("UPDATE schedule_plages SET revision_id = 7");
    LayoutsScreen stored(rig.ctx);
    EXPECT_EQ(stored.modeFields().at(1)->value(), QStringLiteral("matin"));
    stored.modeFields().at(0)->setValue("aucun");
    stored.saveButton()->click();
    EXPECT_EQ(rig.local.scalar("SELECT group_concat(classe_id || ':' || mode || ':' || revision_id, ',') FROM "
                               "(SELECT * FROM schedule_plages ORDER BY classe_id)")
                  .toString(),
              QStringLiteral("1:matin:7,2:aucun:7"));
    EXPECT_EQ(rig.outbox().size(), 2);
}

TEST_F(TimetableTest, WithTheOutboxFailingNoWriteLeavesARowOrAChange) {
    // The session is added straight to the table, so that there is one to edit and delete when the
    // outbox fails.
    addSession("s1", "1", "lundi", "11", "08:00", "09:00");
    rig.breakOutbox();
    // Compares each table with its state before the attempts. The room's active flag is read as
    // well, because a failed switch would not alter a row count.
    const auto unchanged = [&](const char* what) {
        EXPECT_EQ(count("schedules"), 1) << what;
        EXPECT_EQ(count("schedule_creneaux"), 3) << what;
        EXPECT_EQ(count("schedule_salles"), 2) << what;
        EXPECT_EQ(count("schedule_plages"), 0) << what;
        EXPECT_EQ(rig.local.scalar("SELECT active FROM schedule_salles WHERE id = '41'").toInt(), 1) << what;
        EXPECT_TRUE(rig.outbox().isEmpty()) << what;
    };
    SessionForm create(rig.ctx, {}, "1");
    create.saveButton()->click();
    EXPECT_FALSE(create.banner()->isEmpty());
    unchanged("create session");
    SessionForm edit(rig.ctx, "s1", {});
    edit.dayField()->setValue("mardi");
    edit.saveButton()->click();
    // The row count cannot reveal a half-finished edit, so the day itself is read.
    EXPECT_EQ(rig.local.scalar("SELECT day_of_week FROM schedules").toString(), QStringLiteral("lundi"));
    // The deletion is confirmed so that it reaches the write; a refused dialog would leave the row
    // in place for the wrong reason.
    rig.t.dialogs.queueConfirm(true);
    edit.deleteButton()->click();
    unchanged("edit and delete session");
    TimeSlotsScreen slotScreen(rig.ctx);
    slotScreen.labelField()->setText("Soir");
    slotScreen.save();
    EXPECT_EQ(slotScreen.labelField()->text(), QStringLiteral("Soir")); // values kept
    rig.t.dialogs.queueConfirm(true);
    rowButtons(slotScreen.view()).first().press();
    unchanged("slots");
    RoomsScreen rooms(rig.ctx);
    // The second row is Salle 1, id 41, whose active flag the check reads.
    rowButtons(rooms.view()).at(1).press();
    rooms.nameField()->setText("Amphi");
    rooms.save();
    unchanged("rooms");
    LayoutsScreen layouts(rig.ctx);
    layouts.saveButton()->click();
    // The exact failure text is left open; what matters is that success is not announced when no
    // row was stored.
    EXPECT_NE(layouts.banner()->text(), LayoutsScreen::kSavedText);
    unchanged("layouts");
}

} // namespace
