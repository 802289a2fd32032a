// Records payments and marks through the cash desk's, the student records'
// and the roll call's own write paths as fast as it can, until it is killed; with "services" after
// the seed, canteen and bus taps and book loans through the pupil-service
// store. The crash tests kill it at random moments and check what the
// database kept.
#include "host/database/SqliteBridge.h"
#include "ui/runtime/testing/FakeNetworkFlag.h"
#include "ui/screens/finance/FinanceStore.h"
#include "ui/screens/school/AttendanceStore.h"
#include "ui/screens/services/ServicesStore.h"
#include "ui/screens/students/StudentsStore.h"
#include "ui/store/DbService.h"
#include "ui/sync/SyncEngine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <cstdio>

using namespace brevaro;

namespace {

// Takes meals, rides and loans in turn by i % 3, so each kind has been recorded once when i
// reaches 2 and "ready" is printed. The loop is long enough to outlast the caller's patience; the
// return is reached only if nobody kills the process.
int recordServices(sync::SyncEngine& engine, QRandomGenerator& random) {
    namespace services = screens::services;
    const QStringList students{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")};
    const QString day = QStringLiteral("2025-09-15");
    for (int i = 0; i < 1000000; ++i) {
        const QString student = students.at(random.bounded(int(students.size())));
        if (i % 3 == 0)
            services::recordMeal(engine, {student, day, QStringLiteral("Riz"), random.bounded(2) == 0});
        else if (i % 3 == 1)
            services::recordRide(engine, {student, services::busLines().first(), QStringLiteral("Arrêt Principal"),
                                          QStringLiteral("matin"), day, random.bounded(2) == 0});
        else
            services::recordLoan(engine, {student, QStringLiteral("Livre %1").arg(i), services::kGeneralShelfCode, day,
                                          QStringLiteral("2025-09-29")});
        if (i == 2) {
            std::fputs("ready\n", stdout);
            // Standard output is normally buffered in full when it goes to a pipe. Without the
            // flush the word could stay in this process while the parent waits for it until its
            // timeout.
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <config-dir> <seed>\n", argv[0]);
        return 2;
    }
    // Opens the database in the given directory with the initial migration. The helper adds no
    // students, classes or receipt numbers itself, so the caller has to seed them before starting
    // it.
    host::SqliteBridge bridge(QString::fromLocal8Bit(argv[1]),
                              {{store::DbService::address, {store::initialMigration()}}});
    store::DbService db(&bridge);
    db.init();
    // The engine starts offline and gets null for two of its parts, so the changes recorded here
    // are queued for the parent to examine and not delivered.
    runtime::testing::FakeNetworkFlag network(false);
    sync::SyncEngine engine(&db, nullptr, nullptr, &network);
    // The seed makes the choice of students, amounts and statuses repeatable. Text that is not a
    // number becomes seed 0, because toUInt() returns 0 on failure.
    QRandomGenerator random(quint32(QByteArray(argv[2]).toUInt()));
    if (argc > 3 && QByteArray(argv[3]) == "services")
        return recordServices(engine, random);

    const QStringList students{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3"),
                               QStringLiteral("s4")};
    const QStringList statuses{QStringLiteral("present"), QStringLiteral("absent"), QStringLiteral("retard"),
                               QStringLiteral("excuse")};
    const QStringList methods{QStringLiteral("ESPECES"), QStringLiteral("MOBILE_MONEY"),
                              QStringLiteral("CHEQUE")};
    for (int i = 0; i < 1000000; ++i) {
        const QString student = students.at(random.bounded(int(students.size())));
        // Four steps make a round: i = 0 is a cash desk payment, 1 a mark, 2 a student records
        // receipt and 3 a mark. This test has to come before i % 2 == 0, which would otherwise
        // take the receipts as well.
        if (i % 4 == 2) {
            // A receipt of the same book taken on the student records screen.
            screens::students::StudentsStore(db).takeOfflinePayment(engine, student,
                                                                    qint64(random.bounded(1, 5000)));
        } else if (i % 2 == 0) {
            screens::finance::FinanceStore(db).recordPayment(
                engine, {student, qint64(random.bounded(1, 5000)), methods.at(random.bounded(int(methods.size())))},
                QDateTime::currentDateTimeUtc());
        } else {
            // bounded(1, 4) excludes 4, so the dates are 2025-09-01 to 2025-09-03. Four students
            // on three days make only twelve pairs, so marks are soon recorded again for the same
            // student and day.
            const QString date =
                QStringLiteral("2025-09-%1").arg(random.bounded(1, 4), 2, 10, QLatin1Char('0'));
            screens::school::AttendanceStore(db).record(
                engine, {student, QStringLiteral("c1"), date, statuses.at(random.bounded(4))});
        }
        // At i = 3 each of the three write paths has run at least once, so the parent finds
        // payments of both kinds and a mark however soon it kills the process.
        if (i == 3) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
    }
    return 0;
}
