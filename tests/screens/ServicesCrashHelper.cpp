// Taps canteen and bus cards and lends books through the pupil-service
// store, as fast as it can, until it is killed. The crash test kills it at
// random moments and checks that every record kept its change.
#include "host/database/SqliteBridge.h"
#include "ui/runtime/testing/FakeNetworkFlag.h"
#include "ui/screens/services/ServicesStore.h"
#include "ui/store/DbService.h"
#include "ui/sync/SyncEngine.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <cstdio>

using namespace brevaro;
using namespace brevaro::screens::services;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Both arguments are required; exit code 2 marks a wrong call.
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <config-dir> <seed>\n", argv[0]);
        return 2;
    }
    host::SqliteBridge bridge(QString::fromLocal8Bit(argv[1]),
                              {{store::DbService::address, {store::initialMigration()}}});
    store::DbService db(&bridge);
    db.init();
    // Offline from start to end, so the changes pile up in the outbox and none is sent. The engine
    // gets null for the parts this run does without.
    runtime::testing::FakeNetworkFlag network(false);
    sync::SyncEngine engine(&db, nullptr, nullptr, &network);
    // The same seed repeats the same choices of student and status. Text that is not a number
    // gives seed 0.
    QRandomGenerator random(quint32(QByteArray(argv[2]).toUInt()));

    const QStringList students{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")};
    // The kind of record follows i in turn: 0 is a meal, 1 a ride, 2 a loan, 3 a meal again. The
    // bound only ends a run that nobody kills.
    for (int i = 0; i < 1000000; ++i) {
        const QString student = students.at(random.bounded(int(students.size())));
        switch (i % 3) {
        case 0:
            recordMeal(engine, {student, QStringLiteral("2025-09-15"), QStringLiteral("Riz"), random.bounded(2) == 0});
            break;
        case 1:
            recordRide(engine, {student, busLines().first(), QStringLiteral("Arrêt Principal"), QStringLiteral("matin"),
                                QStringLiteral("2025-09-15"), random.bounded(2) == 0});
            break;
        default:
            // The title contains i, so no two loans of a run are alike.
            recordLoan(engine, {student, QStringLiteral("Livre %1").arg(i), kGeneralShelfCode,
                                QStringLiteral("2025-09-15"), QStringLiteral("2025-09-29")});
        }
        // By i == 2 each of the three kinds has been recorded once. The flush is needed because
        // output to a pipe is buffered and the waiting process would not see the line.
        if (i == 2) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
    }
    return 0;
}
