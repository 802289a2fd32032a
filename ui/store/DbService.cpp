/*
 * Opens the local database through the bridge, brings its tables to the current shape and passes
 * statements on with the handle it was given. init() must come first: it stores the handle, which
 * the upgrade and all later statements go through. The upgrade creates missing tables, adds
 * missing columns by looking at what a table has, and builds each index after the columns it
 * names. Each step is guarded, so the whole sequence can run again on a database that is already
 * current.
 */
#include "ui/store/DbService.h"

#include <QFile>
#include <QSet>

namespace brevaro::store {

namespace {

using host::HostError;

const QString kNotInitialized = QStringLiteral("Database not initialized");

// Definitions used by the schema upgrade. Every one is guarded, so on a
// database made by the first migration only the tables that migration does
// not have are created.

const char* const kOfflineMutations = R"(CREATE TABLE IF NOT EXISTS offline_mutations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    client_mutation_id TEXT NOT NULL UNIQUE,
    entity_type TEXT NOT NULL,
    entity_id TEXT,
    action TEXT NOT NULL,
    payload TEXT NOT NULL,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    status TEXT DEFAULT 'PENDING'
))";

// Finds the rows of one status, such as 'PENDING', without scanning the whole table.
const char* const kMutationsStatusIndex =
    "CREATE INDEX IF NOT EXISTS idx_mutations_status ON offline_mutations(status)";

// IF NOT EXISTS leaves an older table exactly as it is, so a column added to this text also needs
// an ALTER TABLE in runSchema(), as the two fee columns have.
const char* const kClasses = R"(CREATE TABLE IF NOT EXISTS classes (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    school_year TEXT NOT NULL,
    frais_inscription INTEGER NOT NULL DEFAULT 0,
    scolarite_annuelle INTEGER NOT NULL DEFAULT 0,
    revision_id INTEGER NOT NULL DEFAULT 0
))";

// class_id may be NULL, so a student can exist without a class. is_local_only is also added by
// runSchema() to tables made before it.
const char* const kStudents = R"(CREATE TABLE IF NOT EXISTS students (
    id TEXT PRIMARY KEY,
    first_name TEXT NOT NULL,
    last_name TEXT NOT NULL,
    class_id TEXT,
    revision_id INTEGER NOT NULL DEFAULT 0,
    is_local_only INTEGER NOT NULL DEFAULT 0
))";

// The student is the primary key, so each has at most one balance row. SQLite enforces the
// reference to students only on connections where foreign_keys is on.
const char* const kStudentBalances = R"(CREATE TABLE IF NOT EXISTS student_balances (
    student_id TEXT PRIMARY KEY,
    balance REAL DEFAULT 0,
    revision_id INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (student_id) REFERENCES students(id)
))";

// With `kind`: the pull writes it, so a table created here without it would
// reject every pulled staff member.
const char* const kEmployees = R"(CREATE TABLE IF NOT EXISTS employees (
    id TEXT PRIMARY KEY,
    first_name TEXT NOT NULL,
    last_name TEXT NOT NULL,
    role TEXT,
    kind TEXT NOT NULL DEFAULT 'personnel',
    revision_id INTEGER NOT NULL DEFAULT 0
))";

// is_synced, server_revision_id and max_score have defaults but no NOT NULL: leaving them out of
// an INSERT gives 0, 0 and 20.0, while an explicit NULL is stored as NULL.
const char* const kGrades = R"(CREATE TABLE IF NOT EXISTS grades (
    id TEXT PRIMARY KEY,
    student_id TEXT NOT NULL,
    subject TEXT NOT NULL,
    score REAL NOT NULL,
    max_score REAL DEFAULT 20.0,
    date TEXT NOT NULL,
    is_synced BOOLEAN DEFAULT 0,
    server_revision_id INTEGER DEFAULT 0,
    FOREIGN KEY (student_id) REFERENCES students(id)
))";

// The number columns may be NULL, so a reader has to allow for a book without a range.
// AUTOINCREMENT keeps the id of a deleted book from being given out again.
const char* const kReceiptBooks = R"(CREATE TABLE IF NOT EXISTS receipt_books (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    start_number INTEGER,
    end_number INTEGER,
    current_number INTEGER,
    signature TEXT,
    status TEXT DEFAULT 'ACTIVE'
))";

// CURRENT_TIMESTAMP is in UTC, so created_at needs converting before it is shown as local time.
const char* const kOfflinePayments = R"(CREATE TABLE IF NOT EXISTS offline_payments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    receipt_number INTEGER NOT NULL,
    student_id TEXT NOT NULL,
    amount REAL NOT NULL,
    method TEXT NOT NULL,
    status TEXT DEFAULT 'PENDING',
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (student_id) REFERENCES students(id)
))";

