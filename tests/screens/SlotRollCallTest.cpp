/*
 * Tests a teacher's roll call by lesson in its three steps: choose class and date, pick a lesson
 * from the list, mark the pupils on its sheet. The fixture signs a teacher in and writes a small
 * timetable into the local database. Tests about addresses and navigation run in the real frame
 * through open(), while the others build a screen directly. Marks belong to a pupil, a class, a
 * date and a slot; the list derives its badges and counts from them, and the sheet writes them
 * together with an outbox row.
 */
#include "tests/support/RollCallActions.h"
#include "tests/screens/ScreenFixture.h"
#include "tests/support/FrameDoubles.h"
#include "ui/app/ProductScreens.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/RecordsView.h"
#include "ui/screens/school/RollCallScreens.h"
#include "ui/screens/school/SlotRollCallScreens.h"
#include "ui/shell/frame/Frame.h"

#include <QJsonDocument>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::school;
using brevaro::screens::testing::ConsoleCapture;
using brevaro::screens::testing::payloadOf;
using brevaro::screens::testing::pressMark;
using brevaro::screens::testing::ScreenRig;

namespace {

const QString kMonday = QStringLiteral("2025-09-15"); // the test clock's today
// The timetable stores the teacher as text, while the profile id of the signed-in user may be a
// number or text.
const QString kTeacher = QStringLiteral("41");

// Finishes at once with an offline result. Given to the frame in place of the real trigger, it
// keeps the frame from syncing while a test runs.
QCoro::Task<sync::SyncResult> noSync() {
    co_return sync::SyncResult::offline();
}

// A teacher's week in the local timetable, opened in the real frame.
struct SlotRollCallTest : ::testing::Test {
    ScreenRig rig;
    // The frame keeps a pointer to this registry, so the registry is declared before the frame and
    // outlives it.
    shell::ScreenRegistry registry;
    std::unique_ptr<shell::Frame> frame;

    void SetUp() override {
        app::registerProductScreens(registry);
        signInTeacher(kTeacher);
        rig.addClass("c1", "6e A");
        rig.addClass("c2", "5e B");
        // Only the other teacher has a lesson in this class, so it must never be offered.
        rig.addClass("c3", "4e C");
        rig.addStudent("s1", "Awa", "Diop", "c1");
        rig.addStudent("s2", "Moussa", "Ba", "c1");
        addSlot("cr-1", "M1", 1, "08:00", "09:00");
        addSlot("cr-2", "M2", 2, "09:00", "10:00");
        // Monday in 6e A: a pulled capitalised day, one slot twice, a slot
        // unknown here (first, without ordre) and a line without slot.
        addLesson("l1", "c1", kTeacher, "Lundi", "cr-2", "Français", "09:00", "10:00");
        // Shares slot cr-1 with the next line but has another start time, which gives two cards
        // for one slot.
        addLesson("l2", "c1", kTeacher, "lundi", "cr-1", "Maths", "08:00", "09:00");
        addLesson("l3", "c1", kTeacher, "lundi", "cr-1", "Maths", "15:00", "16:00");
        // Its slot id has no row in schedule_creneaux, so label and order are unknown and the card
        // has to use the times.
        addLesson("l4", "c1", kTeacher, "lundi", "cr-gone", "SVT", "11:00", "12:00");
        addLesson("l5", "c1", kTeacher, "lundi", "", "Sport", "07:00", "08:00");
        // The only Tuesday lesson, used to see the class list change with the date.
        addLesson("l6", "c2", kTeacher, "mardi", "cr-1", "Maths", "08:00", "09:00");
        addLesson("l7", "c3", "99", "lundi", "cr-1", "Anglais", "08:00", "09:00"); // another teacher
    }
    void TearDown() override {
        // The frame goes first, and the rig then finishes pending work with no screen left to
        // react to it.
        frame.reset();
        rig.settle();
    }

