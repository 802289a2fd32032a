/*
 * Lays out the server's SQLite tables and tells whether an existing file was written with the same
 * layout. createSchema runs the shared table text, then the creators of the other areas, and
 * finally stores kSchemaVersion in meta. holdsOlderSchema compares that stored value with the
 * constant. It has to be asked before createSchema, which stamps the current version whatever the
 * file held before. The shared tables are created only when missing, so an existing table keeps
 * its old columns; a change of shape therefore takes effect through a new version and a
 * regenerated file.
 */
#include "devserver/Schema.h"

#include "devserver/Dashboards.h"
#include "devserver/Cashier.h"
#include "devserver/Enrolment.h"
#include "devserver/Sql.h"

namespace devserver {

// Every business row carries its school so that each query can be scoped by
// the school of the caller's token.
static const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);

CREATE TABLE IF NOT EXISTS schools (
  id INTEGER PRIMARY KEY, nom TEXT NOT NULL, code TEXT NOT NULL, ville TEXT NOT NULL,
  telephone TEXT, email TEXT);

CREATE TABLE IF NOT EXISTS school_years (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL REFERENCES schools(id),
  libelle TEXT NOT NULL, date_debut TEXT NOT NULL, date_fin TEXT NOT NULL, is_current INTEGER NOT NULL);

CREATE TABLE IF NOT EXISTS levels (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL REFERENCES schools(id),
  code TEXT NOT NULL, libelle TEXT NOT NULL, ordre INTEGER NOT NULL, revision_id INTEGER NOT NULL DEFAULT 1);

CREATE TABLE IF NOT EXISTS classes (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL REFERENCES schools(id),
  level_id INTEGER NOT NULL REFERENCES levels(id), name TEXT NOT NULL, school_year TEXT NOT NULL,
  frais_inscription INTEGER NOT NULL, scolarite_annuelle INTEGER NOT NULL, revision_id INTEGER NOT NULL DEFAULT 1,
  capacite INTEGER);

CREATE TABLE IF NOT EXISTS students (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL REFERENCES schools(id),
  first_name TEXT NOT NULL, last_name TEXT NOT NULL, class_id INTEGER REFERENCES classes(id),
  statut_eleve TEXT, date_naissance TEXT, telephone_parent TEXT, matricule_desps TEXT,
  revision_id INTEGER NOT NULL DEFAULT 1);
CREATE INDEX IF NOT EXISTS idx_students_school ON students(school_id);

-- Students created offline on a terminal keep their local id here so that
-- later changes naming that local id reach the right student.
CREATE TABLE IF NOT EXISTS student_local_ids (
  school_id INTEGER NOT NULL, local_id TEXT NOT NULL, student_id INTEGER NOT NULL REFERENCES students(id),
  PRIMARY KEY (school_id, local_id));

CREATE TABLE IF NOT EXISTS balances (
  student_id INTEGER PRIMARY KEY REFERENCES students(id), school_id INTEGER NOT NULL, balance INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS idx_balances_school ON balances(school_id);

CREATE TABLE IF NOT EXISTS deadlines (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, student_id INTEGER NOT NULL REFERENCES students(id),
  libelle TEXT NOT NULL, amount INTEGER NOT NULL, paid_amount INTEGER NOT NULL, due_date TEXT NOT NULL,
  status TEXT NOT NULL, revision_id INTEGER NOT NULL DEFAULT 1);
CREATE INDEX IF NOT EXISTS idx_deadlines_school ON deadlines(school_id);

CREATE TABLE IF NOT EXISTS employees (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, first_name TEXT NOT NULL, last_name TEXT NOT NULL,
  role TEXT NOT NULL, kind TEXT NOT NULL, telephone TEXT, email TEXT, revision_id INTEGER NOT NULL DEFAULT 1);

CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL REFERENCES schools(id),
  login TEXT NOT NULL UNIQUE, telephone TEXT, password_hash TEXT NOT NULL, role TEXT NOT NULL,
  prenom TEXT NOT NULL, nom TEXT NOT NULL, is_gerant INTEGER NOT NULL DEFAULT 0,
  is_mandataire INTEGER NOT NULL DEFAULT 0, employee_id INTEGER, enseignant_id INTEGER,
  is_demo INTEGER NOT NULL DEFAULT 0);

CREATE TABLE IF NOT EXISTS tokens (
  token_hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id), school_id INTEGER NOT NULL,
  device_id TEXT, device_name TEXT, created_at TEXT NOT NULL, marked_client_at TEXT, return_url TEXT);

CREATE TABLE IF NOT EXISTS devices (
  device_id TEXT PRIMARY KEY, revoked INTEGER NOT NULL DEFAULT 0, first_seen TEXT NOT NULL, revoked_at TEXT);