// One row per key. The TEXT affinity stores a number as text, so 42 is read back as '42'.
const char* const kSyncMetadata = R"(CREATE TABLE IF NOT EXISTS sync_metadata (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
))";

// Names are stored beside the ids, so a lesson can be shown without joining other tables. The ids
// after class_id may be NULL, which matches the form in which runSchema() adds them to older
// tables.
const char* const kSchedules = R"(CREATE TABLE IF NOT EXISTS schedules (
    id TEXT PRIMARY KEY,
    class_id TEXT NOT NULL,
    matiere_id TEXT,
    enseignant_id TEXT,
    creneau_id TEXT,
    salle_id TEXT,
    annee_scolaire_id TEXT,
    teacher_name TEXT,
    subject_name TEXT NOT NULL,
    room_name TEXT,
    day_of_week TEXT NOT NULL,
    start_time TEXT NOT NULL,
    end_time TEXT NOT NULL,
    revision_id INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (class_id) REFERENCES classes(id)
))";

// ordre is not unique and defaults to 0, so several slots may share a value and a sort on it alone
// does not settle their order.
const char* const kScheduleCreneaux = R"(CREATE TABLE IF NOT EXISTS schedule_creneaux (
    id TEXT PRIMARY KEY,
    libelle TEXT NOT NULL,
    heure_debut TEXT NOT NULL,
    heure_fin TEXT NOT NULL,
    type TEXT NOT NULL DEFAULT 'cours',
    ordre INTEGER NOT NULL DEFAULT 0,
    revision_id INTEGER NOT NULL DEFAULT 0
))";

// A room inserted without the active flag counts as 1.
const char* const kScheduleSalles = R"(CREATE TABLE IF NOT EXISTS schedule_salles (
    id TEXT PRIMARY KEY,
    nom TEXT NOT NULL,
    type TEXT,
    active INTEGER NOT NULL DEFAULT 1,
    revision_id INTEGER NOT NULL DEFAULT 0
))";

const char* const kScheduleMatieres = R"(CREATE TABLE IF NOT EXISTS schedule_matieres (
    id TEXT PRIMARY KEY,
    nom TEXT NOT NULL,
    code TEXT,
    revision_id INTEGER NOT NULL DEFAULT 0
))";

const char* const kScheduleEnseignants = R"(CREATE TABLE IF NOT EXISTS schedule_enseignants (
    id TEXT PRIMARY KEY,
    nom TEXT NOT NULL,
    prenom TEXT,
    revision_id INTEGER NOT NULL DEFAULT 0
))";

// The class is both the key and the reference, so a class has at most one row here, with mode
// 'libre' unless another is given.
const char* const kSchedulePlages = R"(CREATE TABLE IF NOT EXISTS schedule_plages (
    classe_id TEXT PRIMARY KEY,
    classe TEXT NOT NULL,
    mode TEXT NOT NULL DEFAULT 'libre',
    revision_id INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (classe_id) REFERENCES classes(id)
))";

// The attendance columns and keys, shared by the table and its rebuild copy.
const char* const kAttendanceBody = R"( (
    id TEXT PRIMARY KEY,
    student_id TEXT NOT NULL,
    class_id TEXT,
    creneau_id TEXT NOT NULL DEFAULT 'journee',
    date TEXT NOT NULL,
    status TEXT NOT NULL,
    is_synced INTEGER NOT NULL DEFAULT 0,
    server_revision_id INTEGER NOT NULL DEFAULT 0,
    UNIQUE (student_id, date, creneau_id),
    FOREIGN KEY (student_id) REFERENCES students(id)
))";

// The default for updated_at applies on insertion only; an UPDATE has to set the time itself.
const char* const kPreinscriptionDrafts = R"(CREATE TABLE IF NOT EXISTS preinscription_drafts (
    id TEXT PRIMARY KEY,
    payload TEXT NOT NULL,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
))";

const char* const kPreinscriptionNiveaux = R"(CREATE TABLE IF NOT EXISTS preinscription_niveaux (
    id TEXT PRIMARY KEY,
    code TEXT,
    libelle TEXT NOT NULL,
    revision_id INTEGER NOT NULL DEFAULT 0
))";

// Tables of records created here whose screens list the latest ones.
const char* const kRecentListTables[] = {"offline_conges",
                                         "offline_suppleances",
                                         "offline_signalements",
                                         "offline_sorties_anticipees",
                                         "offline_billets_reprise",
                                         "offline_infirmerie_visites",
                                         "offline_internat_pointages"};

