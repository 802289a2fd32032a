/*
 * Checks the database service on real SQLite files: its errors while closed, the schema of a new
 * database, and the upgrade of older ones without losing rows. Each test makes a host bridge over
 * a temporary folder, puts the service on top and calls init(), which applies the host's migration
 * and then the service's own schema step. Snapshots of the schema taken before and after show what
 * a step changed. The upgrade tests first write an old database through a bridge without
 * migrations, then open the same folder again with a normal one.
 */
#include "ui/store/DbService.h"

#include "host/database/SqliteBridge.h"
#include "store/ExpectedSchema.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using brevaro::host::HostError;
using brevaro::host::Migration;
using brevaro::host::SqliteBridge;
using brevaro::store::DbService;

namespace {

const QString kAddress = DbService::address;

// Turns a HostError into its message so that failures can be compared as text. A call that
// succeeds gives a marker no real message equals, and any other exception passes through and fails
// the test.
template <typename F> QString errorOf(F&& call) {
    try {
        call();
    } catch (const HostError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

class DbServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    // Only names the folder. It does not exist until a database is loaded, which two tests below
    // rely on.
    QString configDir() const { return tmp.filePath(QStringLiteral("config")); }

    // Every call makes a new bridge over the same folder, so a second one opens the database left
    // by the first. Without the migration, load() gives a database in which a test can create old
    // tables itself.
    std::unique_ptr<SqliteBridge> bridge(bool withMigration = true) const {
        QHash<QString, QList<Migration>> pending;
        if (withMigration)
            pending.insert(kAddress, {brevaro::store::initialMigration()});
        return std::make_unique<SqliteBridge>(configDir(), pending);
    }

    // Everything that makes up the schema, for before/after comparisons.
    static QList<QJsonObject> schema(const DbService& db) {
        // The ordering makes two snapshots comparable row by row. SQLite raises schema_version
        // with each schema change, so even dropping a table and creating an identical one shows up
        // as a difference.
        auto rows = db.select("SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name");
        rows.append(db.select("PRAGMA schema_version"));
        return rows;
    }
    static QSet<QString> namesOf(const QList<QJsonObject>& rows, const QString& type) {
        QSet<QString> names;
        for (const auto& row : rows)
            if (row.value("type").toString() == type)
                names.insert(row.value("name").toString());
        return names;
    }
    // Names come in the order the table declares them, and an unknown table gives an empty list.
    static QStringList columns(const DbService& db, const QString& table) {
        QStringList names;
        for (const auto& row : db.select(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            names << row.value("name").toString();
        return names;
    }

    QTemporaryDir tmp;
};

TEST_F(DbServiceTest, EveryCallFailsUntilTheDatabaseIsLoaded) {
    auto host = bridge();
    DbService db(host.get());
    EXPECT_FALSE(db.isOpen());
    // Unlike the calls that follow, running the schema step on a closed service does nothing and
    // raises no error.
    EXPECT_NO_THROW(db.runSchema());
    EXPECT_EQ(errorOf([&] { db.select("SELECT 1"); }), "Database not initialized");
    EXPECT_EQ(errorOf([&] { db.execute("SELECT 1"); }), "Database not initialized");
    EXPECT_EQ(errorOf([&] { db.executeBatch({{"SELECT 1", {}}}); }), "Database not initialized");
    // Merely building the bridge and the service, or failing to use them, must leave nothing on
    // disk.
    EXPECT_FALSE(QDir(configDir()).exists());
}

TEST_F(DbServiceTest, FailedLoadLeavesTheServiceClosed) {
    QFile blocker(configDir()); // a file where the configuration folder belongs
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto host = bridge();
    DbService db(host.get());
    // The host's own message must reach the caller unchanged, path included.
    EXPECT_EQ(errorOf([&] { db.init(); }), "unable to create the configuration directory " + configDir());
    EXPECT_FALSE(db.isOpen());
    // A failed init() must leave the service as if it had never been called, so later calls give
    // the usual closed error.
    EXPECT_EQ(errorOf([&] { db.select("SELECT 1"); }), "Database not initialized");
}

TEST_F(DbServiceTest, InitialMigrationComesFromTheResources) {
    const Migration migration = brevaro::store::initialMigration();
    EXPECT_EQ(migration.version, 1);
    EXPECT_EQ(migration.description, "create_initial_tables");
    EXPECT_TRUE(migration.sql.contains("CREATE TABLE IF NOT EXISTS offline_mutations"));
}

TEST_F(DbServiceTest, NewDatabaseHoldsTheWholeSchema) {
    auto host = bridge();
    DbService db(host.get());
    db.init();
    ASSERT_TRUE(db.isOpen());

    const auto rows = schema(db);
    // A new database gets its tables from two sources: the host's migration and the service's
    // schema step.
    QSet<QString> expected(brevaro::testing::migrationTables.cbegin(),
                           brevaro::testing::migrationTables.cend());
    for (const auto& table : brevaro::testing::schemaStepTables)
        expected.insert(table);
    // These two belong to neither list. SQLite itself creates sqlite_sequence as soon as a table
    // uses AUTOINCREMENT.
    expected << "_schema_migrations"
             << "sqlite_sequence";
    // The sets must be equal, so an unexpected table fails the test just as a missing one does.
    EXPECT_EQ(namesOf(rows, "table"), expected);
    EXPECT_TRUE(namesOf(rows, "index").contains("idx_mutations_status"));
    // The slot roll call reads marks by class, date and slot from the first day.
    EXPECT_TRUE(namesOf(rows, "index").contains("idx_attendances_class_date_creneau"));
    EXPECT_EQ(columns(db, "employees"),
              (QStringList{"id", "first_name", "last_name", "role", "kind", "revision_id"}));
}

TEST_F(DbServiceTest, NewDatabaseEnforcesKeysAndDefaults) {
    auto host = bridge();
    DbService db(host.get());
    db.init();
    db.execute("INSERT INTO students (id, first_name, last_name) VALUES ($1, $2, $3)", {"s1", "Awa", "Diop"});
    db.execute("INSERT INTO employees (id, first_name, last_name) VALUES ('e1', 'Moussa', 'Fall')");
    EXPECT_EQ(db.select("SELECT kind FROM employees").value(0).value("kind"), "personnel");

    // Leaves out creneau_id on purpose, so that each mark takes the default slot. That is why a1
    // and a2, for the same student and day, collide.
    const QString mark =
        "INSERT INTO attendances (id, student_id, date, status) VALUES ($1, 's1', '2026-02-02', $2)";
    db.execute(mark, {"a1", "absent"});
    EXPECT_EQ(db.select("SELECT creneau_id FROM attendances").value(0).value("creneau_id"), "journee");
    EXPECT_EQ(errorOf([&] {
                  db.execute(mark, {"a2", "present"});
              }),
              "error returned from database: (code: 19) UNIQUE constraint failed: attendances.student_id, "
              "attendances.date, attendances.creneau_id");
    // The conflict updates the row already there: a1 keeps its id and takes the status of a2, and
    // no second row appears.
    db.execute(mark + " ON CONFLICT (student_id, date, creneau_id) DO UPDATE SET status = excluded.status",
               {"a2", "present"});
    EXPECT_EQ(db.select("SELECT id, status FROM attendances"),
              (QList<QJsonObject>{{{"id", "a1"}, {"status", "present"}}}));

    const QString fkError = "error returned from database: (code: 19) FOREIGN KEY constraint failed";
    // Each statement names a student or employee that does not exist. In the last one e1 is real,
    // so only the replacement teacher can be the cause.
    for (const char* orphan :
         {"INSERT INTO attendances (id, student_id, date, status) VALUES ('x', 'ghost', '2026-02-02', "
          "'absent')",
          "INSERT INTO grades (id, student_id, subject, score, date) VALUES ('x', 'ghost', 'Maths', 10, 'd')",
          "INSERT INTO offline_payments (receipt_number, student_id, amount, method) VALUES (1, 'ghost', 5, "
          "'cash')",
          "INSERT INTO offline_suppleances (id, date, enseignant_absent_id, enseignant_remplacant_id) "
          "VALUES ('x', 'd', 'e1', 'ghost')"}) {
        SCOPED_TRACE(orphan);
        EXPECT_EQ(errorOf([&] { db.execute(orphan); }), fkError);
    }

    // Each kind of child keeps its student from being deleted.
    const char* children[] = {
        "INSERT INTO grades (id, student_id, subject, score, date) VALUES ('g1', 's2', 'Maths', 10, 'd')",
        "INSERT INTO offline_payments (receipt_number, student_id, amount, method) VALUES (1, 's2', 5, "
        "'cash')",
        "INSERT INTO student_balances (student_id, balance) VALUES ('s2', -500)",
        "INSERT INTO attendances (id, student_id, date, status) VALUES ('a9', 's2', 'd', 'absent')",
    };
    // Each round creates s2, gives it one child, sees the deletion refused, then clears all four
    // child tables and deletes s2. The last deletion must succeed, or the next round could not
    // insert s2 again.
    for (const char* child : children) {
        SCOPED_TRACE(child);
        db.execute("INSERT INTO students (id, first_name, last_name) VALUES ('s2', 'B', 'C')");
        db.execute(child);
        EXPECT_EQ(errorOf([&] { db.execute("DELETE FROM students WHERE id = 's2'"); }), fkError);
        for (const char* table : {"grades", "offline_payments", "student_balances", "attendances"})
            db.execute(QStringLiteral("DELETE FROM %1 WHERE student_id = 's2'").arg(table));
        db.execute("DELETE FROM students WHERE id = 's2'");
    }
}

TEST_F(DbServiceTest, MigratedDatabaseGainsOnlyTheServiceTables) {
    auto host = bridge();
    host->load(kAddress); // migration 1 alone, as the host leaves it
    DbService db(host.get());
    // Read through the host, because the service is not open yet and would refuse the query.
    const auto before =
        host->read(kAddress, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name", {}).objects();
    db.init();
    auto after = db.select("SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name");

    QSet<QString> beforeNames;
    for (const auto& row : before) {
        beforeNames.insert(row.value("name").toString());
        // The whole row is compared, including the SQL text, so a migrated table whose definition
        // was altered fails here and not only one that disappeared.
        EXPECT_TRUE(after.contains(row)) << row.value("name").toString().toStdString() << " changed";
    }
    QSet<QString> added;
    // Only new tables are compared with the expected list; a new index does not fail the test.
    for (const auto& row : after)
        if (!beforeNames.contains(row.value("name").toString()) && row.value("type") == "table")
            added.insert(row.value("name").toString());
    const auto& expected = brevaro::testing::schemaStepTables;
    EXPECT_EQ(added, QSet<QString>(expected.cbegin(), expected.cend()));
}

TEST_F(DbServiceTest, SecondSchemaRunChangesNothing) {
    auto host = bridge();
    DbService db(host.get());
    db.init();
    const auto first = schema(db);
    db.runSchema();
    // Covers schema_version as well, so the second run may not even rebuild something into the
    // same shape.
    EXPECT_EQ(schema(db), first);
}

// A database written by an earlier version: classes without fees, students
// without the local flag, timetable without its ids, attendance per day only.
struct OldAttendance {
    const char* name;
    // Whether the old attendance table already had a class_id column; this decides if the upgrade
    // has a class to carry over or must leave it null.
    bool hasClassId;
    bool strandedCopy; // an earlier, interrupted rebuild left attendances_v2
};

class UpgradeTest : public DbServiceTest, public ::testing::WithParamInterface<OldAttendance> {};

TEST_P(UpgradeTest, OldDatabaseReachesTheCurrentColumnsAndKeepsItsRows) {
    const OldAttendance& old = GetParam();
    {
        // The old database is written in its own scope, so this bridge is gone before the next one
        // opens the file. It carries no migration, because the current tables would otherwise
        // exist already and the CREATE statements below would fail.
        auto raw = bridge(false);
        raw->load(kAddress);
        // The statements run in order, parents before children. The placeholders add class_id to
        // both the table and its rows, or to neither. The old key allows one mark per student and
        // day, with no notion of a slot.
        const QStringList setup{
            "CREATE TABLE classes (id TEXT PRIMARY KEY, name TEXT NOT NULL, school_year TEXT NOT NULL, "
            "revision_id INTEGER NOT NULL DEFAULT 0)",
            "INSERT INTO classes (id, name, school_year, revision_id) VALUES ('c1', '6e A', '2024-2025', 3)",
            "CREATE TABLE students (id TEXT PRIMARY KEY, first_name TEXT NOT NULL, last_name TEXT NOT NULL, "
            "class_id TEXT, revision_id INTEGER NOT NULL DEFAULT 0)",
            "INSERT INTO students (id, first_name, last_name, class_id) VALUES ('s1', 'Awa', 'Diop', 'c1'), "
            "('s2', 'Ibou', 'Sarr', 'c1')",
            "CREATE TABLE schedules (id TEXT PRIMARY KEY, class_id TEXT NOT NULL REFERENCES classes(id), "
            "teacher_name TEXT, subject_name TEXT NOT NULL, room_name TEXT, day_of_week TEXT NOT NULL, "
            "start_time TEXT NOT NULL, end_time TEXT NOT NULL, revision_id INTEGER NOT NULL DEFAULT 0)",
            "INSERT INTO schedules (id, class_id, subject_name, day_of_week, start_time, end_time) "
            "VALUES ('h1', 'c1', 'Maths', 'lundi', '08:00', '09:00')",
            QStringLiteral(
                "CREATE TABLE attendances (id TEXT PRIMARY KEY, student_id TEXT NOT NULL REFERENCES "
                "students(id), %1date TEXT NOT NULL, status TEXT NOT NULL, is_synced INTEGER NOT NULL "
                "DEFAULT 0, server_revision_id INTEGER NOT NULL DEFAULT 0, UNIQUE (student_id, date))")
                .arg(old.hasClassId ? "class_id TEXT, " : ""),
            QStringLiteral(
                "INSERT INTO attendances (id, student_id, %1date, status, is_synced, server_revision_id) "
                "VALUES ('a1', 's1', %2'2025-03-03', 'absent', 0, 0), "
                "('a2', 's2', %2'2025-03-03', 'retard', 1, 7)")
                .arg(old.hasClassId ? "class_id, " : "", old.hasClassId ? "'c1', " : ""),
        };
        for (const QString& sql : setup)
            raw->execute(kAddress, sql, {});
        // Recreates what an interrupted rebuild leaves: the copy exists under its temporary name
        // and already holds a1 and a2. The upgrade has to cope with both the name and the ids
        // being taken.
        if (old.strandedCopy) {
            raw->execute(kAddress,
                         "CREATE TABLE attendances_v2 (id TEXT PRIMARY KEY, student_id TEXT, class_id "
                         "TEXT, creneau_id TEXT, date TEXT, status TEXT, is_synced INTEGER, "
                         "server_revision_id INTEGER)",
                         {});
            raw->execute(kAddress,
                         "INSERT INTO attendances_v2 SELECT id, student_id, NULL, 'journee', date, "
                         "status, is_synced, server_revision_id FROM attendances",
                         {});
        }
    }

    auto host = bridge();
    DbService db(host.get());
    // Runs the migration and the schema step over tables that already exist but lack columns.
    db.init();

    // The old revision 3 must survive, while the new fee columns start at 0 for a row written
    // before they existed.
    EXPECT_EQ(db.select("SELECT id, revision_id, frais_inscription, scolarite_annuelle FROM classes"),
              (QList<QJsonObject>{
                  {{"id", "c1"}, {"revision_id", 3}, {"frais_inscription", 0}, {"scolarite_annuelle", 0}}}));
    EXPECT_EQ(db.select("SELECT count(*) AS n FROM students WHERE is_local_only = 0").value(0).value("n"), 2);
    for (const char* column : {"matiere_id", "enseignant_id", "creneau_id", "salle_id", "annee_scolaire_id"})
        EXPECT_TRUE(columns(db, "schedules").contains(column)) << column;
    EXPECT_EQ(db.select("SELECT subject_name FROM schedules").value(0).value("subject_name"), "Maths");

    // The order matters: creneau_id stands before date, whereas a column added with ALTER TABLE
    // would come last. The table therefore has to be rebuilt, which SQLite also requires for
    // changing its unique key.
    EXPECT_EQ(columns(db, "attendances"), (QStringList{"id", "student_id", "class_id", "creneau_id", "date",
                                                       "status", "is_synced", "server_revision_id"}));
    // A class known before the upgrade is kept; where the old table had no such column, the value
    // must be null and not a guess.
    const QJsonValue classId = old.hasClassId ? QJsonValue("c1") : QJsonValue(QJsonValue::Null);
    // Old marks, made per day, all move to the slot 'journee'. The sync state must come through
    // untouched: a1 stays unsynced at revision 0, and a2 stays synced at revision 7.
    EXPECT_EQ(db.select("SELECT * FROM attendances ORDER BY id"),
              (QList<QJsonObject>{{{"id", "a1"},
                                   {"student_id", "s1"},
                                   {"class_id", classId},
                                   {"creneau_id", "journee"},
                                   {"date", "2025-03-03"},
                                   {"status", "absent"},
                                   {"is_synced", 0},
                                   {"server_revision_id", 0}},
                                  {{"id", "a2"},
                                   {"student_id", "s2"},
                                   {"class_id", classId},
                                   {"creneau_id", "journee"},
                                   {"date", "2025-03-03"},
                                   {"status", "retard"},
                                   {"is_synced", 1},
                                   {"server_revision_id", 7}}}));
    // Dropping a table drops its indexes too, so the rebuilt one needs this index created again.
    const auto indexes = db.select("SELECT name FROM sqlite_schema WHERE type = 'index' AND tbl_name = "
                                   "'attendances' AND name = 'idx_attendances_class_date_creneau'");
    EXPECT_EQ(indexes.size(), 1);
    EXPECT_TRUE(db.select("SELECT name FROM sqlite_schema WHERE name = 'attendances_v2'").isEmpty());
    // The key is now per slot: the same day takes a second mark for another slot.
    EXPECT_NO_THROW(db.execute("INSERT INTO attendances (id, student_id, date, creneau_id, status) "
                               "VALUES ('a3', 's1', '2025-03-03', 'cr-1', 'present')"));

    // Taken after the upgrade, so the repeat run must recognise a rebuilt table and not rebuild it
    // again.
    const auto upgraded = schema(db);
    db.runSchema();
    EXPECT_EQ(schema(db), upgraded);
}

// The three cases cover a table without class, one with it, and a leftover copy. The lambda turns
// each name into part of the test name, so names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Legacy, UpgradeTest,
                         ::testing::Values(OldAttendance{"NoClassNoSlot", false, false},
                                           OldAttendance{"ClassButNoSlot", true, false},
                                           OldAttendance{"InterruptedEarlierRebuild", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
