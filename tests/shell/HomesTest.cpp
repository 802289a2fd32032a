/*
 * Opens the frame on "/" with the network off and a chosen user role, then checks which staff home
 * comes up, which cards it offers and how its counters behave. Each test builds a HomeFixture,
 * which chains a temporary SQLite database, a counting wrapper, the store service and a test
 * context with hand-driven timers. The user and the first rows go in before frame() is called,
 * because the home is chosen and reads its counters as the frame appears. After that, time moves
 * through timers.advance(), and the number of COUNT(*) reads tells whether a poll took place.
 */
#include "host/database/SqliteBridge.h"
#include "tests/support/FrameDoubles.h"
#include "tests/support/QtPrinters.h"
#include "ui/app/ProductScreens.h"
#include "ui/kit/Card.h"
#include "ui/kit/PageHeader.h"
#include "ui/runtime/testing/TestContext.h"
#include "ui/screens/homes/StaffHome.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/frame/Frame.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/store/DbService.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::shell;
using brevaro::support::noMenu;

namespace {

// The real SQLite bridge, counting the reads the screens make and failing them on demand.
class CountingDatabase : public host::LocalDatabase {
public:
    explicit CountingDatabase(host::LocalDatabase& inner)
        : m_inner(inner) {}
    // Goes up only for reads containing COUNT(*), so anything else the frame reads from this
    // database leaves the figure alone.
    std::atomic<int> counts{0};
    bool failReads = false;

    QString load(const QString& a) override { return m_inner.load(a); }
    host::ExecuteResult execute(const QString& db, const QString& sql, const QJsonArray& v) override {
        return m_inner.execute(db, sql, v);
    }
    host::RowSet read(const QString& db, const QString& sql, const QJsonArray& v) override {
        // The match is on the exact text and its case: a counter query written count(*) or
        // COUNT(id) would be neither counted nor failed.
        if (sql.contains(QLatin1String("COUNT(*)"))) {
            // Counted before the throw, so a read made to fail still adds one.
            ++counts;
            if (failReads)
                throw host::HostError(QStringLiteral("database is locked"));
        }
        return m_inner.read(db, sql, v);
    }
    QList<host::ExecuteResult> executeBatch(const QString& db, const QList<host::SqlStatement>& s) override {
        return m_inner.executeBatch(db, s);
    }
    bool close(const std::optional<QString>& db) override { return m_inner.close(db); }

private:
    // Not owned: the wrapped database has to outlive this object.
    host::LocalDatabase& m_inner;
};

// A Qt message handler is a plain function pointer and cannot carry state, hence a variable at
// file level. It keeps its content from one test to the next, so it is cleared before each use.
QStringList warnings;
// Passes nothing on to the previous handler: while this one is installed, messages other than the
// homes' own warnings are dropped.
void collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg && text.startsWith(QLatin1String("Accueil")))
        warnings.append(text);
}

// Members are built in the order written, and several need one above them: sqlite takes the path
// of dir, counting wraps sqlite, db points to counting, ctx and auth come from t. Destruction runs
// backwards, so the directory goes after the database that lives in it.
struct HomeFixture {
    QTemporaryDir dir;
    host::SqliteBridge sqlite{dir.path(), {{store::DbService::address, {store::initialMigration()}}}};
    CountingDatabase counting{sqlite};
    store::DbService db{&counting};
    runtime::testing::TestContext t;
    shell::AppContext ctx = t.context();
    AuthSession auth{t.storage};
    ScreenRegistry registry;