// Each name gets the same table shape from snapshotTable(), so adding one here is enough to have
// its table created at the next upgrade.
const char* const kSnapshotTables[] = {"pilotage_snapshot",      "strategie_snapshot",
                                       "pedagogie_snapshot",     "comptable_dashboard_snapshot",
                                       "depenses_list_snapshot", "navigation_snapshot"};

// The key allows one snapshot per etablissement_id, so storing a newer one means replacing the
// row. fetched_at has no default and must be supplied by the writer.
QString snapshotTable(const char* name) {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\n"
                          "    etablissement_id INTEGER PRIMARY KEY,\n"
                          "    payload TEXT NOT NULL,\n"
                          "    fetched_at TEXT NOT NULL\n"
                          ")")
        .arg(QLatin1String(name));
}

} // namespace

// The bridge is borrowed, not owned, and has to outlive this object.
DbService::DbService(host::LocalDatabase* bridge)
    : m_bridge(bridge) {}

// An empty handle means that nothing has been loaded. Every statement passes through here, so a
// call made too early throws instead of reaching the bridge.
const QString& DbService::handle() const {
    if (m_db.isEmpty())
        throw HostError(kNotInitialized);
    return m_db;
}

// The handle is stored before the upgrade because runSchema() returns at once without one and its
// statements need it.
void DbService::init() {
    m_db = m_bridge->load(address);
    runSchema();
    // The upgrade touched every table once; its pages need not stay cached.
    execute(QStringLiteral("PRAGMA shrink_memory"));
}

