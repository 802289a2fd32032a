/*
 * Exercises writeRecord(), which stores a record's own row, the statements that go with it and its
 * outbox change in one step. A single sample, the justification of an absence, is written once
 * with success and then under two failures, one in the row and one in the outbox. After each, the
 * tests read the three tables directly: either all of them show the write or none does.
 * Compile-time checks also hold the rule that SQL text cannot be built from run-time strings.
 */
#include "tests/screens/ScreenFixture.h"
#include "ui/screens/common/RecordWrite.h"

#include <QJsonDocument>
#include <gtest/gtest.h>
#include <type_traits>

using namespace brevaro;
using namespace brevaro::screens::testing;
using screens::common::Record;
using store::Sql;

// SQL comes from literals in the source only; text made at run time does not compile.
static_assert(!std::is_constructible_v<Sql, const char*>);
// Values therefore travel as bound parameters, as in the statements below, and never as part of
// the SQL text.
static_assert(!std::is_constructible_v<Sql, QString>);
static_assert(!std::is_constructible_v<Sql, std::string>);

namespace {

// The four values are bound in order to $1 to $4. The final 0 is fixed in the text, so a new
// justification always starts unsynced.
constexpr Sql kInsertJustification{"INSERT INTO offline_absence_justifications (id, student_id, date, motif, "
                                   "is_synced) VALUES ($1, $2, $3, $4, 0)"};
constexpr Sql kJustifyAbsence{"UPDATE attendances SET status = 'JUSTIFIED' WHERE id = $1"};

struct RecordWriteTest : ::testing::Test {
    std::unique_ptr<ScreenRig> rig = std::make_unique<ScreenRig>();

    // The student must exist for the justification to be accepted, and the absence starts as
    // 'absent', the value that the failure test expects to find again.
    void SetUp() override {
        rig->addClass("c1", "6e A");
        rig->addStudent("s1", "Aïcha", "Koné", "c1");
        rig->local.exec("INSERT INTO attendances (id, student_id, class_id, date, status) VALUES "
                        "('a1', 's1', 'c1', '2025-09-15', 'absent')");
    }

    // The justification of absence a1, as the school-life screen saves it.
    static Record justification(const QString& studentId) {
        // One variable feeds both the row and the payload, so the stored text and the queued text
        // cannot drift apart.
        const QString motif = QStringLiteral("Certificat médical — Dr Bamba");
        // In order: the main insert with its values, the list of further statements, then the
        // change as entity type, action, entity id and payload. The id j1 appears in both the row
        // and the change.
        return Record{{kInsertJustification, {"j1", studentId, "2025-09-15", motif}},
                      {{kJustifyAbsence, {"a1"}}},
                      {"attendance_justification",
                       "JUSTIFY_ATTENDANCE",
                       "j1",
                       QJsonObject{{"attendance_id", "a1"},
                                   {"student_id", studentId},
                                   {"date", "2025-09-15"},
                                   {"motif", motif}}}};
    }
};

TEST_F(RecordWriteTest, TheRowWhatGoesWithItAndTheChangeAreWrittenTogether) {
    // The returned id is kept because it must be the client_mutation_id of the queued entry,
    // checked below.
    const QString clientId = screens::common::writeRecord(*rig->engine, justification("s1"));

    const QList<QJsonObject> rows = rig->local.rows("SELECT * FROM offline_absence_justifications");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("student_id").toString(), QStringLiteral("s1"));
    EXPECT_EQ(rows[0].value("is_synced").toInteger(), 0);
    EXPECT_EQ(rig->local.scalar("SELECT status FROM attendances WHERE id = 'a1'").toString(),
              QStringLiteral("JUSTIFIED"));

    const QList<QJsonObject> outbox = rig->outbox();
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_EQ(outbox[0].value("client_mutation_id").toString(), clientId);
    EXPECT_EQ(outbox[0].value("entity_type").toString(), QStringLiteral("attendance_justification"));
    EXPECT_EQ(outbox[0].value("action").toString(), QStringLiteral("JUSTIFY_ATTENDANCE"));
    EXPECT_EQ(outbox[0].value("entity_id").toString(), QStringLiteral("j1"));
    EXPECT_EQ(outbox[0].value("status").toString(), QStringLiteral("PENDING"));
    // The payload as given: its keys and values, whatever their order.
    EXPECT_EQ(payloadOf(outbox[0]), justification("s1").change.payload);
}

TEST_F(RecordWriteTest, AnyFailingStatementLeavesNothingWritten) {
    const struct {
        const char* why;
        QString studentId;
        bool breakOutbox;
    } cases[] = {
        {"the row names a student the base does not hold", "inconnu", false},
        {"the outbox cannot take the change", "s1", true},
    };
    // The cases share one rig that is not rebuilt between them, so the one that breaks the outbox
    // has to come last. Placed first, it would make the unknown student's case fail for the wrong
    // reason.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.breakOutbox)
            rig->breakOutbox();
        // With "inconnu" the justification names a student who is not in the base; with s1 that
        // row is valid and only the outbox refuses.
        EXPECT_THROW(screens::common::writeRecord(*rig->engine, justification(c.studentId)), std::exception);
        EXPECT_EQ(rig->local.count("offline_absence_justifications"), 0);
        // The update of the absence is part of the same write, so it has to be undone as well, not
        // only the insert.
        EXPECT_EQ(rig->local.scalar("SELECT status FROM attendances WHERE id = 'a1'").toString(),
                  QStringLiteral("absent"));
        EXPECT_EQ(rig->local.count("offline_mutations"), 0);
    }
}

} // namespace
