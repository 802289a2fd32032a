/*
 * Runs SqliteBridge against real files in a temporary directory: loading and migrating, binding
 * values, reading rows, batches, errors, locks and threads. BridgeTest supplies the directory and
 * builds bridges with the application's migration, another one or none; LoadedBridgeTest adds a
 * bridge that is already loaded and a scratch table. An address must be loaded before it is used,
 * and failures arrive as HostError, whose message errorOf turns into a string to compare. Only the
 * file outlives a bridge, so a restart is played by building a second bridge on the same
 * directory.
 */
#include "host/database/SqliteBridge.h"

#include "store/ExpectedSchema.h"
#include "ui/store/DbService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <limits>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

using brevaro::host::HostError;
using brevaro::host::Migration;
using brevaro::host::SqliteBridge;
using brevaro::host::SqlStatement;

namespace {

// The part after the colon is a file name inside the configuration directory, so this address and
// dbFile() have to name the same file.
const QString kAddress = QStringLiteral("sqlite:offline.db");

// Turns the outcome of a call into text. A call that succeeds gives a marker that matches no
// expected message, so a missing error fails the comparison instead of slipping through.
// Exceptions other than HostError are not caught and fail the test themselves.
template <typename F> QString errorOf(F&& call) {
    try {
        call();
    } catch (const HostError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Rows as JSON objects, the form most of these checks read them in.
QList<QJsonObject> rowsOf(brevaro::host::LocalDatabase& db, const QString& sql, const QJsonArray& values) {
    return db.read(kAddress, sql, values).objects();
}

// QJsonDocument takes only an array or an object at its top, hence the array around the value. The
// text keeps kinds apart, as 5 gives [5] and the string gives ["5"], while 5 and 5.0 both give
// [5].
QString json(const QJsonValue& value) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

// GoogleTest builds a new fixture object for each test, so each one starts with an empty directory
// of its own and can't see another's database.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    // Nested below a directory that does not exist yet, as on a new machine.
    QString configDir() const { return tmp.filePath(QStringLiteral("home/.config/com.brevaro.desktop")); }
    // Where kAddress ends up on disk, for checks that go round the bridge: file rights, the log
    // beside it, or bytes written by hand.
    QString dbFile() const { return QDir(configDir()).filePath(QStringLiteral("offline.db")); }

    // With an empty list the address gets no entry at all. Loading then opens the file without
    // even creating _schema_migrations, which is why MigrationErrorTest can create that table
    // itself.
    std::unique_ptr<SqliteBridge> bridgeWith(QList<Migration> migrations,
                                             SqliteBridge::Options options = SqliteBridge::Options{}) const {
        QHash<QString, QList<Migration>> pending;
        if (!migrations.isEmpty())
            pending.insert(kAddress, migrations);
        return std::make_unique<SqliteBridge>(configDir(), pending, options);
    }
    // Each call gives a bridge that still has the migration pending, just as a newly started
    // program does. The test has to call load itself.
    std::unique_ptr<SqliteBridge> appBridge() const {
        return bridgeWith({brevaro::store::initialMigration()});
    }
    // Opens the file with no migration at all, to prepare a given state.
    std::unique_ptr<SqliteBridge> rawBridge() const {
        // Unlike the two builders above, this one returns a bridge that is already loaded.
        auto bridge = bridgeWith({});
        bridge->load(kAddress);
        return bridge;
    }

    // Needs a loaded bridge, as it reads through it. SQLite's default order is by bytes, which for
    // these ASCII names agrees with QStringList::sort, so a sorted list can be compared directly.
    static QStringList tables(SqliteBridge& bridge) {
        QStringList names;
        for (const auto& row :
             rowsOf(bridge, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT "
                           "LIKE 'sqlite_%' ORDER BY name",
                           {}))
            names << row.value("name").toString();
        return names;
    }

    // Deletes the directory with its contents when destroyed. Members of a derived fixture are
    // destroyed earlier, so its bridge is gone before the directory it works in.
    QTemporaryDir tmp;
};

TEST_F(BridgeTest, FirstStartCreatesDirectoryFileSchemaAndOneBookkeepingRow) {
    ASSERT_FALSE(QDir(configDir()).exists());
    auto bridge = appBridge();
    EXPECT_EQ(bridge->load(kAddress), kAddress);

    // The two side files exist only because the bridge still has a connection open in write-ahead
    // mode; SQLite removes them when the last one closes cleanly.
    EXPECT_TRUE(QFileInfo::exists(dbFile()));
    EXPECT_TRUE(QFileInfo::exists(dbFile() + "-wal"));
    EXPECT_TRUE(QFileInfo::exists(dbFile() + "-shm"));
    EXPECT_EQ(rowsOf(*bridge, "PRAGMA journal_mode", {}).value(0).value("journal_mode"), "wal");
    EXPECT_EQ(rowsOf(*bridge, "PRAGMA foreign_keys", {}).value(0).value("foreign_keys"), 1);
    EXPECT_EQ(rowsOf(*bridge, "PRAGMA busy_timeout", {}).value(0).value("timeout"), 5000);

    QStringList expected = brevaro::testing::migrationTables;
    // The bookkeeping table is made by the bridge and not by the migration, so it is added to the
    // expected names here.
    expected << "_schema_migrations";
    expected.sort();
    EXPECT_EQ(tables(*bridge), expected);
    // The pattern leaves out the sqlite_autoindex_ entries that SQLite makes by itself for primary
    // keys and unique columns.
    const auto indexes = rowsOf(*bridge, "SELECT name FROM sqlite_schema WHERE type = 'index' AND name "
                                        "LIKE 'idx_%'",
                                        {});
    ASSERT_EQ(indexes.size(), 1);
    EXPECT_EQ(indexes[0].value("name"), "idx_mutations_status");

    const auto rows = rowsOf(*bridge, "SELECT * FROM _schema_migrations", {});
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject row = rows[0];
    EXPECT_EQ(row.value("version"), 1);
    EXPECT_EQ(row.value("description"), "create_initial_tables");
    EXPECT_EQ(row.value("success"), 1);
    // The default of -1 makes a missing or non-numeric time fail the check; a plain toInteger
    // would give 0 and pass.
    EXPECT_GE(row.value("execution_time").toInteger(-1), 0);
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                    .match(row.value("installed_on").toString())
                    .hasMatch());
    // A blob comes back as an array of byte values. SHA-384 yields 384 / 8 = 48 bytes.
    const QJsonArray checksum = row.value("checksum").toArray();
    ASSERT_EQ(checksum.size(), 48);
    // The digest covers the UTF-8 bytes of the migration text. Its chars may be signed, so the
    // comparison below casts them: 0xFF would otherwise be -1 and never equal the 255 in the row.
    const QByteArray digest =
        QCryptographicHash::hash(brevaro::store::initialMigration().sql.toUtf8(), QCryptographicHash::Sha384);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(checksum[i].toInt(), static_cast<unsigned char>(digest[i])) << "byte " << i;
}

// The rights the file system shows for a path, as in `ls -l`.
unsigned modeOf(const QString& path) {
    // A failed stat gives 01000, a value that the 0777 mask can't produce, so a missing file never
    // passes for one with the expected rights.
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

// Pupils' data and balances: whatever the umask, only the user can read them,
// and what an older build or a copy left open is narrowed at the next load.
TEST_F(BridgeTest, DirectoryDatabaseAndItsLogAreTheUsersAlone) {
    // Under this umask a directory asked for with 0777 becomes 0755 and a file with 0666 becomes
    // 0644. Finding 0700 and 0600 therefore shows that the bridge narrows them itself. The umask
    // belongs to the whole process, so the old one is put back at the end.
    const ::mode_t umaskBefore = ::umask(022);
    {
        auto bridge = appBridge();
        bridge->load(kAddress);
        bridge->execute(kAddress, "INSERT INTO classes (id, name, school_year) VALUES ($1, $2, $3)",
                        {"c1", "6e A", "2025-2026"});
        EXPECT_EQ(modeOf(configDir()), 0700u);
        for (const char* suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(modeOf(dbFile() + suffix), 0600u) << suffix;
        // Left open by another hand while the program is not running…
        ASSERT_EQ(::chmod(QFile::encodeName(configDir()).constData(), 0755), 0);
        for (const char* suffix : {"", "-wal", "-shm"})
            ASSERT_EQ(::chmod(QFile::encodeName(dbFile() + suffix).constData(), 0664), 0) << suffix;
        // …with the log still there (a connection of this bridge keeps it).
        auto next = appBridge();
        // The first bridge is still open here, which keeps the -wal and -shm files in place for
        // this load to narrow.
        next->load(kAddress);
        EXPECT_EQ(modeOf(configDir()), 0700u);
        for (const char* suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(modeOf(dbFile() + suffix), 0600u) << suffix;
        // The row written by the first bridge is still readable, so changing the rights did not
        // cost the data in the log.
        EXPECT_EQ(rowsOf(*next, "SELECT count(*) AS n FROM classes", {}).value(0).value("n"), 1);
    }
    ::umask(umaskBefore);
}

TEST_F(BridgeTest, SecondStartKeepsTheBookkeepingRowAndReloadReplacesThePool) {
    QList<QJsonObject> before;
    {
        // The block destroys the first bridge before the second is built, as the end of a process
        // would.
        auto first = appBridge();
        first->load(kAddress);
        // The whole row is kept, with its installation time and duration, so a migration that ran
        // again and rewrote it would show as a difference.
        before = rowsOf(*first, "SELECT * FROM _schema_migrations", {});
        first->execute(kAddress, "INSERT INTO classes (id, name, school_year) VALUES ($1, $2, $3)",
                       {"c1", "6e A", "2025-2026"});
    }
    auto second = appBridge(); // a new process: the migration is pending again
    second->load(kAddress);
    EXPECT_EQ(rowsOf(*second, "SELECT * FROM _schema_migrations", {}), before);
    EXPECT_EQ(rowsOf(*second, "SELECT count(*) AS n FROM classes", {}).value(0).value("n"), 1);

    // Loading again within the process opens a fresh pool and does not migrate.
    second->execute(kAddress, "DELETE FROM _schema_migrations", {});
    EXPECT_EQ(second->load(kAddress), kAddress);
    EXPECT_TRUE(rowsOf(*second, "SELECT * FROM _schema_migrations", {}).isEmpty());
    EXPECT_EQ(rowsOf(*second, "SELECT count(*) AS n FROM classes", {}).value(0).value("n"), 1);
}

// One bad history to load against. The SQL leaves a single row in the bookkeeping table, the
// migration is what the bridge then tries to apply, and the error is the complete expected
// message.
struct MigrationErrorCase {
    const char* name;
    const char* bookkeeping; // SQL run on the file before the load
    Migration migration;
    const char* error;
};

class MigrationErrorTest : public BridgeTest, public ::testing::WithParamInterface<MigrationErrorCase> {};

TEST_P(MigrationErrorTest, FailsTheLoadAndLeavesTheSchemaUntouched) {
    const MigrationErrorCase& c = GetParam();
    {
        // A raw bridge creates no bookkeeping table, so it is made by hand. The default on
        // installed_on lets the inserts of the cases leave that column out.
        auto setup = rawBridge();
        setup->execute(
            kAddress,
            "CREATE TABLE _schema_migrations (version BIGINT PRIMARY KEY, description TEXT NOT NULL, "
            "installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, success BOOLEAN NOT NULL, "
            "checksum BLOB NOT NULL, execution_time BIGINT NOT NULL)",
            {});
        setup->execute(kAddress, c.bookkeeping, {});
    }
    auto bridge = bridgeWith({c.migration});
    EXPECT_EQ(errorOf([&] { bridge->load(kAddress); }), c.error);
    // A failed load must leave the address unregistered, so a later read gets the usual refusal
    // instead of a half-prepared database.
    EXPECT_EQ(errorOf([&] { rowsOf(*bridge, "SELECT 1", {}); }),
              "database sqlite:offline.db not loaded");
    // A failed load keeps its migrations: a retry checks them again.
    EXPECT_EQ(errorOf([&] { bridge->load(kAddress); }), c.error);

    // Looks at the file with no migrations pending, because a bridge that had them would fail on
    // the same bad row again.
    auto reopened = rawBridge();
    // The table "things" is missing, so the history is checked before any migration SQL runs.
    EXPECT_EQ(tables(*reopened), QStringList{"_schema_migrations"});
    EXPECT_EQ(
        rowsOf(*reopened, "SELECT count(*) AS n FROM _schema_migrations", {}).value(0).value("n"),
        1);
}

// Creates a table that nothing else in the file uses, so its absence shows that the migration did
// not run.
const Migration kSmall{1, "create_initial_tables",
                       "CREATE TABLE IF NOT EXISTS things (id TEXT PRIMARY KEY);"};

// In HalfApplied the stored checksum is wrong as well, so the expected message also shows that the
// success flag is looked at before the checksum. In Missing, version 2 is recorded while only
// version 1 is known: the load stops there instead of going on to apply version 1. Modified has
// the right version and a success flag of 1, but a two-byte checksum that cannot equal a 48-byte
// digest. The case name becomes part of the test name, so it may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Bookkeeping, MigrationErrorTest,
    ::testing::Values(
        MigrationErrorCase{"HalfApplied",
                           "INSERT INTO _schema_migrations (version, description, success, checksum, "
                           "execution_time) VALUES (1, 'create_initial_tables', 0, X'00', -1)",
                           kSmall,
                           "migration 1 is partially applied; repair the database, then remove its row from "
                           "_schema_migrations"},
        MigrationErrorCase{"Missing",
                           "INSERT INTO _schema_migrations (version, description, success, checksum, "
                           "execution_time) VALUES (2, 'later', 1, X'00', 10)",
                           kSmall,
                           "migration 2 was previously applied but is missing in the resolved migrations"},
        MigrationErrorCase{"Modified",
                           "INSERT INTO _schema_migrations (version, description, success, checksum, "
                           "execution_time) VALUES (1, 'create_initial_tables', 1, X'0102', 10)",
                           kSmall, "migration 1 was previously applied but has been modified"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeTest, ModifiedMigrationTextIsRefusedOnTheNextStart) {
    // The temporary bridge is destroyed at the end of this statement, so the next one opens a file
    // that nobody else holds.
    appBridge()->load(kAddress);
    Migration changed = brevaro::store::initialMigration();
    changed.sql += "\n"; // even white space counts
    auto bridge = bridgeWith({changed});
    EXPECT_EQ(errorOf([&] { bridge->load(kAddress); }),
              "migration 1 was previously applied but has been modified");
}

TEST_F(BridgeTest, FailingMigrationIsRolledBackWhole) {
    // The first statement is valid and the second is not, so "good" would remain if the statements
    // were committed one by one.
    const Migration broken{
        1, "create_initial_tables",
        "CREATE TABLE good (id TEXT PRIMARY KEY);\nCREATE TABLE bad (id TEXT PRIMARY KEY,;"};
    auto bridge = bridgeWith({broken});
    EXPECT_EQ(errorOf([&] { bridge->load(kAddress); }),
              "error returned from database: (code: 1) near \";\": syntax error");
    auto reopened = rawBridge();
    // The bookkeeping table survives because it is made outside the transaction that is rolled
    // back. It stays empty, so the next start finds version 1 not applied rather than partially
    // applied.
    EXPECT_EQ(tables(*reopened), QStringList{"_schema_migrations"});
    EXPECT_TRUE(rowsOf(*reopened, "SELECT * FROM _schema_migrations", {}).isEmpty());
}

TEST_F(BridgeTest, AddressesThatAreNotAPlainFileInTheDirectoryAreRefused) {
    auto bridge = appBridge();
    // The refused forms are another scheme, no scheme, no file name, a way out of the directory,
    // an absolute path, a database in memory and an upper-case prefix, since the prefix is matched
    // with its case.
    for (const QString address : {"postgres:offline.db", "offline.db", "sqlite:", "sqlite:../offline.db",
                                  "sqlite:/tmp/offline.db", "sqlite::memory:", "SQLITE:offline.db"}) {
        EXPECT_EQ(errorOf([&] { bridge->load(address); }), "invalid connection url: " + address);
    }
    // The address is checked before anything is created on disk.
    EXPECT_FALSE(QDir(configDir()).exists());
}

TEST_F(BridgeTest, CallsOnAnAddressNeverLoadedFailAndCreateNothing) {
    auto bridge = appBridge();
    const QString expected = "database sqlite:offline.db not loaded";
    EXPECT_EQ(errorOf([&] { bridge->execute(kAddress, "CREATE TABLE x (a)", {}); }), expected);
    EXPECT_EQ(errorOf([&] { rowsOf(*bridge, "SELECT 1", {}); }), expected);
    EXPECT_EQ(errorOf([&] { bridge->executeBatch(kAddress, {{"SELECT 1", {}}}); }), expected);
    EXPECT_EQ(errorOf([&] { bridge->close(kAddress); }), expected);
    // Looks at the topmost missing directory, so even a partly created path would be noticed.
    EXPECT_FALSE(QDir(tmp.filePath("home")).exists());
}

TEST_F(BridgeTest, CorruptFileFailsToLoadAndIsLeftAsItWas) {
    ASSERT_TRUE(QDir().mkpath(configDir()));
    QByteArray garbage(8192, '\0');
    // The fixed seed gives the same bytes on each run, so the SQLite code in the message below can
    // be relied on.
    QRandomGenerator generator(42);
    for (char& byte : garbage)
        byte = static_cast<char>(generator.bounded(256));
    {
        QFile file(dbFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    // Runs once with a migration and once with none (the null pointer). The same error in both
    // shows that opening the file already fails, before migrations matter. Code 26 is
    // SQLITE_NOTADB.
    for (auto* migrations : {&kSmall, static_cast<const Migration*>(nullptr)}) {
        auto bridge = migrations ? bridgeWith({*migrations}) : bridgeWith({});
        EXPECT_EQ(errorOf([&] { bridge->load(kAddress); }),
                  "error returned from database: (code: 26) file is not a database");
    }
    QFile file(dbFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage);
}

TEST_F(BridgeTest, EmptyFileIsSetUpAsANewDatabase) {
    ASSERT_TRUE(QDir().mkpath(configDir()));
    // Opening for writing and closing again leaves a file of zero bytes, which SQLite takes for a
    // database with nothing in it yet.
    QFile empty(dbFile());
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    auto bridge = appBridge();
    bridge->load(kAddress);
    EXPECT_EQ(rowsOf(*bridge, "PRAGMA journal_mode", {}).value(0).value("journal_mode"), "wal");
    EXPECT_EQ(
        rowsOf(*bridge, "SELECT count(*) AS n FROM _schema_migrations", {}).value(0).value("n"), 1);
}

TEST_F(BridgeTest, DirectoryThatCannotBeCreatedIsReported) {
    // configDir() lies below "home", so a plain file of that name stops the directories from being
    // created.
    QFile blocker(tmp.filePath("home"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where a folder is needed
    blocker.close();
    auto bridge = appBridge();
    EXPECT_EQ(errorOf([&] { bridge->load(kAddress); }),
              "unable to create the configuration directory " + configDir());
}

// Starts each test with the application's schema loaded, plus the table "kinds" whose columns
// differ in declared type. SQLite converts a stored value by that type, and BOOLEAN counts as
// numeric.
class LoadedBridgeTest : public BridgeTest {
protected:
    void SetUp() override {
        // The base version checks the temporary directory and is not called by itself once
        // overridden.
        BridgeTest::SetUp();
        bridge = appBridge();
        bridge->load(kAddress);
        bridge->execute(kAddress, "CREATE TABLE kinds (t TEXT, i INTEGER, r REAL, n NUMERIC, b BOOLEAN)", {});
    }
    // For queries that must give one row. It uses EXPECT because it returns a value; with no row
    // at all it gives an empty object, so the caller's own checks still run.
    QJsonObject one(const QString& sql, const QJsonArray& values = {}) {
        const auto rows = rowsOf(*bridge, sql, values);
        EXPECT_EQ(rows.size(), 1) << sql.toStdString();
        return rows.value(0);
    }
    std::unique_ptr<SqliteBridge> bridge;
};

// Pairs a JSON value and the column it goes into with what SQLite then holds: the answer of typeof
// and the value read back.
struct BindCase {
    const char* name;
    QJsonValue value;
    const char* column;
    const char* storedType;
    QJsonValue stored;
};

TEST_F(LoadedBridgeTest, ValuesAreBoundByTheirJsonKind) {
    // Whole numbers must be bound as integers: 812 bound as a real would end up in a TEXT column
    // as "812.0". 9007199254740993 is 2^53 + 1, which a double can't hold, so it must not pass
    // through one. 1e20 is above the int64 limit of about 9.22e18 and is bound as a real. The
    // string "5" becomes a number only through the INTEGER column, while "false" is no number and
    // stays text even under BOOLEAN. The object comes back with its keys sorted, as QJsonObject
    // keeps them.
    const BindCase cases[] = {
        {"server id into TEXT", 812, "t", "text", "812"},
        {"5 into TEXT", 5, "t", "text", "5"},
        {"negative whole into TEXT", -3, "t", "text", "-3"},
        {"fraction into TEXT", 2.5, "t", "text", "2.5"},
        {"fraction into REAL", 2.5, "r", "real", 2.5},
        {"whole into REAL", 5, "r", "real", 5.0},
        {"whole into INTEGER", 7, "i", "integer", 7},
        {"beyond 2^53 exactly", QJsonValue(qint64(9007199254740993)), "i", "integer",
         qint64(9007199254740993)},
        {"too large for int64", 1e20, "r", "real", 1e20},
        {"string 5 into TEXT", "5", "t", "text", "5"},
        {"string 5 into INTEGER", "5", "i", "integer", 5},
        {"true into TEXT", true, "t", "text", "true"},
        {"false into BOOLEAN", false, "b", "text", "false"},
        {"array", QJsonArray{1, "a", QJsonValue::Null}, "t", "text", R"([1,"a",null])"},
        {"object", QJsonObject{{"b", 1}, {"a", "x"}}, "t", "text", R"({"a":"x","b":1})"},
        {"null", QJsonValue::Null, "t", "null", QJsonValue::Null},
        {"unset", QJsonValue::Undefined, "n", "null", QJsonValue::Null},
        {"accents", QString::fromUtf8("Élève ç"), "t", "text", QString::fromUtf8("Élève ç")},
    };
    for (const BindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto column = QLatin1String(c.column);
        // A column name can't be a bound parameter, so %1 is filled in by Qt while $1 stays for
        // SQLite.
        const auto inserted = bridge->execute(
            kAddress, QStringLiteral("INSERT INTO kinds (%1) VALUES ($1)").arg(column), {c.value});
        EXPECT_EQ(inserted.rowsAffected, 1u);
        // Reads back the row just inserted by its rowid; rows of the earlier cases are still in
        // the table.
        const QJsonObject row =
            one(QStringLiteral("SELECT typeof(%1) AS type, %1 AS v FROM kinds WHERE rowid = $1").arg(column),
                {inserted.lastInsertId});
        EXPECT_EQ(row.value("type").toString(), QLatin1String(c.storedType));
        // toInteger(0) gives 0 for a number that is not a whole int64. So 2.5 and 1e20 are
        // compared as doubles here, while 5.0 and 812 go to the text comparison below.
        if (c.stored.isDouble() && c.stored.toInteger(0) == 0 && c.stored.toDouble() != 0)
            EXPECT_DOUBLE_EQ(row.value("v").toDouble(), c.stored.toDouble());
        else
            EXPECT_EQ(json(row.value("v")), json(c.stored));
    }
}

TEST_F(LoadedBridgeTest, ParameterFormsAndCounts) {
    // Numbered forms pick a value by its number and may repeat; a bare ? takes the next one. A
    // number beyond the list, such as $3 with two values, reads as null, and surplus values are
    // ignored.
    const struct {
        const char* sql;
        QJsonArray values;
        QJsonObject row;
    } cases[] = {
        {"SELECT $1 AS a, $1 AS b", {7}, {{"a", 7}, {"b", 7}}},
        {"SELECT $2 AS a, $1 AS b", {1, 2}, {{"a", 2}, {"b", 1}}},
        {"SELECT ?2 AS a, ?1 AS b", {1, 2}, {{"a", 2}, {"b", 1}}},
        {"SELECT ? AS a, ? AS b", {1, 2}, {{"a", 1}, {"b", 2}}},
        {"SELECT $1 AS a, $3 AS c", {1, 2}, {{"a", 1}, {"c", QJsonValue::Null}}},
        {"SELECT $1 AS a", {1, 2, 3}, {{"a", 1}}},
        {"SELECT ?1 AS a", {}, {{"a", QJsonValue::Null}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(one(c.sql, c.values), c.row);
    }
    // Named forms are refused, and so are :1 and $0, which look numbered but are not among the
    // accepted forms. Only the start of the message is compared, up to the colon after the name.
    for (const char* name : {":name", "@name", "$name", ":1", "$0"}) {
        SCOPED_TRACE(name);
        const QString error = errorOf([&] { one(QStringLiteral("SELECT %1 AS a").arg(name), {1}); });
        EXPECT_TRUE(error.startsWith(QStringLiteral("unsupported parameter %1:").arg(name)))
            << error.toStdString();
    }
}

TEST_F(LoadedBridgeTest, RowsCarryStoredClassesAndTheLaterOfTwoEqualNames) {
    const QJsonObject row = one("SELECT 1 AS i, 2.5 AS r, 'x' AS t, NULL AS n, X'00FF10' AS b, "
                                "CAST(1 AS BOOLEAN) AS flag, CURRENT_TIMESTAMP AS ts");
    EXPECT_EQ(row.value("i"), 1);
    EXPECT_EQ(row.value("r"), 2.5);
    EXPECT_EQ(row.value("t"), "x");
    EXPECT_TRUE(row.value("n").isNull());
    // The blob X'00FF10' arrives as one number per byte, unsigned: 0, 255, 16.
    EXPECT_EQ(row.value("b"), (QJsonArray{0, 255, 16}));
    EXPECT_EQ(row.value("flag"), 1);
    EXPECT_TRUE(row.value("ts").isString());

    // The two columns called x share one key and the later value, 3, wins, so the object has two
    // entries for three columns.
    EXPECT_EQ(one("SELECT 1 AS x, 2 AS y, 3 AS x"), (QJsonObject{{"x", 3}, {"y", 2}}));

    bridge->execute(kAddress, "INSERT INTO kinds (t) VALUES ('a'), ('b'), ('c')", {});
    const auto rows = rowsOf(*bridge, "SELECT t FROM kinds ORDER BY t DESC", {});
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].value("t"), "c");
    EXPECT_EQ(rows[2].value("t"), "a");
}

// Text is encoded into buffers a cached statement keeps between runs: each
// run must bind exactly its own values, whatever the lengths before it.
TEST_F(LoadedBridgeTest, TextParametersBindTheirOwnUtf8OnEveryRun) {
    // Each é takes two bytes in UTF-8, so this text fills 10000 bytes and makes its buffer grow
    // far beyond what the short texts need.
    const QString longText(5000, QChar(u'é'));
    // A surrogate without its partner has no valid UTF-8 form. The test expects the same
    // replacement that QString::toUtf8 makes, in the middle of a text and at its end.
    const QString loneSurrogate = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    const QString trailingSurrogate = QStringLiteral("z") + QChar(0xDBFF);
    // Long and short texts change places between runs, so a length or a tail left from the run
    // before would show. The empty string must be bound as text and not as null: a null operand
    // would make $1 || $2 null, and the third column would come back empty.
    const QList<QStringList> runs = {
        {longText, QStringLiteral("short")},
        {QStringLiteral("x"), longText},
        {loneSurrogate, trailingSurrogate},
        {QString::fromUtf8("\xF0\x9F\x93\x9A cahier"), QString()},
        {QStringLiteral("1"), QStringLiteral("22")},
    };
    // The text stays the same for all runs so that the cached statement is used again. hex() shows
    // the stored bytes, so a wrong byte can't hide behind decoding.
    const QString sql = QStringLiteral("SELECT hex($1) AS a, hex($2) AS b, hex($1 || $2) AS ab");
    for (const QStringList& run : runs) {
        SCOPED_TRACE(run.join(QLatin1Char('|')).left(20).toStdString());
        const QJsonObject row = one(sql, {run[0], run[1]});
        EXPECT_EQ(row.value("a").toString(), QString::fromLatin1(run[0].toUtf8().toHex().toUpper()));
        EXPECT_EQ(row.value("b").toString(), QString::fromLatin1(run[1].toUtf8().toHex().toUpper()));
        EXPECT_EQ(row.value("ab").toString(),
                  QString::fromLatin1((run[0] + run[1]).toUtf8().toHex().toUpper()));
    }
}

// Values are written by their column's place in the sorted row; unsorted and
// repeated names over several rows show each lands under its own key.
TEST_F(LoadedBridgeTest, EveryRowPutsEachColumnUnderItsName) {
    bridge->execute(kAddress, "INSERT INTO kinds (t, i) VALUES ('a', 1), ('b', 2), ('c', 3)", {});
    // The names arrive as z, a, m, a, b but sort as a, b, m, z, so place in the query and place in
    // the row differ. The second row, for example, must be a = 20 from the later column, b = "k",
    // m = "bb", z = "b".
    const auto rows = rowsOf(*bridge, "SELECT t AS z, i AS a, t || t AS m, i * 10 AS a, 'k' AS b FROM kinds ORDER BY i", {});
    ASSERT_EQ(rows.size(), 3);
    for (int r = 0; r < 3; ++r) {
        const QString t(QChar(u'a' + r));
        EXPECT_EQ(rows[r], (QJsonObject{{"z", t}, {"a", (r + 1) * 10}, {"m", t + t}, {"b", "k"}}));
    }
}

// Every kind of stored value, with texts that need escaping or cannot be
// decoded as they are, and numbers at the edges of what JSON text carries.
TEST_F(LoadedBridgeTest, RowsKeepTrickyTextsAndNumbersExactly) {
    // Holds a quote, a backslash, control characters and a NUL in the middle, which must not end
    // the text. It also has characters of two, three and four UTF-8 bytes.
    const QString tricky = QStringLiteral("q\"uo\\te\n\t") + QChar(0x01) + QChar(0) +
                           QString::fromUtf8(" é 📚 \xEF\xBF\xBF") + QChar(0x1f);
    const auto inserted = bridge->execute(kAddress, "INSERT INTO kinds (t) VALUES ($1)", {tricky});
    const QJsonObject row =
        one("SELECT t, CAST(X'41FF42' AS TEXT) AS bad, 1e999 AS inf, -1e999 AS ninf, -0.0 AS nz, "
            "0.1 AS tenth, 1e20 AS big, 5.0 AS whole, -9223372036854775808 AS least, '' AS empty, "
            "X'' AS noBytes, 'x' AS \"a\"\"b\" FROM kinds WHERE rowid = $1",
            {inserted.lastInsertId});
    EXPECT_EQ(row.value("t").toString(), tricky);
    // The byte FF never occurs in valid UTF-8, so the expected text is what QString::fromUtf8
    // makes of it. The literal is split because \xFFB would be read as one escape.
    EXPECT_EQ(row.value("bad").toString(), QString::fromUtf8("A\xFF"
                                                             "B"));
    // SQLite reads 1e999 as infinity, for which JSON text has no form; the row must still carry it
    // as a number.
    EXPECT_EQ(row.value("inf").toDouble(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(row.value("ninf").toDouble(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(row.value("nz"), QJsonObject({{"x", -0.0}}).value("x"));
    EXPECT_EQ(row.value("tenth").toDouble(), 0.1);
    EXPECT_EQ(row.value("big").toDouble(), 1e20);
    EXPECT_EQ(row.value("whole"), QJsonObject({{"x", 5.0}}).value("x"));
    EXPECT_EQ(row.value("least").toInteger(), std::numeric_limits<qint64>::min());
    // An empty text stays a string and an empty blob, on the next line, an empty array; neither
    // may turn into null.
    EXPECT_EQ(row.value("empty"), QString());
    EXPECT_EQ(row.value("noBytes"), QJsonArray());
    EXPECT_EQ(row.value("a\"b"), "x");
    // The query has twelve columns with different names, so none was lost and none was added.
    EXPECT_EQ(row.size(), 12);
}

// Text goes into a row by runs between the characters to escape: escapes at
// either end, side by side or alone must not shift or lose a character.
TEST_F(LoadedBridgeTest, RowsKeepTextsWhoseEscapesSitAtTheEdges) {
    // Covers a lone escape, one at the start, one at the end, three in a row in the middle and a
    // text made of nothing else. The last has none, so it goes in as a single run.
    const QString texts[] = {
        QStringLiteral("\""),       QStringLiteral("\\"),
        QStringLiteral("\"début"),  QStringLiteral("fin\\"),
        QStringLiteral("a\"\\\nb"), QStringLiteral("\n\t"),
        QString(QChar(0x1f)) + "x", QStringLiteral("sans échappement"),
    };
    for (const QString& text : texts) {
        const auto inserted = bridge->execute(kAddress, "INSERT INTO kinds (t) VALUES ($1)", {text});
        EXPECT_EQ(one("SELECT t FROM kinds WHERE rowid = $1", {inserted.lastInsertId}).value("t").toString(),
                  text)
            << text.toStdString();
    }
}

// Rows by position: each stored class under each reader, read the way the
// same value in a JSON row reads (a text read as a number is 0, a number as
// text is empty), so a store reads the same whichever form it takes.
TEST_F(LoadedBridgeTest, ReadersConvertEachStoredClassAsJsonWould) {
    const auto rows = bridge->read(
        kAddress,
        "SELECT 812 AS i, 12.0 AS whole, 2.5 AS frac, 1e300 AS huge, '42' AS t, '' AS empty, NULL AS n, "
        "X'0001' AS b, 0 AS zero",
        {});
    ASSERT_EQ(rows.size(), 1);
    // An integer is given only for a whole number that fits: 12.0 reads as 12, while 2.5 and 1e300
    // read as 0. An id is the text itself or a whole number written as text, and is missing for
    // fractions, nulls and blobs; an empty text is still an id. Zero, the empty text, null and an
    // absent column are not truthy, but a blob is.
    const struct {
        const char* column;
        QString text;
        qint64 integer;
        double real;
        std::optional<QString> id;
        bool truthy;
    } cases[] = {
        {"i", {}, 812, 812.0, QStringLiteral("812"), true},
        {"whole", {}, 12, 12.0, QStringLiteral("12"), true},
        {"frac", {}, 0, 2.5, std::nullopt, true},
        {"huge", {}, 0, 1e300, std::nullopt, true},
        {"t", QStringLiteral("42"), 0, 0, QStringLiteral("42"), true},
        {"empty", QString(), 0, 0, QString(), false},
        {"n", {}, 0, 0, std::nullopt, false},
        {"b", {}, 0, 0, std::nullopt, true},
        {"zero", {}, 0, 0, QStringLiteral("0"), false},
        {"absent", {}, 0, 0, std::nullopt, false},
    };
    const QJsonObject firstAsJson = rows.objects().at(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        // For "absent" this is -1, and the readers take that index as a null. A store can thus
        // read a column its query did not return without checking first.
        const int column = rows.column(QLatin1StringView(c.column));
        const QJsonValue asJson = firstAsJson.value(QLatin1String(c.column));
        // Text is compared twice, with the table above and with the JSON row, so that the two
        // forms can't drift apart. Integers get the same double check.
        EXPECT_EQ(rows[0].text(column), c.text);
        EXPECT_EQ(rows[0].text(column), asJson.toString());
        EXPECT_EQ(rows[0].integer(column), c.integer);
        EXPECT_EQ(rows[0].integer(column), asJson.toInteger());
        EXPECT_EQ(rows[0].real(column), c.real);
        EXPECT_EQ(rows[0].id(column), c.id);
        EXPECT_EQ(rows[0].isTruthy(column), c.truthy);
    }
    EXPECT_EQ(rows.column(QLatin1StringView("absent")), -1);
    EXPECT_TRUE(rows[0].isNull(-1));
}

TEST_F(LoadedBridgeTest, ReadsKeepColumnOrderFindTheLaterOfEqualNamesAndRowsInOrder) {
    bridge->execute(kAddress, "INSERT INTO kinds (t, i) VALUES ('a', 1), ('b', 2), ('c', 3)", {});
    // The name "a" leads to column 2, the later of the two, but column 1 can still be read by its
    // number. The first row therefore gives "a", 10 and 1, joined as "a101".
    const auto rows = bridge->read(kAddress, "SELECT t AS z, i AS a, i * 10 AS a FROM kinds ORDER BY i", {});
    EXPECT_EQ(rows.columns(), (QStringList{"z", "a", "a"}));
    ASSERT_EQ(rows.size(), 3);
    const int z = rows.column(QLatin1StringView("z"));
    const int a = rows.column(QLatin1StringView("a"));
    EXPECT_EQ(a, 2);
    QStringList seen;
    for (const auto row : rows)
        seen << row.text(z) + QString::number(row.integer(a)) + QString::number(row.integer(1));
    EXPECT_EQ(seen, (QStringList{"a101", "b202", "c303"}));

    // A read without rows must still give a result that can be looped over, with equal begin and
    // end.
    const auto none = bridge->read(kAddress, "SELECT t FROM kinds WHERE i > 99", {});
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.size(), 0);
    EXPECT_EQ(none.begin(), none.end());
}

TEST_F(LoadedBridgeTest, ReadOfSeveralStatementsWithOtherColumnsIsRefused) {
    // Rows of several statements are joined under one list of column names, which works only if
    // the names agree. The second query below shows the allowed case: one result with both rows,
    // in statement order.
    EXPECT_EQ(errorOf([&] { bridge->read(kAddress, "SELECT 1 AS a; SELECT 2 AS b", {}); }),
              "statements in one text return different columns");
    const auto same = bridge->read(kAddress, "SELECT 1 AS a; SELECT 2 AS a", {});
    ASSERT_EQ(same.size(), 2);
    EXPECT_EQ(same[1].integer(0), 2);
}

TEST_F(LoadedBridgeTest, ExecuteReportsChangesAndLastInsertId) {
    const auto first = bridge->execute(kAddress,
                                       "INSERT INTO offline_mutations (client_mutation_id, entity_type, "
                                       "action, payload) VALUES ($1, 'x', 'Y', '{}')",
                                       {"m1"});
    EXPECT_EQ(first.rowsAffected, 1u);
    EXPECT_EQ(first.lastInsertId, 1);
    bridge->execute(kAddress, "INSERT INTO kinds (i) VALUES (1), (1), (2)", {});
    // Two of the three rows hold 1, so two are changed.
    EXPECT_EQ(bridge->execute(kAddress, "UPDATE kinds SET i = 5 WHERE i = $1", {1}).rowsAffected, 2u);
    // A select reports 0, not the 2 left over from the update before it.
    EXPECT_EQ(bridge->execute(kAddress, "SELECT * FROM kinds", {}).rowsAffected, 0u);
}

TEST_F(LoadedBridgeTest, SqliteRejectionsCarryCodeAndMessage) {
    // The grade refers to the student, so that deleting the student below breaks a foreign key.
    bridge->execute(kAddress, "INSERT INTO students (id, first_name, last_name) VALUES ('s1', 'Awa', 'Diop')",
                    {});
    bridge->execute(kAddress,
                    "INSERT INTO grades (id, student_id, subject, score, date) VALUES "
                    "('g1', 's1', 'Maths', 12, '2026-01-10')",
                    {});
    // Code 19 is SQLite's general constraint error and 1 its general error, so the message has to
    // tell the cases apart. SQLite names the column for unique and not-null failures, but gives no
    // table for a foreign key.
    const struct {
        const char* sql;
        const char* error;
    } cases[] = {
        {"INSERT INTO attendances (id, student_id, date, status) VALUES ('a1', 'ghost', '2026-01-10', "
         "'absent')",
         "error returned from database: (code: 19) FOREIGN KEY constraint failed"},
        {"DELETE FROM students WHERE id = 's1'",
         "error returned from database: (code: 19) FOREIGN KEY constraint failed"},
        {"INSERT INTO students (id, first_name, last_name) VALUES ('s1', 'B', 'C')",
         "error returned from database: (code: 19) UNIQUE constraint failed: students.id"},
        {"INSERT INTO classes (id, name) VALUES ('c', 'n')",
         "error returned from database: (code: 19) NOT NULL constraint failed: classes.school_year"},
        {"SELECT * FROM offline_grades",
         "error returned from database: (code: 1) no such table: offline_grades"},
        {"SELEC 1", "error returned from database: (code: 1) near \"SELEC\": syntax error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(errorOf([&] { bridge->execute(kAddress, c.sql, {}); }), c.error);
    }
    EXPECT_EQ(one("SELECT count(*) AS n FROM students").value("n"), 1);
}

TEST_F(LoadedBridgeTest, BatchIsAllOrNothing) {
    const QString insertMutation =
        "INSERT INTO offline_mutations (client_mutation_id, entity_type, action, payload) "
        "VALUES ($1, 'grade', 'SAVE_GRADE', '{}')";
    // The first statement is valid by itself and the second breaks a foreign key. Finding no
    // mutation afterwards shows that the first was taken back too.
    EXPECT_EQ(errorOf([&] {
                  bridge->executeBatch(kAddress,
                                       {{insertMutation, {"m1"}},
                                        {"INSERT INTO grades (id, student_id, subject, score, date) VALUES "
                                         "('g1', 'ghost', 'Maths', 12, '2026-01-10')",
                                         {}}});
              }),
              "error returned from database: (code: 19) FOREIGN KEY constraint failed");
    EXPECT_EQ(one("SELECT count(*) AS n FROM offline_mutations").value("n"), 0);

    const auto results = bridge->executeBatch(kAddress, {{insertMutation, {"m1"}},
                                                         {insertMutation, {"m2"}},
                                                         {"UPDATE offline_mutations SET status = "
                                                          "'SYNCED'",
                                                          {}}});
    ASSERT_EQ(results.size(), 3);
    // The rollback also gave back the id used by the failed batch, so "m1" gets 1 and "m2" gets 2.
    // Results stand in statement order, and the update without a condition counts both rows.
    EXPECT_EQ(results[1].lastInsertId, 2);
    EXPECT_EQ(results[2].rowsAffected, 2u);
    EXPECT_EQ(one("SELECT count(*) AS n FROM offline_mutations WHERE status = 'SYNCED'").value("n"), 2);
}

TEST_F(LoadedBridgeTest, TransactionLeftOpenByACallDoesNotOutliveIt) {
    // IMMEDIATE takes the write lock at once, without waiting for a first write.
    bridge->execute(kAddress, "BEGIN IMMEDIATE", {});
    // Had the connection kept its transaction, the batch would fail to begin
    // and every other connection would wait on its write lock.
    EXPECT_NO_THROW(bridge->executeBatch(kAddress, {{"INSERT INTO kinds (i) VALUES (1)", {}}}));
    EXPECT_EQ(one("SELECT count(*) AS n FROM kinds").value("n"), 1);
}

TEST_F(LoadedBridgeTest, SchemaChangesReachCachedStatements) {
    bridge->execute(kAddress, "INSERT INTO kinds (t) VALUES ('x')", {});
    // Five columns here, and the statement may now be cached. The same text is run again after the
    // ALTER, so a cached form that still knew only five columns would be noticed.
    EXPECT_EQ(one("SELECT * FROM kinds").size(), 5);
    bridge->execute(kAddress, "ALTER TABLE kinds ADD COLUMN extra TEXT DEFAULT 'e'", {});
    const QJsonObject row = one("SELECT * FROM kinds");
    EXPECT_EQ(row.size(), 6);
    EXPECT_EQ(row.value("extra"), "e");
}

TEST_F(LoadedBridgeTest, SeveralStatementsInOneText) {
    // The values are offered to each statement in the text, not used up by the first: 4 is
    // inserted twice, which makes the sum 8. The CREATE has no parameter and ignores them.
    bridge->execute(kAddress,
                    "CREATE TABLE later (v); INSERT INTO later VALUES ($1); INSERT INTO later VALUES ($1)",
                    {4});
    EXPECT_EQ(one("SELECT sum(v) AS s FROM later").value("s"), 8);
}

TEST_F(LoadedBridgeTest, CloseReleasesTheFileAndForgetsTheAddress) {
    EXPECT_TRUE(bridge->close(kAddress));
    EXPECT_EQ(errorOf([&] { rowsOf(*bridge, "SELECT 1", {}); }),
              "database sqlite:offline.db not loaded");
    // The last connection closed checkpoints and removes the log.
    EXPECT_FALSE(QFileInfo::exists(dbFile() + "-wal"));
    // A closed address can be loaded again. Closing without an address then releases it as well,
    // as the refusal on the last line shows.
    bridge->load(kAddress);
    EXPECT_TRUE(bridge->close());
    EXPECT_EQ(errorOf([&] { bridge->close(kAddress); }), "database sqlite:offline.db not loaded");
}

TEST_F(LoadedBridgeTest, ConcurrentThreadsEachWorkOnTheirOwnConnection) {
    // 4 threads of 40 rounds make 160 batches and 160 refused grades, the totals checked at the
    // end.
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    // The counters and the flag are shared between threads and therefore atomic.
    std::atomic<int> failures{0};
    std::atomic<int> fkRejections{0};
    std::atomic<bool> writersDone{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run; by reference
        // they could end up with the same ids.
        threads.emplace_back([&, t] {
            try {
                for (int i = 0; i < kRounds; ++i) {
                    const QString id = QStringLiteral("t%1-%2").arg(t).arg(i);
                    bridge->executeBatch(
                        kAddress,
                        {{"INSERT INTO students (id, first_name, last_name) VALUES ($1, 'A', 'B')", {id}},
                         {"INSERT INTO student_balances (student_id, balance) VALUES ($1, $2)",
                          {id, -1000}}});
                    // The refusal is expected and caught inside the round, so the thread carries
                    // on. A HostError from the batch reaches the outer handler instead and counts
                    // as a failure.
                    try {
                        bridge->execute(kAddress,
                                        "INSERT INTO grades (id, student_id, subject, score, date) "
                                        "VALUES ($1, 'ghost', 'M', 1, 'd')",
                                        {id});
                    } catch (const HostError&) {
                        ++fkRejections;
                    }
                }
            } catch (const HostError& e) {
                ADD_FAILURE() << e.what();
                ++failures;
            }
        });
    }
    std::thread reader([&] {
        try {
            while (!writersDone) {
                // Both counts come from a single statement and so from one snapshot. With two
                // queries a batch could be committed in between, and the counts would differ
                // without any fault.
                const auto row = rowsOf(*bridge, "SELECT (SELECT count(*) FROM students) AS s, "
                                                "(SELECT count(*) FROM student_balances) AS b",
                                                {});
                // A batch is seen whole or not at all.
                if (row.value(0).value("s") != row.value(0).value("b"))
                    ++failures;
            }
        } catch (const HostError& e) {
            ADD_FAILURE() << e.what();
            ++failures;
        }
    });
    // The writers are joined before the flag is set, so the reader keeps checking for as long as
    // they write. The flag must be set before the reader is joined, or its loop would never end.
    for (auto& thread : threads)
        thread.join();
    writersDone = true;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(fkRejections, kThreads * kRounds);
    EXPECT_EQ(one("SELECT count(*) AS n FROM student_balances").value("n"), kThreads * kRounds);
}

// Another connection (as another process would) holds the write lock with
// an uncommitted row.
TEST_F(LoadedBridgeTest, ReadsGoOnAndWritesWaitWhileAnotherConnectionWrites) {
    // Opened directly through SQLite, outside the bridge's pool, so only the locks on the file
    // connect the two.
    sqlite3* other = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2(QFile::encodeName(dbFile()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO kinds (i) VALUES (1);", nullptr, nullptr, nullptr),
        SQLITE_OK);

    // The log lets the read go on at once, without the pending row.
    EXPECT_EQ(one("SELECT count(*) AS n FROM kinds").value("n"), 0);

    // A write waits for the lock instead of failing at once.
    std::atomic<bool> inserted{false};
    // Needs no lock: it is read after join, when the writer can no longer touch it.
    QString error;
    std::thread writer([&] {
        try {
            bridge->execute(kAddress, "INSERT INTO kinds (i) VALUES (2)", {});
            inserted = true;
        } catch (const HostError& e) {
            error = e.message();
        }
    });
    // Well below the 5000 ms busy timeout, so the write must still be waiting here: neither done
    // nor given up.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(inserted);
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    writer.join();
    sqlite3_close_v2(other);
    EXPECT_TRUE(inserted) << error.toStdString();
    // One row from the other connection and one from the writer, which went ahead once the lock
    // was released.
    EXPECT_EQ(one("SELECT count(*) AS n FROM kinds").value("n"), 2);
}

TEST_F(BridgeTest, CallFailsWhenNoConnectionFreesUpInTime) {
    SqliteBridge::Options options;
    // With a single connection, one long query is enough to make another caller wait, and 20 ms
    // keeps that wait short.
    options.maxConnections = 1;
    options.acquireTimeout = std::chrono::milliseconds(20);
    auto bridge = bridgeWith({}, options);
    bridge->load(kAddress);
    std::atomic<bool> done{false};
    std::thread busy([&] {
        // The loop below may hold the one connection when this asks for it:
        // it asks again until it gets it, then keeps it for a long while.
        for (bool ran = false; !ran;) {
            try {
                // Counts through a million generated rows, which keeps the connection busy for far
                // longer than the 20 ms another caller will wait.
                rowsOf(*bridge, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000) "
                    "SELECT count(*) AS n FROM c",
                    {});
                ran = true;
            } catch (const HostError&) {
            }
        }
        done = true;
    });
    QString seen;
    // Short reads are repeated until one is refused, since it is not known when the long query
    // gets the connection. The flag ends the loop if that query finishes first, and the check
    // below then fails instead of hanging.
    while (!done && seen.isEmpty()) {
        try {
            rowsOf(*bridge, "SELECT 1", {});
        } catch (const HostError& e) {
            seen = e.message();
        }
    }
    busy.join();
    EXPECT_EQ(seen, "pool timed out while waiting for an open connection");
    // Once the long query has ended the connection is free again, so a timeout must not leave the
    // pool unusable.
    EXPECT_NO_THROW(rowsOf(*bridge, "SELECT 1", {}));
}

} // namespace