// Does nothing, without an error, when no database is loaded. The steps are ordered: a table comes
// before the check of its columns, and the columns before the indexes that use them. The tables in
// kRecentListTables are indexed without a check, so they have to exist already; CREATE INDEX fails
// on a missing table, even with IF NOT EXISTS.
void DbService::runSchema() {
    if (m_db.isEmpty())
        return;

    auto run = [this](const QString& sql) { execute(sql); };
    // Table names here are fixed identifiers of this schema, never data.
    auto columnsOf = [this](const char* table) {
        QSet<QString> names;
        const host::RowSet rows = read(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table)));
        const int name = rows.column(QLatin1StringView("name"));
        for (const auto row : rows)
            names.insert(row.text(name));
        return names;
    };

    // 1. Outbox.
    run(QString::fromLatin1(kOfflineMutations));
    run(QString::fromLatin1(kMutationsStatusIndex));

    // 2-3. Classes and their fee columns.
    run(QString::fromLatin1(kClasses));
    {
        // A table just created has both columns and is left alone; an older one gains whichever is
        // missing, with 0 in its existing rows. SQLite accepts a NOT NULL column in ADD COLUMN
        // only with a non-null default.
        const auto columns = columnsOf("classes");
        if (!columns.contains(QStringLiteral("frais_inscription")))
            run(QStringLiteral(
                "ALTER TABLE classes ADD COLUMN frais_inscription INTEGER NOT NULL DEFAULT 0"));
        if (!columns.contains(QStringLiteral("scolarite_annuelle")))
            run(QStringLiteral(
                "ALTER TABLE classes ADD COLUMN scolarite_annuelle INTEGER NOT NULL DEFAULT 0"));
    }

    // 4. Core tables.
    for (const char* sql :
         {kStudents, kStudentBalances, kEmployees, kGrades, kReceiptBooks, kOfflinePayments, kSyncMetadata})
        run(QString::fromLatin1(sql));

    // 5. Timetable.
    run(QString::fromLatin1(kSchedules));
    {
        // The set is read once for the whole loop, which works because the listed names are all
        // different. Existing lessons get NULL in each added column.
        const auto columns = columnsOf("schedules");
        for (const char* column :
             {"matiere_id", "enseignant_id", "creneau_id", "salle_id", "annee_scolaire_id"})
            if (!columns.contains(QLatin1String(column)))
                run(QStringLiteral("ALTER TABLE schedules ADD COLUMN %1 TEXT").arg(QLatin1String(column)));
    }
    for (const char* sql :
         {kScheduleCreneaux, kScheduleSalles, kScheduleMatieres, kScheduleEnseignants, kSchedulePlages})
        run(QString::fromLatin1(sql));

    // 6. Attendance and enrolment.
    if (!columnsOf("students").contains(QStringLiteral("is_local_only")))
        run(QStringLiteral("ALTER TABLE students ADD COLUMN is_local_only INTEGER NOT NULL DEFAULT 0"));
    // On a database without the table this creates the final form, and both checks below then find
    // nothing to do.
    run(QStringLiteral("CREATE TABLE IF NOT EXISTS attendances") + QString::fromLatin1(kAttendanceBody));
    {
        // The order of the two checks matters: class_id is added first because the copy made by
        // the rebuild selects it.
        const auto columns = columnsOf("attendances");
        if (!columns.contains(QStringLiteral("class_id")))
            run(QStringLiteral("ALTER TABLE attendances ADD COLUMN class_id TEXT"));
        // The slot belongs to the UNIQUE key, which ALTER TABLE cannot change, so the table is
        // rebuilt. Every old mark becomes one for 'journee'; afterwards the same student can have
        // a second mark on that day under another slot. The copy needs at most one old row per
        // student and date, since two would collide on the new key. Dropping the old table also
        // drops its indexes, which is why the index is created after this block.
        if (!columns.contains(QStringLiteral("creneau_id"))) {
            // One transaction for the whole rebuild: stopped half-way, it would
            // otherwise leave an empty attendances table and the marks stranded
            // in attendances_v2. A copy left by such an earlier attempt only
            // duplicates rows still in attendances, so it is dropped first.
            executeBatch({
                {QStringLiteral("DROP TABLE IF EXISTS attendances_v2"), {}},
                {QStringLiteral("CREATE TABLE attendances_v2") + QString::fromLatin1(kAttendanceBody), {}},
                {QStringLiteral(
                     "INSERT INTO attendances_v2 (id, student_id, class_id, creneau_id, date, status, "
                     "is_synced, server_revision_id) SELECT id, student_id, class_id, 'journee', date, "
                     "status, is_synced, server_revision_id FROM attendances"),
                 {}},
                {QStringLiteral("DROP TABLE attendances"), {}},
                {QStringLiteral("ALTER TABLE attendances_v2 RENAME TO attendances"), {}},
            });
        }
    }
    // A slot's progress and a sheet's marks are read by class, date and slot,
    // whatever the age of the file.
    run(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_attendances_class_date_creneau "
                       "ON attendances(class_id, date, creneau_id)"));
    run(QString::fromLatin1(kPreinscriptionDrafts));
    run(QString::fromLatin1(kPreinscriptionNiveaux));

    // The canteen and bus rolls are read by day (and trip) at every choice.
    if (!columnsOf("offline_cantine_pointages").isEmpty())
        run(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_cantine_date ON offline_cantine_pointages(date_repas)"));
    // Guarded like the canteen index, since this method does not create the table. With
    // date_trajet first, the index serves a search by day alone as well as one by day and trip.
    if (!columnsOf("offline_transport_pointages").isEmpty())
        run(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_transport_date_trip "
                           "ON offline_transport_pointages(date_trajet, type_trajet)"));

    // 7. Snapshots of server views.
    for (const char* table : kSnapshotTables)
        run(snapshotTable(table));

    // 8. The record screens list their table's latest rows: by index, not by
    // sorting the whole table at every save.
    for (const char* table : kRecentListTables)
        run(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_%1_created_at ON %1(created_at)")
                .arg(QLatin1String(table)));
}

// handle() is evaluated before the bridge is called, so an unopened database throws here.
host::RowSet DbService::read(const QString& sql, const QJsonArray& values) const {
    return m_bridge->read(handle(), sql, values);
}

// Builds a JSON object for each row, which costs more than reading by position.
QList<QJsonObject> DbService::select(const QString& sql, const QJsonArray& values) const {
    return read(sql, values).objects();
}

// Const because only the handle is read; the database itself may well change.
host::ExecuteResult DbService::execute(const QString& sql, const QJsonArray& values) const {
    return m_bridge->execute(handle(), sql, values);
}

// The attendance rebuild in runSchema() depends on the list succeeding or failing as a whole.
QList<host::ExecuteResult> DbService::executeBatch(const QList<host::SqlStatement>& statements) const {
    return m_bridge->executeBatch(handle(), statements);
}

// A missing resource throws, so the bridge is not handed a migration without statements.
host::Migration initialMigration() {
    QFile file(QStringLiteral(":/store/migration_0001_create_initial_tables.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw HostError(QStringLiteral("the first migration is missing from the resources"));
    // Read as bytes and decoded once: the checksum is taken over exactly
    // these bytes again when the bridge encodes the text.
    return host::Migration{1, QStringLiteral("create_initial_tables"), QString::fromUtf8(file.readAll())};
}

} // namespace brevaro::store
