// Records payments and marks through the cash desk's and the roll call's own
// write paths as fast as it can, until it is killed. The crash test kills it
// at random moments and checks what the database kept.
#include "host/database/SqliteBridge.h"
#include "ui/runtime/testing/FakeNetworkFlag.h"
#include "ui/screens/finance/FinanceStore.h"
#include "ui/screens/school/AttendanceStore.h"
#include "ui/store/DbService.h"
#include "ui/sync/SyncEngine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <cstdio>

using namespace brevaro;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <config-dir> <seed>\n", argv[0]);
        return 2;
    }
    host::SqliteBridge bridge(QString::fromLocal8Bit(argv[1]),
                              {{store::DbService::address, {store::initialMigration()}}});
    store::DbService db(&bridge);
    db.init();
    runtime::testing::FakeNetworkFlag network(false);
    sync::SyncEngine engine(&db, nullptr, nullptr, &network);
    QRandomGenerator random(quint32(QByteArray(argv[2]).toUInt()));

    const QStringList students{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3"),
                               QStringLiteral("s4")};
    const QStringList statuses{QStringLiteral("present"), QStringLiteral("absent"), QStringLiteral("retard"),
                               QStringLiteral("excuse")};
    const QStringList methods{QStringLiteral("ESPECES"), QStringLiteral("MOBILE_MONEY"),
                              QStringLiteral("CHEQUE")};
    for (int i = 0; i < 1000000; ++i) {
        const QString student = students.at(random.bounded(int(students.size())));
        if (i % 2 == 0) {
            screens::finance::FinanceStore(db).recordPayment(
                engine, {student, qint64(random.bounded(1, 5000)), methods.at(random.bounded(int(methods.size())))},
                QDateTime::currentDateTimeUtc());
        } else {
            const QString date =
                QStringLiteral("2025-09-%1").arg(random.bounded(1, 4), 2, 10, QLatin1Char('0'));
            screens::school::AttendanceStore(db).record(
                engine, {student, QStringLiteral("c1"), date, statuses.at(random.bounded(4))});
        }
        if (i == 1) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
    }
    return 0;
}
