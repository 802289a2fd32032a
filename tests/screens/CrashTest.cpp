/*
 * Seeds a database, lets a separate process write to it, kills that process and checks what is
 * left, six times over the same directory. The rounds build on each other, so payments and marks
 * pile up and every check covers the whole history. The checks compare tables that must change
 * together: payments with the outbox, balances and the receipt counter, and marks with their
 * queued changes. A write cut in half would show up as a difference between them.
 */
#include "host/database/SqliteBridge.h"
#include "tests/screens/CrashRun.h"
#include "tests/screens/ScreenFixture.h"
#include "ui/store/DbService.h"

#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brevaro;

namespace {

// Kills the recording helper with SIGKILL at random moments; after every
// restart the database must hold only whole payments and whole marks.
TEST(CrashSafety, NoNumberTwiceAndNothingHalfWrittenAfterSigkill) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Opening balances, kept here because each round recomputes the expected balance from them.
    // They cover large and small negative values and zero.
    const QHash<QString, double> initial{{"s1", -500000}, {"s2", -20000}, {"s3", 0}, {"s4", -1000}};
    {
        // This block ends before the first helper starts, which closes the seeding connection and
        // leaves the database to the helper.
        host::SqliteBridge bridge(dir.path(), {{store::DbService::address, {store::initialMigration()}}});
        store::DbService db(&bridge);
        db.init();
        db.execute("INSERT INTO classes (id, name, school_year) VALUES ('c1', '6e A', '2025-2026')");
        for (auto it = initial.begin(); it != initial.end(); ++it) {
            // $1 appears twice in the statement, so the single bound value serves as both the id
            // and the family name.
            db.execute(
                "INSERT INTO students (id, first_name, last_name, class_id) VALUES ($1, 'Prénom', $1, 'c1')",
                {it.key()});
            db.execute("INSERT INTO student_balances (student_id, balance) VALUES ($1, $2)",
                       {it.key(), it.value()});
        }
        // The receipt book starts at number 1 and ends at a billion, so six short rounds cannot
        // use it up.
        for (const auto& [key, value] :
             {std::pair{"receipt_start", "1"}, std::pair{"receipt_current", "1"},
              std::pair{"receipt_end", "1000000000"}, std::pair{"receipt_signature", "sig-C"}})
            db.execute("INSERT INTO sync_metadata (key, value) VALUES ($1, $2)",
                       {QString::fromUtf8(key), QString::fromUtf8(value)});
    }

    // The trace prints the seed with any failure. Reusing it gives the same helper seeds and
    // delays, though the write that the kill interrupts still depends on timing.
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    qint64 lastPayments = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        screens::testing::killWhileRecording(dir.path(), random);
        if (HasFatalFailure())
            return;

        // The directory is opened again after the kill, as on a restart. Both objects go out of
        // scope at the end of the round, before the next helper starts.
        host::SqliteBridge bridge(dir.path(), {{store::DbService::address, {store::initialMigration()}}});
        store::DbService db(&bridge);
        db.init();

        EXPECT_TRUE(db.select("SELECT receipt_number FROM offline_payments GROUP BY receipt_number "
                              "HAVING COUNT(*) > 1")
                        .isEmpty());

        // Every payment has exactly its outbox row, and no outbox row lacks its payment.
        QMap<qint64, int> fromPayments, fromOutbox;
        QHash<QString, double> paid;
        qint64 highest = 0;
        for (const QJsonObject& p :
             db.select("SELECT receipt_number, student_id, amount FROM offline_payments")) {
            const qint64 n = p.value("receipt_number").toInteger();
            ++fromPayments[n];
            highest = std::max(highest, n);
            paid[p.value("student_id").toString()] += p.value("amount").toDouble();
        }
        // The cash desk sends the number as a number, the student records as text.
        int fromRecords = 0;
        for (const QJsonObject& m : db.select("SELECT action, payload FROM offline_mutations WHERE action IN "
                                              "('CREATE_PAYMENT', 'OFFLINE_PAYMENT') ORDER BY id")) {
            const QJsonValue number = screens::testing::payloadOf(m).value("receipt_number");
            const bool asText = m.value("action").toString() == QLatin1String("OFFLINE_PAYMENT");
            // The type of the number has to match the action, because the next lines read it as
            // text or as an integer accordingly.
            EXPECT_EQ(number.isString(), asText);
            fromRecords += asText ? 1 : 0;
            ++fromOutbox[asText ? number.toString().toLongLong() : number.toInteger()];
        }
        // Both maps count rows per receipt number, so they differ if a payment lacks its change,
        // if a change lacks its payment or if one number was queued twice.
        EXPECT_EQ(fromPayments, fromOutbox);
        EXPECT_GT(fromRecords, 0);
        // The total must grow in every round; otherwise a helper that recorded nothing would let
        // the other checks pass on old data.
        EXPECT_GT(fromPayments.size(), lastPayments);
        lastPayments = fromPayments.size();

        for (auto it = initial.begin(); it != initial.end(); ++it) {
            const double balance =
                db.select("SELECT balance FROM student_balances WHERE student_id = $1", {it.key()})
                    .value(0)
                    .value("balance")
                    .toDouble();
            // A payment raises the balance by its amount: s2 starts at -20000 and stands at -15000
            // after paying 5000 in all.
            EXPECT_DOUBLE_EQ(balance, it.value() + paid.value(it.key())) << it.key().toStdString();
        }
        const QString current = db.select("SELECT value FROM sync_metadata WHERE key = 'receipt_current'")
                                    .value(0)
                                    .value("value")
                                    .toString();
        // The counter holds the next number to give out: with 7 as the highest receipt it must be
        // 8. A lower value would issue a number twice, a higher one would mean a number was used
        // up without a payment.
        EXPECT_EQ(current, QString::number(highest + 1));

        // Every stored mark is the last one queued for its student and date.
        QHash<QString, QString> lastQueued;
        for (const QJsonObject& m : db.select("SELECT entity_id, payload FROM offline_mutations WHERE action "
                                              "= 'MARK_ATTENDANCE' ORDER BY id")) {
            const QJsonObject payload = screens::testing::payloadOf(m);
            // Rows come in the order they were queued and a later one overwrites an earlier one
            // with the same key. If s1 is marked absent and then present on one day, "present"
            // remains.
            lastQueued[m.value("entity_id").toString() + '|' + payload.value("date").toString()] =
                payload.value("statut").toString();
        }
        const QList<QJsonObject> marks = db.select("SELECT student_id, date, status FROM attendances");
        EXPECT_FALSE(marks.isEmpty());
        // Equal sizes mean one stored row per student and date, with none missing. The loop below
        // then compares the statuses.
        EXPECT_EQ(marks.size(), lastQueued.size());
        for (const QJsonObject& a : marks)
            EXPECT_EQ(lastQueued.value(a.value("student_id").toString() + '|' + a.value("date").toString()),
                      a.value("status").toString());
    }
}

} // namespace
