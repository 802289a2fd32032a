// The real executable on first and later starts, and with a damaged database.
#include "e2e/AppProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sqlite3.h>

using brevaro::e2e::AppProcess;

namespace {

// The names are compared as sets, so an extra table fails the test just as a missing one does: a
// migration that adds or drops a table has to change this list too. SQLite's own sqlite_ tables
// are absent because tablesOf filters them out.
const QStringList expectedTables = {"_schema_migrations",
                                    "attendances",
                                    "classes",
                                    "comptable_dashboard_snapshot",
                                    "depenses_list_snapshot",
                                    "employee_attendances",
                                    "employees",
                                    "grades",
                                    "navigation_snapshot",
                                    "offline_absence_justifications",
                                    "offline_annonces",
                                    "offline_billets_reprise",
                                    "offline_book_loans",
                                    "offline_cahier_texte",
                                    "offline_cantine_pointages",
                                    "offline_cash_closures",
                                    "offline_cash_movements",
                                    "offline_class_seating",
                                    "offline_conges",
                                    "offline_conseils_classe",
                                    "offline_delegations",
                                    "offline_demandes_raf",
                                    "offline_exam_results",
                                    "offline_infirmerie_visites",
                                    "offline_internat_pointages",
                                    "offline_mutations",
                                    "offline_payment_promises",
                                    "offline_payments",
                                    "offline_regularisations_trop_percu",
                                    "offline_signalements",
                                    "offline_sorties_anticipees",
                                    "offline_suppleances",
                                    "offline_supply_distributions",
                                    "offline_transport_pointages",
                                    "offline_wave_deposits",
                                    "payment_deadlines",
                                    "pedagogie_snapshot",
                                    "pilotage_snapshot",
                                    "preinscription_drafts",
                                    "preinscription_niveaux",
                                    "receipt_books",
                                    "schedule_creneaux",
                                    "schedule_enseignants",
                                    "schedule_matieres",
                                    "schedule_plages",
                                    "schedule_salles",
                                    "schedules",
                                    "school_events",
                                    "school_supplies",
                                    "strategie_snapshot",
                                    "student_balances",
                                    "students",
                                    "sync_metadata"};

// Reads the names through a read-only connection of its own, so looking at a missing file does not
// create it. A failure to open or query ends in an empty or shorter set rather than an error,
// which lets waitForTables simply ask again.
QSet<QString> tablesOf(const QString& path) {
    QSet<QString> tables;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        // A failed prepare, for instance on a file that is not a database, leaves stmt null; the
        // loop below is then skipped and the set stays empty.
        sqlite3_prepare_v2(db,
                           "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'",
                           -1, &stmt, nullptr);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            tables.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
        // The statement has to go first: sqlite3_close refuses to close a connection that still
        // has one. Finalizing a null statement does nothing.
        sqlite3_finalize(stmt);
    }
    // Runs after a failed open as well, since sqlite3_open_v2 normally hands back a handle even
    // then and it must be released.
    sqlite3_close(db);
    return tables;
}

// The schema upgrade runs after the first frame; wait until its last tables exist.
bool waitForTables(const QString& path, int timeoutMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // One table stands for the whole upgrade. If a later migration creates tables after it,
        // this name has to move along, or callers would compare the tables too early.
        if (QFile::exists(path) && tablesOf(path).contains(QStringLiteral("navigation_snapshot")))
            return true;
        QThread::msleep(100);
    }
    return false;
}

} // namespace

TEST(StartupEndToEnd, FirstStartCreatesTheDatabaseAndASecondStartKeepsIt) {
    QTemporaryDir home;
    const QString db = home.filePath(QStringLiteral("com.brevaro.desktop/offline.db"));
    ASSERT_FALSE(QFile::exists(db));
    {
        // This object lives only inside the block, so the tables are compared and the second start
        // is made after it has been destroyed.
        AppProcess app(home.path());
        app.start();
        ASSERT_TRUE(app.waitForOutput(QStringLiteral("first frame painted"))) << app.output().toStdString();
        // The frame is painted before the schema upgrade, so leaving the block on the frame alone
        // could end the program with its tables half made.
        ASSERT_TRUE(waitForTables(db)) << app.output().toStdString();
        EXPECT_TRUE(app.isRunning());
    }
    QSet<QString> expected(expectedTables.begin(), expectedTables.end());
    EXPECT_EQ(tablesOf(db), expected);

    AppProcess again(home.path());
    again.start();
    ASSERT_TRUE(again.waitForOutput(QStringLiteral("first frame painted"))) << again.output().toStdString();
    // On a second start the tables exist from the beginning, so there is nothing to poll for. The
    // pause gives the load time to fail; without it the check for the error text could pass before
    // the database was opened.
    QThread::msleep(500);
    EXPECT_TRUE(again.isRunning());
    EXPECT_FALSE(again.output().contains(QStringLiteral("Impossible d'initialiser SQLite")));
    EXPECT_EQ(tablesOf(db), expected);
}

TEST(StartupEndToEnd, ADamagedDatabaseIsReportedAndLeftAsItWas) {
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("com.brevaro.desktop")));
    const QString db = home.filePath(QStringLiteral("com.brevaro.desktop/offline.db"));
    // Left uninitialized because the loop overwrites each byte. A SQLite file begins with a fixed
    // 16-byte header, which random bytes match with a chance of 1 in 2^128.
    QByteArray junk(8192, Qt::Uninitialized);
    for (auto& byte : junk)
        byte = char(QRandomGenerator::global()->bounded(256));
    {
        // Leaving the block closes the file, which flushes the junk to disk before the program
        // starts.
        QFile file(db);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(junk);
    }

    AppProcess app(home.path());
    app.start();
    ASSERT_TRUE(app.waitForOutput(QStringLiteral("Impossible d'initialiser SQLite :")))
        << app.output().toStdString();
    ASSERT_TRUE(app.waitForOutput(QStringLiteral("first frame painted"))) << app.output().toStdString();
    QThread::msleep(300);
    EXPECT_TRUE(app.isRunning());
    // Stopped before the file is read back, so that a write made on the way out would be caught
    // too.
    app.stop();

    QFile file(db);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), junk);
}

// The executable paints its waiting screen on Qt alone; without the module
// that holds the application it must say so and stop, not hang on that screen.
TEST(StartupEndToEnd, AProgramWithoutItsApplicationModuleStopsWithStatus101) {
    QTemporaryDir home;
    const QString program = home.filePath(QStringLiteral("bin/brevaro-desktop"));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("bin"))));
    // Only the executable is copied: the new bin directory holds no libbrevaro_app.so beside it.
    ASSERT_TRUE(QFile::copy(brevaro::e2e::buildPath(QStringLiteral("host/brevaro-desktop")), program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner));

    AppProcess app(home.path());
    app.start(program);
    EXPECT_EQ(app.waitForExit(), 101) << app.output().toStdString();
    // The frame line is required although the start fails, because painting comes before the
    // module is needed.
    EXPECT_TRUE(app.output().contains(QStringLiteral("first frame painted"))) << app.output().toStdString();
    EXPECT_TRUE(
        app.output().contains(QStringLiteral("brevaro-desktop: cannot build the application context: ")))
        << app.output().toStdString();
    EXPECT_TRUE(app.output().contains(QStringLiteral("libbrevaro_app.so"))) << app.output().toStdString();
    // A start that never reached the application must not leave a database behind.
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("com.brevaro.desktop/offline.db"))));
}
