/*
 * Checks that a record and its outbox row survive a sudden kill together or not at all. The test
 * fills a temporary database with a class and three students, then five times lets a helper
 * process write to it until it is killed, reopens the database and compares record ids with outbox
 * ids. The same directory serves all rounds, so each helper starts from what the previous kill
 * left behind.
 */
#include "host/database/SqliteBridge.h"
#include "tests/screens/CrashRun.h"
#include "tests/screens/ScreenFixture.h"
#include "ui/store/DbService.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brevaro;

namespace {

// Kills the helper while it taps and lends with SIGKILL at random moments; after
// every restart each canteen, bus and loan row has its outbox row and each
// outbox row its record.
TEST(CrashSafety, EveryTapAndLoanKeepsItsChangeAfterSigkill) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // Lives in its own block so that the database is closed before the helper opens it.
        host::SqliteBridge bridge(dir.path(), {{store::DbService::address, {store::initialMigration()}}});
        store::DbService db(&bridge);
        db.init();
        db.execute("INSERT INTO classes (id, name, school_year) VALUES ('c1', '6e A', '2025-2026')");
        // The ids are the ones the helper draws from. $1 appears twice, so the last name equals
        // the id.
        for (const char* id : {"s1", "s2", "s3"})
            db.execute(
                "INSERT INTO students (id, first_name, last_name, class_id) VALUES ($1, 'Prénom', $1, 'c1')",
                {QString::fromLatin1(id)});
    }

    const quint32 seed = QRandomGenerator::global()->generate();
    // A new seed for each run varies the moments of the kills; the trace prints it with a failure
    // so the run can be repeated.
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    qint64 lastCount = 0;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        screens::testing::killWhileRecording(dir.path(), random, {QStringLiteral("services")});
        // A fatal failure inside a called function leaves only that function, so the test has to
        // stop itself here.
        if (HasFatalFailure())
            return;

        // Opening the database again after the kill is the restart under test. This bridge ends
        // with the round, before the next helper starts.
        host::SqliteBridge bridge(dir.path(), {{store::DbService::address, {store::initialMigration()}}});
        store::DbService db(&bridge);
        db.init();
        qint64 count = 0;
        for (const auto& [type, table] : {std::pair{"cantine_pointage", "offline_cantine_pointages"},
                                          std::pair{"transport_pointage", "offline_transport_pointages"},
                                          std::pair{"book_loan", "offline_book_loans"}}) {
            SCOPED_TRACE(type);
            // Sets compare in both directions at once: a record without a change and a change
            // without a record both make them differ. Several changes to one record count once.
            QSet<QString> rows, changes;
            for (const QJsonObject& r :
                 db.select(QStringLiteral("SELECT id FROM %1").arg(QLatin1String(table))))
                rows.insert(r.value("id").toString());
            for (const QJsonObject& m :
                 db.select("SELECT entity_id FROM offline_mutations WHERE entity_type = $1",
                           {QString::fromLatin1(type)}))
                changes.insert(m.value("entity_id").toString());
            EXPECT_EQ(rows, changes);
            // Two empty sets would also be equal, so each table must hold something.
            EXPECT_FALSE(rows.isEmpty());
            count += rows.size();
        }
        // The total has to grow in each round, which shows that the helper could still write to a
        // database left by a kill.
        EXPECT_GT(count, lastCount);
        lastCount = count;
    }
}

} // namespace