    // Writes the signed-in user to storage in the form the app reads. The profile id keeps its
    // JSON type, so 41 and "41" can both be tried, and a null value leaves out the profiles entry
    // altogether.
    void signInTeacher(const QJsonValue& profileId, const QString& role = QStringLiteral("enseignant")) {
        QJsonObject user{{"id", 7}, {"prenom", "Awa"}, {"nom", "Diop"}, {"role", role}};
        if (!profileId.isNull())
            user.insert("profiles", QJsonObject{{"enseignant", QJsonObject{{"id", profileId}}}});
        rig.t.storage.write(shell::keys::user,
                            QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
    }
    void addSlot(const QString& id, const QString& label, int order, const QString& start,
                 const QString& end) const {
        rig.local.exec("INSERT INTO schedule_creneaux (id, libelle, heure_debut, heure_fin, ordre) "
                       "VALUES ($1, $2, $3, $4, $5)",
                       {id, label, start, end, order});
    }
    void addLesson(const QString& id, const QString& classId, const QString& teacher, const QString& day,
                   const QString& slot, const QString& subject, const QString& start, const QString& end) const {
        // nullif turns an empty slot into NULL, so a lesson without a slot is stored as one and
        // not as a slot with an empty id.
        rig.local.exec("INSERT INTO schedules (id, class_id, enseignant_id, creneau_id, subject_name, "
                       "day_of_week, start_time, end_time) VALUES ($1, $2, $3, nullif($4, ''), $5, $6, $7, $8)",
                       {id, classId, teacher, slot, subject, day, start, end});
    }
    // Stores a mark as already synced. The id joins pupil and slot, for example "s1cr-1", and does
    // not include the class.
    void storeMark(const QString& student, const QString& slot, const QString& status,
                   const QString& classId = "c1") const {
        rig.local.exec("INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status, is_synced) "
                       "VALUES ($1, $2, $3, $4, $5, $6, 1)",
                       {student + slot, student, classId, slot, kMonday, status});
    }

    void open(const QString& address) {
        // The frame is built on the first call and starts at /dossiers, so the history begins
        // there. A test that resets the frame gets a new one, with a new history, on its next
        // call.
        if (!frame) {
            shell::FrameServices services = shell::frameServicesFor(rig.ctx);
            // The replacements have to be in place before the frame is built, as it receives the
            // services in its constructor.
            services.triggerSync = noSync;
            services.loadNavigation = brevaro::support::emptyMenu;
            frame = std::make_unique<shell::Frame>(rig.ctx, QString(), services, &registry, "/dossiers");
            frame->resize(1200, 800);
            frame->show();
            settle();
        }
        frame->router().navigate(address);
        settle();
    }
    // Handling one event can queue another, so the queue is run several times for navigation to
    // finish.
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Null when the current screen is of another type, which lets a test check where the
    // navigation ended.
    template <typename T> T* screen() const { return qobject_cast<T*>(frame->currentScreen()); }
    QString path() const { return frame->router().current().address(); }

    // The four texts of a lesson card as plain strings. The defaulted comparison lets a whole list
    // be checked with one EXPECT_EQ.
    struct Card {
        QString title, times, badge, counts;
        bool operator==(const Card&) const = default;
    };
    // Uses the list's own text functions, so the tests compare the wording a card shows without
    // reading pixels.
    static QList<Card> cards(const SlotRollCallList& list) {
        QList<Card> out;
        for (const Lesson& l : list.lessonRows())
            out.append({SlotRollCallList::cardTitle(l), SlotRollCallList::cardTimes(l),
                        SlotRollCallList::cardBadge(l), SlotRollCallList::cardCounts(l)});
        return out;
    }
};

// GoogleTest finds this by the argument's namespace, so it has to stay in the same namespace as
// the fixture. Without it a failed comparison would print raw bytes.
void PrintTo(const SlotRollCallTest::Card& c, std::ostream* os) {
    *os << (c.title + " | " + c.times + " | " + c.badge + " | " + c.counts).toStdString();
}

TEST_F(SlotRollCallTest, OnlyATeacherWithAProfileGetsInTheOthersGoHome) {
    const QString sheet = "/appel-creneau/feuille?classe=c1&date=" + kMonday + "&creneau=cr-1";
    // Both conditions are needed: the directeur has a profile but the wrong role, and one teacher
    // has the role but no profile.
    struct Case {
        const char* who;
        QJsonValue profile;
        QString role;
        bool admitted;
    };
    const QList<Case> cases{
        {"teacher, numeric profile id", 41, "enseignant", true},
        {"teacher, text profile id", "41", "enseignant", true},
        {"teacher without profile", QJsonValue(), "enseignant", false},
        {"educateur", QJsonValue(), "educateur", false},
        {"directeur with a profile", 41, "directeur", false},
    };
    for (const Case& c : cases) {
        signInTeacher(c.profile, c.role);
        for (const QString& address : {QStringLiteral("/appel-creneau"), "/appel-creneau/liste?classe=c1&date=" + kMonday, sheet}) {
            // A new frame for each address, so the history compared below holds only this attempt.
            frame.reset();
            open(address);
            // An admitted teacher stays on the exact address with its query; the others end at
            // "/".
            EXPECT_EQ(path(), c.admitted ? address : QStringLiteral("/")) << c.who << " " << address.toStdString();
            if (!c.admitted) // replaced: Back does not return to the refused address
                EXPECT_EQ(frame->router().entries(), (QStringList{"/dossiers", "/"})) << c.who;
        }
    }
    // With no stored user at all the result is the same as for a wrong role.
    rig.t.storage.remove(shell::keys::user);
    frame.reset();
    open("/appel-creneau");
    EXPECT_EQ(path(), QStringLiteral("/"));
}

TEST_F(SlotRollCallTest, AMissingClassOrSlotGoesBackToStepOneAndAMissingDateIsToday) {
    // Covers a list without a class, a list with an empty class, a sheet without a slot and a
    // sheet without a class. An empty value counts as missing.
    for (const QString address : {"/appel-creneau/liste", "/appel-creneau/liste?classe=&date=2025-09-15",
                                  "/appel-creneau/feuille?classe=c1&date=2025-09-15",
                                  "/appel-creneau/feuille?creneau=cr-1"}) {
        // The previous round ended on /appel-creneau. Leaving it first makes sure that the next
        // check sees a new redirect and not the old place.
        open("/dossiers");
        open(address);
        EXPECT_EQ(path(), QStringLiteral("/appel-creneau")) << address.toStdString();
        // The incomplete address must not stay in the history, or Back would lead to it and be
        // redirected again.
        EXPECT_FALSE(frame->router().entries().contains(address));
        EXPECT_NE(screen<SlotRollCallChooser>(), nullptr);
    }
    open("/appel-creneau/liste?classe=c1");
    ASSERT_NE(screen<SlotRollCallList>(), nullptr);
    // The address had no date, so the subtitle shows the test clock's day.
    EXPECT_EQ(screen<SlotRollCallList>()->header()->subtitle(), "Étape 2/3 · " + rig.t.clock.today());
    open("/appel-creneau/feuille?classe=c1&creneau=cr-1");
    ASSERT_NE(screen<RollCallSheet>(), nullptr);
    EXPECT_EQ(screen<RollCallSheet>()->date(), rig.t.clock.today());
    EXPECT_EQ(screen<RollCallSheet>()->slot(), QStringLiteral("cr-1"));
}

TEST_F(SlotRollCallTest, StepOneOffersTheTeachersClassesOfEachDateAsItChanges) {
    SlotRollCallChooser chooser(rig.ctx);
    EXPECT_EQ(chooser.header()->title(), QStringLiteral("Choisir la classe et la date"));
    EXPECT_EQ(chooser.header()->subtitle(),
              QStringLiteral("Étape 1/3 — Sélectionnez la classe et la date pour vos créneaux EDT."));
    EXPECT_EQ(chooser.openButton()->text(), QStringLiteral("Voir mes créneaux →"));
    struct Case {
        const char* date;
        QStringList classes;
    };
    // Monday: 6e A (its "Lundi" line counts), never the other teacher's 4e C;
    // Tuesday: 5e B; Sunday: nothing.
    for (const Case& c : {Case{"2025-09-15", {"c1"}}, Case{"2025-09-16", {"c2"}}, Case{"2025-09-21", {}},
                          Case{"2025-09-22", {"c1"}}}) {
        chooser.dateField()->setIsoValue(QString::fromLatin1(c.date));
        QStringList offered;
        // Entry 0 is the prompt to choose a class, so the offered classes run from 1 up to and
        // including optionCount().
        for (int i = 1; i <= chooser.classPicker()->optionCount(); ++i)
            offered << chooser.classPicker()->itemData(i).toString();
        EXPECT_EQ(offered, c.classes) << c.date;
        // The first class is chosen without a click. On a day without lessons value(0) gives an
        // empty string, which is also the picker's empty value.
        EXPECT_EQ(chooser.classPicker()->value(), c.classes.value(0)) << c.date;
        EXPECT_EQ(chooser.showsNoLesson(), c.classes.isEmpty()) << c.date;
        EXPECT_EQ(chooser.openButton()->isEnabled(), !c.classes.isEmpty()) << c.date;
    }
    EXPECT_EQ(chooser.classPicker()->itemText(0), QStringLiteral("Sélectionner une classe"));
    chooser.dateField()->setIsoValue(kMonday);
    EXPECT_EQ(chooser.listAddress(), "/appel-creneau/liste?classe=c1&date=" + kMonday);
}

TEST_F(SlotRollCallTest, StepTwoShowsEachLessonWithItsProgressFromTheStoredRows) {
    const QString classId = QStringLiteral("c1");
    // Pupils p1 to p4 take up to four statuses, one each, in the order of the case's list.
    for (int n = 1; n <= 4; ++n)
        rig.addStudent(QStringLiteral("p%1").arg(n), "Élève", QString::number(n), classId);
    struct Case {
        const char* stored;   // statuses on M1 (cr-1)
        const char* badge;
        const char* counts;
    };
    // Any mark makes the lesson done, but only three statuses are counted, whatever their case.
    // "PRESENT,Absent,RETARD,retard" gives 1, 1 and 2, while "excuse" alone gives Fait with three
    // zeros.
    const QList<Case> cases{
        {"", "À faire", ""},
        {"present,absent,retard", "Fait", "1 présents · 1 absents · 1 retards"},
        {"PRESENT,Absent,RETARD,retard", "Fait", "1 présents · 1 absents · 2 retards"},
        {"excuse", "Fait", "0 présents · 0 absents · 0 retards"},
        {"JUSTIFIED", "Fait", "0 présents · 0 absents · 0 retards"},
    };
    for (const Case& c : cases) {
        rig.local.exec("DELETE FROM attendances");
        int n = 0;
        // Skipping empty parts matters for the first case: splitting an empty text would otherwise
        // yield one empty status and store a mark for p1.
        for (const QString& status : QString::fromLatin1(c.stored).split(',', Qt::SkipEmptyParts))
            storeMark(QStringLiteral("p%1").arg(++n), "cr-1", status, classId);
        // This row and the next one say absent, so counting either of them would raise the number
        // of absents. In the "excuse" case that number must still be 0.
        storeMark("s1", "journee", "absent", classId); // the whole day is not a lesson
        storeMark("s1", "cr-1", "absent", "c2");      // nor another class's mark
        if (QString::fromLatin1(c.stored).isEmpty())
            rig.local.exec("DELETE FROM attendances WHERE class_id = 'c2'");
        SlotRollCallList list(rig.ctx, classId, kMonday);
        EXPECT_EQ(list.header()->title(), QStringLiteral("Mes créneaux — 6e A"));
        EXPECT_EQ(list.header()->subtitle(), "Étape 2/3 · " + kMonday);
        EXPECT_FALSE(list.header()->isOfflineShown());
        // Both cards get the same badge and counts because progress is kept by slot and not by
        // start time.
        const Card m1{"M1 · Maths", "08:00 – 09:00", c.badge, c.counts};
        const Card m1Later{"M1 · Maths", "15:00 – 16:00", c.badge, c.counts};
        // Unknown slot first (times as its label), then by ordre, then start;
        // the line without slot is left out; both M1 lines share the progress.
        EXPECT_EQ(cards(list), (QList<Card>{{"11:00–12:00 · SVT", "11:00 – 12:00", "À faire", ""},
                                            m1,
                                            m1Later,
                                            {"M2 · Français", "09:00 – 10:00", "À faire", ""}}))
            << c.stored;
        // The address is made of class, date and slot, so the two M1 lessons open the same sheet.
        EXPECT_EQ(list.sheetAddressOf(list.lessonRows().at(1)), list.sheetAddressOf(list.lessonRows().at(2)));
    }
    // The class has a lesson that Monday, but with teacher 99, so this teacher's list stays empty.
    SlotRollCallList other(rig.ctx, "c3", kMonday);
    EXPECT_TRUE(other.lessonRows().isEmpty());
    EXPECT_TRUE(other.lessons()->isShowingEmptyRow());
    EXPECT_EQ(other.lessons()->emptyText(),
              QStringLiteral("Vous n'avez pas de cours dans cette classe ce jour-là (EDT local)."));
    // A class that is not in the local database still opens, with the word Classe in place of its
    // name.
    SlotRollCallList unknown(rig.ctx, "c-unknown", kMonday);
    EXPECT_EQ(unknown.header()->title(), QStringLiteral("Mes créneaux — Classe"));
}

TEST_F(SlotRollCallTest, MarkingALessonThenGoingBackShowsItDone) {
    open("/appel-creneau");
    // No choice is needed before the click: the chooser starts on the clock's Monday with c1
    // already selected.
    screen<SlotRollCallChooser>()->openButton()->click();
    settle();
    auto* list = screen<SlotRollCallList>();
    ASSERT_NE(list, nullptr);
    // Index 1 is M1 at 08:00, because the lesson with the unknown slot comes first.
    EXPECT_EQ(cards(*list).at(1).badge, QStringLiteral("À faire"));
    // Enter on the focused card opens its sheet.
    list->lessons()->setFocus();
    // Selects the M1 card from the keyboard side, with no mouse. Space on the current card is the
    // key that opens the sheet.
    list->lessons()->setCurrentIndex(list->lessons()->model()->index(1, 0));
    QTest::keyClick(list->lessons(), Qt::Key_Space);
    settle();
    auto* sheet = screen<RollCallSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(path(), "/appel-creneau/feuille?classe=c1&date=" + kMonday + "&creneau=cr-1");
    EXPECT_EQ(sheet->header()->title(), QStringLiteral("Appel créneau — 6e A"));
    EXPECT_EQ(sheet->header()->subtitle(), "Étape 3/3 · M1 · " + kMonday);
    EXPECT_EQ(sheet->table()->headers(), (QStringList{"Élève", "Pointage", "Statut"}));
    EXPECT_EQ(sheet->backLink()->text(), QStringLiteral("← Retour aux créneaux"));
    // One late and one present, so the list must come back with 1 présents, 0 absents and 1
    // retards.
    pressMark(*sheet, "s1", "retard");
    pressMark(*sheet, "s2", "present");

    sheet->backLink()->click();
    settle();
    // Looked up again because the earlier pointer belongs to the screen that was left when the
    // sheet opened.
    list = screen<SlotRollCallList>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(path(), "/appel-creneau/liste?classe=c1&date=" + kMonday);
    EXPECT_EQ(cards(*list).at(1), (Card{"M1 · Maths", "08:00 – 09:00", "Fait", "1 présents · 0 absents · 1 retards"}));
    // M2 has its own slot, so marking M1 leaves it to do.
    EXPECT_EQ(cards(*list).at(3).badge, QStringLiteral("À faire"));
}

TEST_F(SlotRollCallTest, ASlotsIdTravelsAsANumberOnlyWhenTheServerGaveIt) {
    // Starts with digits and an "e", like a number with an exponent. It has to be sent whole, as
    // text.
    const QString uuid = QStringLiteral("123e4567-e89b-42d3-a456-426614174000");
    const QString letterUuid = QStringLiteral("f23e4567-e89b-42d3-a456-426614174000");
    // Pairs each local slot id with the value expected in the payload. "12" and "12.0" both become
    // the number 12, a UUID stays text, and Undefined means that the key is left out, as for
    // "journee" and "0".
    const QList<std::pair<QString, QJsonValue>> cases{
        {"12", 12}, {"12.0", 12}, {uuid, uuid}, {letterUuid, letterUuid}, {"journee", QJsonValue::Undefined},
        {"0", QJsonValue::Undefined},
    };
    for (const auto& [slot, sent] : cases) {
        // Emptied for each case, so that the single row expected below comes from this slot's
        // mark.
        rig.local.exec("DELETE FROM offline_mutations");
        std::unique_ptr<RollCallSheet> sheet(makeSlotRollCallSheet(rig.ctx, "c1", kMonday, slot));
        pressMark(*sheet, "s1", "absent");
        // Locally the mark keeps the slot id exactly as given, even "12.0" or "0"; only the
        // payload converts it.
        const QList<QJsonObject> stored =
            rig.local.rows("SELECT creneau_id FROM attendances WHERE student_id = 's1' AND creneau_id = $1", {slot});
        EXPECT_EQ(stored.size(), 1) << slot.toStdString();
        ASSERT_EQ(rig.outbox().size(), 1);
        const QJsonObject row = rig.outbox().first();
        EXPECT_EQ(row.value("entity_type").toString(), QStringLiteral("attendance"));
        EXPECT_EQ(row.value("action").toString(), QStringLiteral("MARK_ATTENDANCE"));
        // The outbox row names the pupil, not the stored mark. Date, class and slot are told apart
        // by the payload alone.
        EXPECT_EQ(row.value("entity_id").toString(), QStringLiteral("s1"));
        QJsonObject expected{{"date", kMonday}, {"classe_id", "c1"}, {"statut", "absent"}};
        // The comparison covers the whole object, so a creneau_id sent where none is expected
        // would fail it.
        if (!sent.isUndefined())
            expected.insert("creneau_id", sent);
        EXPECT_EQ(payloadOf(row), expected) << slot.toStdString();
    }
}

TEST_F(SlotRollCallTest, TheDailySheetAndALessonsSheetKeepTheirOwnMarks) {
    storeMark("s1", "journee", "absent");
    std::unique_ptr<RollCallSheet> lesson(makeSlotRollCallSheet(rig.ctx, "c1", kMonday, "cr-1"));
    // The pupil is absent for the whole day, yet the lesson's sheet starts without a mark: neither
    // sheet reads the other's rows.
    EXPECT_FALSE(lesson->marks().contains("s1"));
    pressMark(*lesson, "s1", "present");
    // Built without a slot, the same class serves the daily roll call, whose rows carry "journee"
    // as their slot.
    RollCallSheet daily(rig.ctx, "c1", kMonday);
    EXPECT_EQ(daily.marks().value("s1"), QStringLiteral("absent"));
    pressMark(daily, "s1", "retard");
    // A new sheet reads from the database, which shows that marking the day did not overwrite the
    // lesson's row.
    std::unique_ptr<RollCallSheet> again(makeSlotRollCallSheet(rig.ctx, "c1", kMonday, "cr-1"));
    EXPECT_EQ(again->marks().value("s1"), QStringLiteral("present"));
    // The inner query sorts by slot before the rows are joined, which puts cr-1 ahead of journee
    // in the text.
    EXPECT_EQ(rig.local.scalar("SELECT group_concat(creneau_id || ':' || status, ',') FROM (SELECT * FROM "
                               "attendances WHERE student_id = 's1' ORDER BY creneau_id)")
                  .toString(),
              QStringLiteral("cr-1:present,journee:retard"));
}

TEST_F(SlotRollCallTest, AFailedMarkIsTakenBackShownAndLoggedAsTheLessonsOwn) {
    storeMark("s2", "cr-1", "absent");
    std::unique_ptr<RollCallSheet> sheet(makeSlotRollCallSheet(rig.ctx, "c1", kMonday, "cr-1"));
    // Done after the sheet has loaded the stored mark, so only the two saves below fail.
    rig.breakOutbox();
    ConsoleCapture console;
    // The two marks cover both ways back: s1 had no mark and must return to none, s2 had absent
    // and must return to it.
    pressMark(*sheet, "s1", "retard");
    pressMark(*sheet, "s2", "present");
    EXPECT_TRUE(console.containsPrefix("Erreur sauvegarde appel créneau:"))
        << console.lines().join('\n').toStdString();
    EXPECT_FALSE(sheet->marks().contains("s1"));
    EXPECT_EQ(sheet->marks().value("s2"), QStringLiteral("absent"));
    // The counters follow the marks taken back: one absent for s2, and no late for s1.
    EXPECT_EQ(sheet->counters().at(1)->count(), 1);
    EXPECT_EQ(sheet->counters().at(2)->count(), 0);
    EXPECT_EQ(sheet->banner()->text(), RollCallSheet::kMarkFailedMessage);
    // The database row is unchanged too. Mark and outbox row are saved together, so a failure of
    // one must not leave the other behind.
    EXPECT_EQ(rig.local.scalar("SELECT status FROM attendances WHERE student_id = 's2'").toString(),
              QStringLiteral("absent"));
    EXPECT_TRUE(rig.outbox().isEmpty());
}

TEST_F(SlotRollCallTest, LoadFailuresAreLoggedPerStepAndShownInTheBanner) {
    // With the table gone, the queries of the first two steps fail as soon as their screens are
    // built.
    rig.local.exec("DROP TABLE schedules");
    {
        // The capture starts before the screen because loading happens in the constructor. The
        // block ends it, so the next capture holds only the next screen's lines.
        ConsoleCapture console;
        SlotRollCallChooser chooser(rig.ctx);
        EXPECT_TRUE(console.containsPrefix("Erreur chargement classes:"));
        EXPECT_FALSE(chooser.banner()->isEmpty());
    }
    {
        ConsoleCapture console;
        SlotRollCallList list(rig.ctx, "c1", kMonday);
        EXPECT_TRUE(console.containsPrefix("Erreur chargement créneaux:"));
        EXPECT_FALSE(list.banner()->isEmpty());
    }
    // The sheet needs the slot table for its label. Its log line has its own prefix, so a failure
    // can be traced to its step.
    rig.local.exec("DROP TABLE schedule_creneaux");
    ConsoleCapture console;
    std::unique_ptr<RollCallSheet> sheet(makeSlotRollCallSheet(rig.ctx, "c1", kMonday, "cr-1"));
    EXPECT_TRUE(console.containsPrefix("Erreur chargement feuille créneau:"));
    EXPECT_FALSE(sheet->banner()->isEmpty());
}

TEST_F(SlotRollCallTest, TheOfflineBadgeIsOnStepsOneAndThreeOnly) {
    // Set before the screens are built, so their first state is already offline.
    rig.t.network.setOnline(false);
    SlotRollCallChooser chooser(rig.ctx);
    SlotRollCallList list(rig.ctx, "c1", kMonday);
    std::unique_ptr<RollCallSheet> sheet(makeSlotRollCallSheet(rig.ctx, "c1", kMonday, "cr-1"));
    EXPECT_TRUE(chooser.header()->isOfflineShown());
    EXPECT_FALSE(list.header()->isOfflineShown());
    EXPECT_TRUE(sheet->header()->isOfflineShown());
    // The screens stay open while the network returns, which checks that the badge follows the
    // change and is not only read once at the start.
    rig.t.network.setOnline(true);
    EXPECT_FALSE(chooser.header()->isOfflineShown());
    EXPECT_FALSE(sheet->header()->isOfflineShown());
}

} // namespace