-- public_id: the id a terminal gave a record it created, which the record
-- keeps; deleted: a slot deleted from the timetable stays known to the
-- sessions and marks that name it.
CREATE TABLE IF NOT EXISTS creneaux (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, libelle TEXT NOT NULL, heure_debut TEXT NOT NULL,
  heure_fin TEXT NOT NULL, type TEXT NOT NULL, ordre INTEGER NOT NULL, revision_id INTEGER NOT NULL DEFAULT 1,
  public_id TEXT, deleted INTEGER NOT NULL DEFAULT 0);

CREATE TABLE IF NOT EXISTS salles (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, nom TEXT NOT NULL, type TEXT NOT NULL,
  active INTEGER NOT NULL DEFAULT 1, revision_id INTEGER NOT NULL DEFAULT 1, public_id TEXT);

CREATE TABLE IF NOT EXISTS matieres (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, nom TEXT NOT NULL, code TEXT NOT NULL,
  revision_id INTEGER NOT NULL DEFAULT 1);

CREATE TABLE IF NOT EXISTS enseignants (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, employee_id INTEGER NOT NULL REFERENCES employees(id),
  nom TEXT NOT NULL, prenom TEXT NOT NULL, matiere_id INTEGER NOT NULL, revision_id INTEGER NOT NULL DEFAULT 1);

CREATE TABLE IF NOT EXISTS schedules (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, class_id INTEGER NOT NULL REFERENCES classes(id),
  matiere_id INTEGER NOT NULL, enseignant_id INTEGER NOT NULL, creneau_id INTEGER NOT NULL,
  salle_id INTEGER, annee_scolaire_id INTEGER NOT NULL, day_of_week TEXT NOT NULL,
  revision_id INTEGER NOT NULL DEFAULT 1, public_id TEXT);
CREATE INDEX IF NOT EXISTS idx_schedules_school ON schedules(school_id);

CREATE TABLE IF NOT EXISTS plages (
  classe_id INTEGER PRIMARY KEY REFERENCES classes(id), school_id INTEGER NOT NULL, mode TEXT NOT NULL,
  revision_id INTEGER NOT NULL DEFAULT 1);

-- Event and canteen ids are text: a terminal's record keeps the UUID it was given.
CREATE TABLE IF NOT EXISTS events (
  id TEXT PRIMARY KEY NOT NULL, school_id INTEGER NOT NULL, title TEXT NOT NULL, type TEXT NOT NULL,
  date_start TEXT NOT NULL, date_end TEXT NOT NULL, description TEXT, lieu TEXT,
  revision_id INTEGER NOT NULL DEFAULT 1);

CREATE TABLE IF NOT EXISTS supplies (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, class_id INTEGER NOT NULL REFERENCES classes(id),
  libelle TEXT NOT NULL, quantite_recommandee INTEGER NOT NULL, est_obligatoire INTEGER NOT NULL,
  revision_id INTEGER NOT NULL DEFAULT 1);

-- creneau_id 0 stands for the whole-day mark.
CREATE TABLE IF NOT EXISTS attendances (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, student_id INTEGER NOT NULL REFERENCES students(id),
  class_id INTEGER, creneau_id INTEGER NOT NULL DEFAULT 0, date TEXT NOT NULL, statut TEXT NOT NULL,
  revision_id INTEGER NOT NULL DEFAULT 1, UNIQUE (student_id, date, creneau_id));
CREATE INDEX IF NOT EXISTS idx_attendances_school ON attendances(school_id);