    HomeFixture() {
        app::registerProductScreens(registry);
        db.init();
        ctx.db = &db;
        ctx.auth = &auth;
        t.network.setOnline(false); // the staff homes are the offline "/"
        db.execute(QStringLiteral("INSERT INTO students (id, first_name, last_name) VALUES ($1, $2, $3)"),
                   {"s1", "Aminata", "Ba"});
        db.execute(QStringLiteral("INSERT INTO students (id, first_name, last_name) VALUES ($1, $2, $3)"),
                   {"s2", "Moussa", "Fall"});
    }
    // Call it before frame(), since the role stored here decides which home comes up.
    void setUser(const QJsonObject& user) {
        t.storage.write(keys::user, QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
    }
    // The row id is the student followed by the date, such as s22020-01-01, so a second row for
    // the same student and day would repeat an id.
    void absent(const QString& student, const QString& date,
                const QString& status = QStringLiteral("absent")) {
        db.execute(
            QStringLiteral("INSERT INTO attendances (id, student_id, date, status) VALUES ($1, $2, $3, $4)"),
            {student + date, student, date, status});
    }
    void queued(const QString& id, const QString& status = QStringLiteral("PENDING")) {
        db.execute(
            QStringLiteral("INSERT INTO offline_mutations (client_mutation_id, entity_type, action, payload, "
                           "status) VALUES ($1, 'attendance', 'MARK_ATTENDANCE', '{}', $2)"),
            {id, status});
    }
    // The services are taken from ctx, so its db and auth must be set by then. The frame goes on
    // using the fixture's objects: declare it after the fixture so that it is destroyed first.
    std::unique_ptr<Frame> frame() {
        FrameServices s = frameServicesFor(ctx);
        s.loadNavigation = noMenu;
        auto f = std::make_unique<Frame>(ctx, QString(), s, &registry, QStringLiteral("/"));
        f->resize(1100, 760);
        f->show();
        return f;
    }
};

// Titles come out in the order findChildren gives the buttons, so comparing the lists checks the
// order of the cards as well as their names.
QStringList cardTitles(QWidget* home) {
    QStringList out;
    for (QPushButton* b : home->findChildren<QPushButton*>(QStringLiteral("homeCard")))
        out << b->accessibleName();
    return out;
}

// A missing tile gives "?", which no expected value equals, so it fails the comparison instead of
// passing for an empty counter.
QString counter(QWidget* home, const QString& label) {
    for (kit::StatTile* tile : home->findChildren<kit::StatTile*>())
        if (tile->label() == label)
            return tile->value();
    return QStringLiteral("?");
}

TEST(StaffHomes, KindsAndTheirCards) {
    struct Case {
        QJsonObject user;
        const char* objectName;
        const char* title;
        QStringList cards;
    };
    const QStringList teacherCards{"Grille de notes", "Emploi du temps", "Cahier de textes",
                                   "Diagnostic sync"};
    const QList<Case> cases = {
        {QJsonObject{{"role", "enseignant"},
                     {"profiles", QJsonObject{{"enseignant", QJsonObject{{"id", 31}}}}}},
         "teacherHome", "Accueil enseignant", QStringList{"Appel par créneau"} + teacherCards},
        // An enseignant without a profile id, and the school-life role, get no slot roll call.
        {QJsonObject{{"role", "enseignant"}}, "teacherHome", "Accueil enseignant", teacherCards},
        {QJsonObject{{"role", "educateur"}}, "teacherHome", "Accueil enseignant", teacherCards},
        {QJsonObject{{"role", "secretaire"}}, "schoolLifeHome", "Accueil vie scolaire",
         QStringList{"Appel journalier", "Justifier une absence", "Sorties anticipées", "Infirmerie",
                     "Diagnostic sync"}},
    };
    // A new fixture for each case: the stored user and the database start afresh.
    for (const Case& c : cases) {
        HomeFixture fx;
        fx.setUser(c.user);
        auto frame = fx.frame();
        QWidget* home = frame->currentScreen();
        ASSERT_EQ(home->objectName(), QString::fromUtf8(c.objectName));
        EXPECT_EQ(home->findChild<kit::PageHeader*>()->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(cardTitles(home), c.cards);
    }

    HomeFixture fx;
    fx.setUser(QJsonObject{{"role", "secretaire"}});
    auto frame = fx.frame();
    QPushButton* infirmerie = nullptr;
    for (QPushButton* b : frame->currentScreen()->findChildren<QPushButton*>(QStringLiteral("homeCard")))
        if (b->accessibleName() == QLatin1String("Infirmerie"))
            infirmerie = b;
    ASSERT_NE(infirmerie, nullptr);
    infirmerie->click();
    EXPECT_EQ(frame->router().currentPath(), QStringLiteral("/infirmerie"));
}

TEST(StaffHomes, CountersArePolledEvery8sOnlyWhileShown) {
    HomeFixture fx;
    fx.setUser(QJsonObject{{"role", "educateur"}});
    const QString today = fx.t.clock.today();
    // Of these three rows only the first counts: s2 is present today, and its absence is on
    // another day. The tile must therefore read 1.
    fx.absent(QStringLiteral("s1"), today);
    fx.absent(QStringLiteral("s2"), today, QStringLiteral("present"));
    fx.absent(QStringLiteral("s2"), QStringLiteral("2020-01-01"));
    fx.queued(QStringLiteral("m1"));
    fx.queued(QStringLiteral("m2"), QStringLiteral("SYNCED"));

    auto frame = fx.frame();
    QWidget* home = frame->currentScreen();
    EXPECT_EQ(counter(home, QStringLiteral("Absences du jour")), QStringLiteral("1"));
    EXPECT_EQ(counter(home, QStringLiteral("Sync en attente")), QStringLiteral("1"));
    EXPECT_EQ(counter(home, QStringLiteral("Réseau")), QStringLiteral("Hors-ligne"));
    const int first = fx.counting.counts;
    EXPECT_EQ(first, 2); // both counts, once, on appearing

    // The date condition leaves the 2020 row as it was. Today now has s1 and s2 absent, and m1 and
    // m3 wait in the queue, so both tiles must go from 1 to 2.
    fx.db.execute(
        QStringLiteral("UPDATE attendances SET status = 'absent' WHERE student_id = 's2' AND date = $1"),
        {today});
    fx.queued(QStringLiteral("m3"));
    // 7999 ms is one short of the period and must read nothing; the next millisecond triggers one
    // poll, which makes two reads and takes the total from 2 to 4.
    fx.t.timers.advance(7999);
    EXPECT_EQ(fx.counting.counts, first);
    fx.t.timers.advance(1);
    EXPECT_EQ(fx.counting.counts, first + 2);
    EXPECT_EQ(counter(home, QStringLiteral("Absences du jour")), QStringLiteral("2"));
    EXPECT_EQ(counter(home, QStringLiteral("Sync en attente")), QStringLiteral("2"));
    kit::StatTile* pending = nullptr;
    for (kit::StatTile* tile : home->findChildren<kit::StatTile*>())
        if (tile->label() == QLatin1String("Sync en attente"))
            pending = tile;
    EXPECT_EQ(pending->tone(), kit::Tone::Gold);

    // A failed read logs and keeps the previous values.
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    fx.counting.failReads = true;
    // Exactly one more period, so one failing poll runs while the handler is installed.
    fx.t.timers.advance(8000);
    qInstallMessageHandler(previous);
    fx.counting.failReads = false;
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("Accueil enseignant: database is locked")))
        << warnings.first().toStdString();
    EXPECT_EQ(counter(home, QStringLiteral("Sync en attente")), QStringLiteral("2"));

    // Leaving the home stops the polling for good.
    frame->router().navigate(QStringLiteral("/profil"));
    // Taken after leaving, so a read made during the navigation itself does not matter. The 80000
    // ms that follow would hold ten polls.
    const int left = fx.counting.counts;
    fx.t.timers.advance(80000);
    EXPECT_EQ(fx.counting.counts, left);
    EXPECT_EQ(fx.t.timers.pendingCount(), 0);
}

TEST(StaffHomes, SchoolLifeHomeLogsItsOwnTag) {
    HomeFixture fx;
    fx.setUser(QJsonObject{{"role", "secretaire"}});
    // Set before the frame exists, so the very first read fails. There is no earlier value to
    // keep, and the tile must show 0.
    fx.counting.failReads = true;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    auto frame = fx.frame();
    qInstallMessageHandler(previous);
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("Accueil vie scolaire: database is locked")))
        << warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(counter(frame->currentScreen(), QStringLiteral("Absences du jour")), QStringLiteral("0"));
}

} // namespace
