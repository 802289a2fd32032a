/*
 * Creates the cash desk's tables and fills them with demo rows for each school that has pupils.
 * The schema must exist first, and so must the schools, users, classes, pupils and balances,
 * because the demo rows are derived from them. One reference day is passed down and nearly all
 * dates are counted back from it, so the same day and the same base data give the same rows.
 * Within a school the order matters: payments are inserted before vouchers claim them, and
 * categories before the expenses that use their ids. Nothing looks for demo rows already present,
 * so the generator expects to run once on a database.
 */
#include "devserver/Cashier.h"

#include "devserver/Schema.h"
#include "devserver/Sql.h"

#include <QDateTime>
#include <QList>
#include <array>

namespace devserver {

// Online payments live in `payments` beside the pushed receipts; a Wave
// payment waits for its deposit until a voucher takes it.
static const char* const kCashierSchema = R"SQL(
CREATE TABLE IF NOT EXISTS enrolments (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, student_id INTEGER NOT NULL REFERENCES students(id),
  fee_due INTEGER NOT NULL, fee_paid INTEGER NOT NULL DEFAULT 0, statut TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS idx_enrolments_school ON enrolments(school_id);
CREATE INDEX IF NOT EXISTS idx_enrolments_student ON enrolments(student_id);

CREATE TABLE IF NOT EXISTS wave_vouchers (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, reference TEXT NOT NULL, date_depot TEXT NOT NULL,
  validated_by INTEGER REFERENCES users(id));

-- The first answer of every online payment, by its idempotency key.
CREATE TABLE IF NOT EXISTS payment_requests (
  school_id INTEGER NOT NULL, idempotency_key TEXT NOT NULL, content TEXT NOT NULL, result TEXT NOT NULL,
  payment_id INTEGER NOT NULL REFERENCES payments(id),
  PRIMARY KEY (school_id, idempotency_key));

CREATE TABLE IF NOT EXISTS expense_categories (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, nom TEXT NOT NULL);

-- Every expense of a school, entered at the cash desk or elsewhere: the
-- cashier lists and approves them, the direction dashboards count them. An
-- expense without a date counts from the day it was entered.
CREATE TABLE IF NOT EXISTS expenses (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, libelle TEXT NOT NULL,
  category_id INTEGER REFERENCES expense_categories(id), montant INTEGER NOT NULL,
  statut TEXT NOT NULL CHECK (statut IN ('soumise', 'approuvee', 'rejetee')), date_depense TEXT,
  created_at TEXT NOT NULL, approved_by INTEGER);
CREATE INDEX IF NOT EXISTS idx_expenses_school ON expenses(school_id);

CREATE TABLE IF NOT EXISTS student_reports (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, student_id INTEGER NOT NULL REFERENCES students(id),
  motif TEXT NOT NULL, statut TEXT NOT NULL CHECK (statut IN ('ouvert', 'clos')), created_at TEXT NOT NULL);
)SQL";

// Each statement in the script carries IF NOT EXISTS, so this can run again on a filled database
// without losing rows. For the same reason a column added to the script does not reach a table
// that already exists.
void createCashierSchema(Database& db) {
    db.exec(kCashierSchema);
}

namespace {

QString iso(const QDate& d) {
    return d.toString(Qt::ISODate);
}

// Takes the user with the lowest id when several share the role. A user with no linked employee
// gives 0 rather than NULL.
qint64 employeeOf(Database& db, qint64 schoolId, const char* role) {
    return db.scalar("SELECT COALESCE(employee_id, 0) FROM users WHERE school_id = ?1 AND role = ?2 "
                     "ORDER BY id LIMIT 1",
                     {schoolId, QString::fromLatin1(role)});
}

// Reads the pupils first, then writes the demo rows from those lists in one pass. The pupil order
// by id is what makes the choices below repeatable.
void school(Database& db, qint64 schoolId, const QDate& today) {
    QList<qint64> students;
    QList<qint64> owing;
    {
        // The inner block ends this read before the inserts start. The LEFT JOIN keeps pupils
        // without a balance row; they go into students but not into owing, since only a negative
        // balance counts as a debt.
        Statement st = db.prepare("SELECT s.id, b.balance FROM students s LEFT JOIN balances b "
                                  "ON b.student_id = s.id WHERE s.school_id = ?1 ORDER BY s.id");
        st.bind(1, schoolId);
        while (st.next()) {
            students << st.integer(0);
            if (!st.isNull(1) && st.integer(1) < 0)
                owing << st.integer(0);
        }
    }
    // An empty list must stop here, because the indexes below are taken modulo its size and a zero
    // size would divide by zero.
    if (students.isEmpty())
        return;

    // Every fee status: one in five not paid yet, one in five in part.
    {
        // The fee comes from the pupil's class, so a pupil without a class gets no enrolment.
        // Multiplying before halving keeps a full payment exact: for a fee of 25001, one half
        // gives 12500 and two halves give 25001.
        Statement ins = db.prepare(
            "INSERT INTO enrolments (school_id, student_id, fee_due, fee_paid, statut) "
            "SELECT ?1, s.id, c.frais_inscription, ?3 * c.frais_inscription / 2, ?4 FROM students s "
            "JOIN classes c ON c.id = s.class_id WHERE s.id = ?2");
        for (int i = 0; i < students.size(); ++i) {
            // The value counts the halves of the fee already paid. Indexes 0, 5, 10 pay nothing,
            // 1, 6, 11 pay one half, and the other three of each five pay both.
            const int halves = i % 5 == 0 ? 0 : (i % 5 == 1 ? 1 : 2);
            ins.reset();
            ins.bindAll({schoolId, students[i], halves,
                         halves == 0 ? QStringLiteral("preinscrit")
                                     : (halves == 1 ? QStringLiteral("partiel") : QStringLiteral("total"))})
                .run();
        }
    }

    // A month of online payments up to today, every mode each day.
    const std::array<const char*, 5> modes = {"especes", "cheque", "virement", "wave", "orange_money"};
    // Prepared once and reset for each row. The receipt number stays NULL and the device empty, as
    // these rows come from no device.
    Statement pay = db.prepare(
        "INSERT INTO payments (school_id, student_id, device_id, receipt_number, amount, method, signature, "
        "created_at, client_mutation_id, source, poste_cible) "
        "VALUES (?1, ?2, '', NULL, ?3, ?4, '', ?5, ?6, 'en_ligne', 'auto')");
    // Runs on across days and modes, 0 to 149, so it gives each payment its own mutation id and
    // also picks the pupil and the amount.
    int n = 0;
    for (int back = 29; back >= 0; --back) {
        const QDate day = today.addDays(-back);
        for (size_t m = 0; m < modes.size(); ++m, ++n) {
            pay.reset();
            // As 7 leaves 1 when divided by 6, the amount steps through 5000, 10000 up to 30000
            // and starts again at n = 6. Five modes against six amounts means that a given mode
            // gets a different amount from one day to the next. The minutes are 10, 19, 28, 37 and
            // 46, two digits each, so the timestamps sort correctly as text.
            pay.bindAll({schoolId, students[n % students.size()], 5000 * (1 + (n * 7) % 6), modes[m],
                         iso(day) + QStringLiteral("T09:%1:00Z").arg(10 + int(m) * 9),
                         QStringLiteral("demo-%1-%2").arg(schoolId).arg(n)})
                .run();
        }
    }

    // Wave money older than a week went to the bank on two vouchers, one
    // checked by the accountant; the last days' money waits (some of it for
    // more than 48 hours).
    const qint64 accountant = db.scalar(
        "SELECT id FROM users WHERE school_id = ?1 AND role = 'comptable' ORDER BY id LIMIT 1", {schoolId});
    // Each pair is the first and last day of a window, counted back from today and both included.
    // The windows touch without overlapping, so no payment changes voucher; days 6 to 0 lie
    // outside and keep their payments waiting.
    const std::array<std::pair<int, int>, 2> windows = {{{29, 15}, {14, 7}}};
    for (size_t v = 0; v < windows.size(); ++v) {
        // The deposit falls on the day after the window ends: 14 days ago for the first voucher, 6
        // days ago for the second.
        const QDate deposit = today.addDays(-windows[v].second + 1);
        db.prepare("INSERT INTO wave_vouchers (school_id, reference, date_depot, validated_by) "
                   "VALUES (?1, ?2, ?3, ?4)")
            .bindAll({schoolId, QStringLiteral("BW-%1-%2").arg(schoolId).arg(v + 1, 3, 10, QChar('0')),
                      iso(deposit), v == 0 ? QVariant(accountant) : QVariant()})
            .run();
        // The new voucher's id is read straight after its insert, before another insert can
        // replace it. The update takes the school's Wave payments by date, whichever code inserted
        // them. The first ten characters of the timestamp are the day, which compares correctly as
        // text.
        db.prepare("UPDATE payments SET voucher_id = ?1 WHERE school_id = ?2 AND method = 'wave' "
                   "AND substr(created_at, 1, 10) BETWEEN ?3 AND ?4")
            .bindAll({db.lastInsertId(), schoolId, iso(today.addDays(-windows[v].first)),
                      iso(today.addDays(-windows[v].second))})
            .run();
    }

    // Expenses in every status, one without a category, one without a date.
    const std::array<const char*, 4> categories = {"Fournitures de bureau", "Entretien des locaux",
                                                   "Électricité et eau", "Transport"};
    // Filled in the same order as the names, so that an expense can refer to its category by
    // position.
    QList<qint64> categoryIds;
    for (const char* c : categories) {
        db.prepare("INSERT INTO expense_categories (school_id, nom) VALUES (?1, ?2)")
            .bindAll({schoolId, QString::fromUtf8(c)})
            .run();
        categoryIds << db.lastInsertId();
    }
    // One demo expense, with its category as a position in the list above and its age in days. In
    // both fields -1 becomes NULL in the table.
    struct Expense {
        const char* libelle;
        int category; // -1: none
        int amount;
        const char* statut;
        int daysBack; // -1: no date
    };
    // The ages matter to the monthly figures: 40 days back is outside the current month whatever
    // the day, while 20 days back may fall in this month or the last.
    const std::array<Expense, 8> expenses = {{
        {"Ramettes de papier A4", 0, 42500, "soumise", 1},
        {"Réparation des robinets", 1, 18000, "soumise", 3},
        {"Achat de craies et d'éponges", -1, 7500, "soumise", 2},
        {"Facture d'électricité d'octobre", 2, 96000, "approuvee", 20},
        {"Carburant du car scolaire", 3, 55000, "approuvee", 6},
        {"Produits d'entretien", 1, 23000, "approuvee", -1},
        {"Cartouches d'imprimante", 0, 64000, "rejetee", 4},
        {"Location de bâches", 1, 30000, "rejetee", 40},
    }};
    for (const Expense& e : expenses) {
        // An undated expense keeps a NULL date, but its entry time below is today, because the age
        // is raised from -1 to 0. It therefore counts in the current month.
        const QVariant date = e.daysBack < 0 ? QVariant() : QVariant(iso(today.addDays(-e.daysBack)));
        db.prepare("INSERT INTO expenses (school_id, libelle, category_id, montant, statut, date_depense, "
                   "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
            .bindAll({schoolId, QString::fromUtf8(e.libelle),
                      e.category < 0 ? QVariant() : QVariant(categoryIds[e.category]), e.amount, e.statut, date,
                      iso(today.addDays(-qMax(0, e.daysBack))) + QStringLiteral("T08:00:00Z")})
            .run();
    }

    // Some debtors are absent today, were reminded, or have an open report.
    Statement absent = db.prepare(
        "INSERT INTO attendances (school_id, student_id, class_id, creneau_id, date, statut) "
        "SELECT school_id, id, class_id, 0, ?2, 'absent' FROM students WHERE id = ?1 "
        "ON CONFLICT (student_id, date, creneau_id) DO UPDATE SET statut = 'absent', "
        "revision_id = revision_id + 1");
    Statement remind = db.prepare("INSERT INTO reminders (school_id, student_id, date) VALUES (?1, ?2, ?3)");
    // Absences are taken from the front of the debtors and reminders from the back. With eight or
    // more debtors the two groups are distinct, with fewer they overlap, and with none nothing is
    // written. The first three reminders are dated today, the fourth two days ago.
    for (int i = 0; i < qMin(4, int(owing.size())); ++i) {
        // If the pupil already has a row for that day and slot, the insert turns it into an
        // absence and raises its revision instead of failing on the duplicate.
        absent.reset();
        absent.bindAll({owing[i], iso(today)}).run();
        remind.reset();
        remind.bindAll({schoolId, owing[owing.size() - 1 - i], iso(today.addDays(i < 3 ? 0 : -2))}).run();
    }
    Statement report = db.prepare("INSERT INTO student_reports (school_id, student_id, motif, statut, "
                                  "created_at) VALUES (?1, ?2, ?3, ?4, ?5)");
    const std::array<std::pair<const char*, const char*>, 3> reports = {
        {{"Bagarre dans la cour", "ouvert"}, {"Retards répétés", "ouvert"}, {"Tenue non conforme", "clos"}}};
    for (size_t i = 0; i < reports.size(); ++i) {
        report.reset();
        // The modulo lets a school with one or two pupils still get all three reports. They are
        // dated today, yesterday and the day before.
        report
            .bindAll({schoolId, students[qsizetype(i) % students.size()], QString::fromUtf8(reports[i].first),
                      reports[i].second, iso(today.addDays(-int(i))) + QStringLiteral("T10:00:00Z")})
            .run();
    }

    // The cashier holds both delegations, the accountant the collection one,
    // granted by the founder for the year.
    const qint64 founder =
        db.scalar("SELECT COALESCE(MIN(id), 0) FROM users WHERE school_id = ?1 AND role = 'fondateur'", {schoolId});
    const std::array<std::pair<const char*, const char*>, 3> grants = {
        {{"caissiere", "recouvrement"}, {"caissiere", "wave"}, {"comptable", "recouvrement"}}};
    for (size_t i = 0; i < grants.size(); ++i) {
        const auto& [role, type] = grants[i];
        // The ids end in 1 to 3 within a school and contain the school's id, so they differ
        // between schools. The period runs from 60 days before the reference day to 300 days after
        // it.
        grantDelegation(db,
                        {.id = QStringLiteral("demo-%1-%2").arg(schoolId).arg(i + 1),
                         .schoolId = schoolId,
                         .employeeId = employeeOf(db, schoolId, role),
                         .type = QString::fromLatin1(type),
                         .start = iso(today.addDays(-60)),
                         .end = iso(today.addDays(300)),
                         .reason = QStringLiteral("Délégation de la caisse pour l'année"),
                         .grantedBy = founder});
    }
}

} // namespace

void generateCashierDemoData(Database& db, const DemoOptions& options) {
    // Without a fixed day the UTC date is used, in line with the Z timestamps written above.
    const QDate today = options.today.isValid() ? options.today : QDateTime::currentDateTimeUtc().date();
    Statement schools = db.prepare("SELECT id FROM schools ORDER BY id");
    QList<qint64> ids;
    while (schools.next())
        ids << schools.integer(0);
    // The ids are collected before this loop, so the school list is read to its end before any row
    // is written.
    for (qint64 id : ids)
        school(db, id, today);
}

} // namespace devserver