CREATE TABLE IF NOT EXISTS cantine (
  id TEXT PRIMARY KEY NOT NULL, school_id INTEGER NOT NULL, student_id INTEGER NOT NULL REFERENCES students(id),
  date_repas TEXT NOT NULL, menu TEXT NOT NULL, a_mange INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS idx_cantine_school ON cantine(school_id);

CREATE TABLE IF NOT EXISTS seating (
  class_id INTEGER NOT NULL REFERENCES classes(id), student_id INTEGER NOT NULL REFERENCES students(id),
  school_id INTEGER NOT NULL, row_num INTEGER NOT NULL, col_num INTEGER NOT NULL,
  PRIMARY KEY (class_id, student_id));
CREATE INDEX IF NOT EXISTS idx_seating_school ON seating(school_id);

CREATE TABLE IF NOT EXISTS applied_mutations (
  client_mutation_id TEXT PRIMARY KEY, school_id INTEGER NOT NULL, user_id INTEGER NOT NULL,
  device_id TEXT NOT NULL, entity_type TEXT NOT NULL, entity_id TEXT, action TEXT NOT NULL,
  payload TEXT NOT NULL, result TEXT NOT NULL, times_applied INTEGER NOT NULL DEFAULT 1,
  applied_at TEXT NOT NULL, seq INTEGER NOT NULL);

CREATE TABLE IF NOT EXISTS receipt_ranges (
  id INTEGER PRIMARY KEY, device_id TEXT NOT NULL, school_id INTEGER NOT NULL,
  start_number INTEGER NOT NULL, end_number INTEGER NOT NULL, signature TEXT NOT NULL,
  allocated_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS idx_receipt_ranges_device ON receipt_ranges(device_id);

-- Pushed receipts (`recu`, numbered from a receipt book) and payments taken
-- online (`en_ligne`, no receipt number) in one table, so that the day's
-- figures count both.
CREATE TABLE IF NOT EXISTS payments (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, student_id INTEGER NOT NULL REFERENCES students(id),
  device_id TEXT NOT NULL, receipt_number INTEGER UNIQUE, amount INTEGER NOT NULL,
  method TEXT NOT NULL, signature TEXT NOT NULL, created_at TEXT NOT NULL, client_mutation_id TEXT NOT NULL,
  source TEXT NOT NULL DEFAULT 'recu', poste_cible TEXT, voucher_id INTEGER);
CREATE INDEX IF NOT EXISTS idx_payments_school ON payments(school_id);

-- Cash-office records of the terminals (petty cash, closings, promises,
-- settlements, Wave deposits, RAF requests), under the terminal's own id.
CREATE TABLE IF NOT EXISTS cash_office_records (
  school_id INTEGER NOT NULL, entity_type TEXT NOT NULL, entity_id TEXT NOT NULL, device_id TEXT NOT NULL,
  student_id INTEGER REFERENCES students(id), amount INTEGER, payload TEXT NOT NULL, recorded_at TEXT NOT NULL,
  PRIMARY KEY (school_id, entity_type, entity_id));
)SQL";

// Raised whenever a table changes shape: a data directory written before is
// generated again rather than read with missing columns.
static const char* const kSchemaVersion = "4";

// Three questions in order: does the file hold tables, does it hold meta, and does meta carry the
// current version. Only a file without tables or with exactly the current version gives false. The
// test is for equality, not for a lower number, so a file stamped with a later version counts as
// older too. The function only reads; what happens to the file is up to the caller.
bool holdsOlderSchema(Database& db) {
    // A new, empty file has no layout to be older than, so it must not be reported as one.
    // sqlite_master also lists indexes, hence the condition on type.
    if (db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'") == 0)
        return false;
    // Tables without meta cannot state their version, so they count as an earlier layout. This has
    // to come before the next query, because selecting from a missing table is an SQL error in
    // SQLite.
    if (db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'meta'") == 0)
        return true;
    // key is the primary key of meta, so the count is 0 or 1. A missing version row and a
    // different value both give 0 and so true: with "3" stored and "4" in the constant nothing
    // matches, and the file is reported as older.
    return db.scalar("SELECT COUNT(*) FROM meta WHERE key = 'schema_version' AND value = ?1",
                     {QString::fromLatin1(kSchemaVersion)}) == 0;
}

// Can be run again on a file that already has the current layout: the shared tables and the
// school-life tables are skipped when they exist, and the version row is replaced by the same
// value. It does not compare versions itself, so running it on an older file would mark that file
// as current while its existing tables kept their old columns. Call holdsOlderSchema first.
void createSchema(Database& db) {
    // Comes first because it creates meta, which the version row below needs, and base tables such
    // as schools, students and employees. The text holds many statements, run by this single call.
    db.exec(kSchema);
    // Its declaration says it also gives events and canteen marks text ids in older files. Those
    // tables come from kSchema, so this step stays after it.
    createServicesSchema(db);
    // These tables are not spelled out in SQL here: they are built from the field descriptions in
    // SchoolLifeApi.cpp. Adding, removing or retyping a field there changes a table's shape as
    // much as an edit of kSchema does, and needs a new kSchemaVersion in the same way.
    createSchoolLifeSchema(db);
    createDashboardSchema(db);
    createTeachingSchema(db);
    createCashierSchema(db);
    createAccountSchema(db);
    createEnrolmentSchema(db);
    // Written last, so that the version vouches for the steps before it. If a fresh file is left
    // with meta but without this row, holdsOlderSchema finds no matching version and returns true.
    // REPLACE is needed because key is the primary key: a plain INSERT would fail on the second
    // run.
    db.prepare("INSERT OR REPLACE INTO meta (key, value) VALUES ('schema_version', ?1)")
        .bind(1, QString::fromLatin1(kSchemaVersion))
        .run();
}

} // namespace devserver
