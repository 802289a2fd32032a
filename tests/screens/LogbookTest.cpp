/*
 * Drives the lesson logbook form against a test rig with one class, then reads the results from
 * three places: the stored lesson rows, the queued changes and the widgets. A typical test fills
 * the fields, publishes, waits until saving ends, and compares the three. The rig belongs to the
 * fixture, so each test starts with its own data, while a screen takes what it shows from the rig
 * it was given. Rows changed directly in SQL need a reload before the screen is compared with
 * them.
 */
#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Fields.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/RecordCards.h"
#include "ui/kit/SaveButton.h"
#include "ui/kit/TextArea.h"
#include "ui/screens/teaching/LogbookScreen.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::teaching;
using brevaro::screens::testing::payloadOf;
using brevaro::screens::testing::ScreenRig;

namespace {

// The class is added before a screen is built, because the screen picks its first class on
// construction and the tests rely on finding c1 already selected.
struct LogbookTest : ::testing::Test {
    ScreenRig rig;
    void SetUp() override { rig.addClass("c1", "6e A"); }
    // Ordering by rowid gives the lessons in the order they were inserted, whatever their dates
    // are.
    QList<QJsonObject> lessons() const {
        return rig.local.rows("SELECT * FROM offline_cahier_texte ORDER BY rowid");
    }
    // Saving ends later than the call that starts it, so this waits up to five seconds for it.
    // save() has to return true even for input the screen refuses, since the refused cases of
    // PublishCases pass through here too. A failed ASSERT leaves this helper but not the test that
    // called it.
    static void publish(LogbookScreen& screen) {
        ASSERT_TRUE(screen.save());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.isSaving(); }, 5000));
    }
    // Sets all three fields each time. Leaving out the homework empties that field, so nothing
    // typed for an earlier lesson is carried into the next one.
    static void fill(LogbookScreen& screen, const QString& title, const QString& content,
                     const QString& homework = {}) {
        screen.titleField()->setText(title);
        screen.contentField()->setText(content);
        screen.homeworkField()->setText(homework);
    }
};

TEST_F(LogbookTest, StartsWithTodayAndADueDateAWeekAhead) {
    LogbookScreen screen(rig.ctx);
    EXPECT_EQ(screen.header()->title(), QStringLiteral("📖 Cahier de Textes & Journal de Classe"));
    EXPECT_EQ(screen.classPicker()->value(), QStringLiteral("c1"));
    EXPECT_EQ(screen.subjectPicker()->value(), QStringLiteral("Mathématiques"));
    EXPECT_EQ(screen.subjectPicker()->count(), 10);
    // The rig's day is 2025-09-15, and the due date starts seven days later, on 2025-09-22. Later
    // tests compare against these two dates without setting them.
    EXPECT_EQ(screen.lessonDate()->isoValue(), QStringLiteral("2025-09-15"));
    EXPECT_EQ(screen.dueDate()->isoValue(), QStringLiteral("2025-09-22"));
    EXPECT_EQ(screen.submitButton()->text(), QStringLiteral("Publier dans le Cahier de Textes"));
}

// Runs refused and accepted input through the same steps. The expected message also selects the
// checks: kRequired means nothing may be written, anything else means one lesson and one queued
// change.
TEST_F(LogbookTest, PublishCases) {
    struct Case {
        const char* name;
        bool noClass;
        const char* title;
        const char* content;
        const char* homework;
        bool clearDueDate;
        QString message;
        QJsonValue storedHomework; // null: no row expected when message is the refusal
        QJsonValue storedDue;
    };
    // Null and the empty string are different results here. Without homework both stored columns
    // are null, whereas homework whose due date was emptied stores "" as its date.
    const QJsonValue null(QJsonValue::Null);
    const Case cases[] = {
        {"no class", true, "Chapitre 1", "Cours", "", false, LogbookScreen::kRequired, null, null},
        {"blank title", false, "   ", "Cours", "", false, LogbookScreen::kRequired, null, null},
        {"blank content", false, "Chapitre 1", " \n ", "", false, LogbookScreen::kRequired, null, null},
        {"with homework", false, " Chapitre 3 ", " Rappel\nExercices ", " Ex. 10 et 11 ", false, LogbookScreen::kSaved,
         "Ex. 10 et 11", "2025-09-22"},
        {"without homework", false, "Chapitre 4", "Cours", "  ", false, LogbookScreen::kSaved, null, null},
        {"homework with the due date emptied", false, "Chapitre 5", "Cours", "Lire p. 12", true, LogbookScreen::kSaved,
         "Lire p. 12", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rig is shared by all the cases, so both tables are emptied first. Otherwise the
        // second accepted case would find two lessons and two queued changes where it expects one
        // of each.
        rig.local.exec("DELETE FROM offline_cahier_texte");
        rig.local.exec("DELETE FROM offline_mutations");
        LogbookScreen screen(rig.ctx);
        // The class has to be cleared by hand, because a new screen starts with c1 selected.
        if (c.noClass)
            screen.classPicker()->setValue(QString());
        fill(screen, QString::fromUtf8(c.title), QString::fromUtf8(c.content), QString::fromUtf8(c.homework));
        if (c.clearDueDate)
            screen.dueDate()->clear();
        publish(screen);
        EXPECT_EQ(screen.formCard()->banner()->text(), c.message);
        if (c.message == LogbookScreen::kRequired) {
            // Shown as an error, nothing written, the fields kept.
            EXPECT_EQ(screen.formCard()->banner()->kind(), kit::Banner::Kind::Error);
            // A refusal must leave neither the lesson nor a queued change behind, so both tables
            // are checked.
            EXPECT_TRUE(lessons().isEmpty());
            EXPECT_TRUE(rig.outbox().isEmpty());
            EXPECT_EQ(screen.titleField()->text(), QString::fromUtf8(c.title));
            // No lesson yet: no list, not even an empty one.
            EXPECT_TRUE(screen.recentCard()->isHidden());
            continue;
        }
        EXPECT_EQ(screen.formCard()->banner()->kind(), kit::Banner::Kind::Success);
        const QList<QJsonObject> rows = lessons();
        // Stops here unless there is exactly one row, as the next line reads the first element.
        ASSERT_EQ(rows.size(), 1);
        const QJsonObject row = rows[0];
        // The outer blanks are removed but inner line breaks stay: " Rappel\nExercices " is stored
        // as "Rappel\nExercices".
        EXPECT_EQ(row.value("titre_lecon").toString(), QString::fromUtf8(c.title).trimmed());
        EXPECT_EQ(row.value("contenu_seance").toString(), QString::fromUtf8(c.content).trimmed());
        // Compared as JSON values, not as strings, because toString() gives an empty string for
        // null as well and would hide the difference between null and "".
        EXPECT_EQ(row.value("devoir_a_faire"), c.storedHomework);
        EXPECT_EQ(row.value("date_limite_devoir"), c.storedDue);
        const QList<QJsonObject> outbox = rig.outbox();
        ASSERT_EQ(outbox.size(), 1);
        EXPECT_EQ(outbox[0].value("entity_type").toString(), QStringLiteral("cahier_texte"));
        EXPECT_EQ(outbox[0].value("action").toString(), QStringLiteral("CREATE_CAHIER_TEXTE"));
        // The queued change points to the stored lesson by its id, which the payload itself does
        // not repeat.
        EXPECT_EQ(outbox[0].value("entity_id").toString(), row.value("id").toString());
        const QJsonObject p = payloadOf(outbox[0]);
        // QJsonObject returns its keys sorted, so the list is alphabetical. The two homework keys
        // are present even when their values are null.
        EXPECT_EQ(p.keys(), (QStringList{"class_id", "contenu_seance", "date_cours", "date_limite_devoir",
                                         "devoir_a_faire", "matiere", "titre_lecon"}));
        EXPECT_EQ(p.value("class_id").toString(), QStringLiteral("c1"));
        EXPECT_EQ(p.value("titre_lecon"), row.value("titre_lecon"));
        EXPECT_EQ(p.value("devoir_a_faire"), c.storedHomework);
        EXPECT_EQ(p.value("date_limite_devoir"), c.storedDue);
        // Title, content and homework emptied; class, subject and dates kept.
        EXPECT_TRUE(screen.titleField()->text().isEmpty());
        EXPECT_TRUE(screen.contentField()->text().isEmpty());
        EXPECT_TRUE(screen.homeworkField()->text().isEmpty());
        EXPECT_EQ(screen.classPicker()->value(), QStringLiteral("c1"));
        EXPECT_EQ(screen.lessonDate()->isoValue(), QStringLiteral("2025-09-15"));
        ASSERT_EQ(screen.recentCard()->records().size(), 1);
        EXPECT_FALSE(screen.recentCard()->isHidden());
    }
}

TEST_F(LogbookTest, RecentLessonsShowHomeworkAndTheirDeliveredMarkNewestFirst) {
    LogbookScreen screen(rig.ctx);
    fill(screen, "Chapitre 1", "Cours\nsuite", "Ex. 4");
    publish(screen);
    fill(screen, "Chapitre 2", "Cours");
    publish(screen);
    // Marks just the first lesson as delivered, so that the two records must differ. This bypasses
    // the screen, which is why reload() follows.
    rig.local.exec("UPDATE offline_cahier_texte SET is_synced = 1 WHERE titre_lecon = 'Chapitre 1'");
    screen.reload();
    const QList<kit::RecentRecord> records = screen.recentCard()->records();
    ASSERT_EQ(records.size(), 2);
    // Both written within the same second: the later insert comes first.
    EXPECT_EQ(records[0].title, QStringLiteral("Chapitre 2"));
    EXPECT_FALSE(records[0].delivered);
    // The second lesson was filled without homework, so its detail must not carry the homework
    // line.
    EXPECT_FALSE(records[0].detail.contains(QStringLiteral("📝")));
    EXPECT_EQ(records[1].title, QStringLiteral("Chapitre 1"));
    EXPECT_TRUE(records[1].delivered);
    EXPECT_TRUE(records[1].detail.contains(QStringLiteral("6e A · 2025-09-15 · Mathématiques\nCours\n")));
    EXPECT_TRUE(records[1].detail.endsWith(QStringLiteral("📝 Devoir : Ex. 4 (pour le 2025-09-22)")));
}

TEST_F(LogbookTest, AFailedQueueKeepsNothingAndTheFields) {
    LogbookScreen screen(rig.ctx);
    // The queue is broken after the screen is built and before publishing, so the failure falls on
    // the save. The lesson must not survive without its queued change, and the typed values must
    // remain for another try.
    rig.breakOutbox();
    fill(screen, "Chapitre 1", "Cours", "Ex. 4");
    publish(screen);
    EXPECT_EQ(screen.formCard()->banner()->text(), LogbookScreen::kNotSaved);
    EXPECT_TRUE(lessons().isEmpty());
    EXPECT_EQ(screen.titleField()->text(), QStringLiteral("Chapitre 1"));
    EXPECT_EQ(screen.homeworkField()->text(), QStringLiteral("Ex. 4"));
}

} // namespace
