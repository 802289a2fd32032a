// The tables the direction's dashboards read beyond the core ones, and their
// demo rows.

#include "devserver/Dashboards.h"
#include "devserver/Schema.h"
#include "devserver/Sql.h"

#include <QDateTime>
#include <QList>
#include <array>

namespace devserver {

namespace {

// Holds the SQL for the dashboards' extra tables and fills them, along with core tables such as
// payments, grades and expenses, with made-up rows. The schema has to be in place before the demo
// runs, and the demo also reads schools, students, classes, employees, users and deadlines, so
// those rows must exist already. One pass goes school by school in id order, and its steps share a
// single database, one reference day and one stream of draws. Because the draws are consumed in
// sequence, adding, dropping or moving one changes the values that come after it, even with the
// same seed.
const char* const kDashboardSchema = R"SQL(
CREATE TABLE IF NOT EXISTS opening_balances (
  school_id INTEGER PRIMARY KEY, caisse INTEGER NOT NULL, banque INTEGER NOT NULL, mobile_money INTEGER NOT NULL);

CREATE TABLE IF NOT EXISTS payment_cancellations (
  payment_id INTEGER PRIMARY KEY REFERENCES payments(id), school_id INTEGER NOT NULL, cancelled_at TEXT NOT NULL);

-- One planned amount per expense category (by its name) and month (YYYY-MM).
CREATE TABLE IF NOT EXISTS budget_lines (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, mois TEXT NOT NULL, categorie TEXT NOT NULL,
  prevu INTEGER NOT NULL);

-- type: titulaire, vacataire or contractuel.
CREATE TABLE IF NOT EXISTS contracts (
  employee_id INTEGER PRIMARY KEY REFERENCES employees(id), school_id INTEGER NOT NULL, type TEXT NOT NULL);

-- statut: en_attente or payee.
CREATE TABLE IF NOT EXISTS payslips (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, employee_id INTEGER NOT NULL REFERENCES employees(id),
  mois TEXT NOT NULL, net INTEGER NOT NULL, primes INTEGER NOT NULL, avances INTEGER NOT NULL,
  retenues INTEGER NOT NULL, statut TEXT NOT NULL);

CREATE TABLE IF NOT EXISTS evaluations (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, class_id INTEGER NOT NULL, matiere_id INTEGER NOT NULL,
  date_limite TEXT NOT NULL, notes_saisies INTEGER NOT NULL);

CREATE TABLE IF NOT EXISTS staff_absences (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, employee_id INTEGER NOT NULL, date TEXT NOT NULL);

CREATE TABLE IF NOT EXISTS absence_notes (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, student_id INTEGER NOT NULL, date TEXT NOT NULL,
  traite INTEGER NOT NULL);

CREATE TABLE IF NOT EXISTS sms_accounts (school_id INTEGER PRIMARY KEY, solde INTEGER NOT NULL);

-- kind: information or relance.
CREATE TABLE IF NOT EXISTS sms_messages (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, sent_at TEXT NOT NULL, kind TEXT NOT NULL);

CREATE TABLE IF NOT EXISTS reminders (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, student_id INTEGER NOT NULL, date TEXT NOT NULL);

-- kind: financiere or pointage.
CREATE TABLE IF NOT EXISTS school_alerts (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, kind TEXT NOT NULL, critique INTEGER NOT NULL,
  titre TEXT NOT NULL, message TEXT NOT NULL, ouverte INTEGER NOT NULL);

-- What an office asks of a user on a day; rows sharing an item_key are one task.
CREATE TABLE IF NOT EXISTS instructions (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, user_id INTEGER NOT NULL, item_key TEXT NOT NULL,
  titre TEXT NOT NULL, bureau TEXT NOT NULL, date TEXT NOT NULL, faite INTEGER NOT NULL);
)SQL";

// The same mixing as the core demo, on a stream of its own.
class Draws {
public:
    // Xoring the seed with a constant gives this stream a different starting state from one
    // started on the plain seed, so the two do not repeat each other's draws.
    explicit Draws(quint64 seed)
        : m_state(seed ^ 0xDA5B0A4D5ull) {}
    int below(int n) {
        // This is the splitmix64 step: the state grows by a fixed odd amount and a mixed copy is
        // returned. The arithmetic is unsigned, so overflow simply wraps.
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The result lies in 0 to n - 1, and n of zero or less gives 0 instead of a division by
        // zero. The state has already moved by then, so even such a call uses up a draw.
        return n <= 0 ? 0 : int(z % quint64(n));
    }

private:
    quint64 m_state;
};

// Gives YYYY-MM-DD. Callers append a time to it for timestamps, and its first seven characters are
// the month, which the budget query in expenses() relies on.
QString iso(const QDate& day) {
    return day.toString(Qt::ISODate);
}

// Position matters here: expenses() picks by i % 4, and entry 0 is the category that ends up over
// budget. The names hold accented letters, so they are read with fromUtf8.
const std::array<const char*, 4> kCategories = {"Fournitures", "Électricité", "Entretien", "Transport"};
// The draw in payments() is below(3), so its bound has to follow the length of this list.
const std::array<const char*, 3> kMethods = {"ESPECES", "CHEQUE", "MOBILE_MONEY"};

class DashboardDemo {
public:
    // An invalid o.today falls back to the current UTC date. For repeatable rows the caller must
    // fix both the day and the seed, and start from the same core data.
    DashboardDemo(Database& db, const DemoOptions& o)
        : m_db(db)
        , m_draws(o.seed)
        , m_today(o.today.isValid() ? o.today : QDateTime::currentDateTimeUtc().date()) {}

    void run() {
        // The ids are gathered before anything is written, so the inserts do not run while this
        // query is still open. ORDER BY keeps the draws assigned to the same schools on each run.
        QList<qint64> schools;
        Statement st = m_db.prepare("SELECT id FROM schools ORDER BY id");
        while (st.next())
            schools << st.integer(0);
        // The school with the lowest id counts as the first one, which gives it the budget lines
        // and the larger SMS balance.
        for (qsizetype i = 0; i < schools.size(); ++i)
            school(schools[i], i == 0);
    }

private:
    // Meant to run once per school: opening_balances has school_id as its primary key, so a second
    // plain INSERT for the same school conflicts. The order of the calls below also fixes which
    // draws each step receives.
    void school(qint64 id, bool first) {
        m_db.prepare("INSERT INTO opening_balances (school_id, caisse, banque, mobile_money) VALUES (?1, ?2, ?3, ?4)")
            .bindAll({id, 250000, 9000000, 300000})
            .run();
        payments(id);
        grades(id);
        expenses(id, first);
        staff(id);
        schoolLife(id, first);
        instructions(id);
    }

    // A year of payments summing to each pupil's paid amount, taken at the
    // web cash desk, whose numbers come from a range of their own so that a
    // book allotted later never repeats one; two more this month were cancelled.
    void payments(qint64 school) {
        // The school year starts on 1 September. In March 2025 that is 1 September 2024, and in
        // October 2025 it is 1 September 2025.
        const QDate yearStart(m_today.month() >= 9 ? m_today.year() : m_today.year() - 1, 9, 1);
        // On 1 September itself the distance is 0, and qMax raises it to 1. Since below(span)
        // stops at span - 1, drawn days run from the start of the year to yesterday, or to the
        // first day itself.
        const int span = qMax(1, int(yearStart.daysTo(m_today)));
        struct Row {
            qint64 student;
            qint64 amount;
            QString method;
            QDate day;
        };
        QList<Row> rows;
        Statement paid = m_db.prepare("SELECT student_id, SUM(paid_amount) FROM deadlines WHERE school_id = ?1 "
                                      "GROUP BY student_id HAVING SUM(paid_amount) > 0 ORDER BY student_id");
        paid.bind(1, school);
        while (paid.next()) {
            const qint64 student = paid.integer(0);
            qint64 left = paid.integer(1);
            const int parts = 1 + m_draws.below(3);
            for (int k = 0; k < parts && left > 0; ++k) {
                // Parts before the last take about half of what is left, rounded down to a
                // multiple of 5000 and at least 5000; the last takes the remainder. For 45000 in
                // three parts: 20000, then 10000, then 15000.
                const qint64 amount = k == parts - 1 ? left : qMax<qint64>(5000, left / 2 / 5000 * 5000);
                left -= amount;
                // One pupil in twenty paid their last part today.
                const QDate day = (k == parts - 1 && student % 20 == 0) ? m_today
                                                                         : yearStart.addDays(m_draws.below(span));
                rows.append({student, amount, QString::fromLatin1(kMethods[size_t(m_draws.below(3))]), day});
            }
        }
        // These extra payments are not part of the sums in deadlines, which is why they are
        // cancelled below. They must be appended last, because the insert loop recognises them by
        // position. A school without payments gets none.
        const qint64 firstStudent = rows.isEmpty() ? 0 : rows.first().student;
        for (int k = 0; k < 2 && firstStudent; ++k)
            rows.append({firstStudent, 10000, QStringLiteral("ESPECES"), m_today.addDays(-k)});

        // The maximum is taken over every school and device, so the new range starts after all
        // existing ones. If the highest end is 500 and there are 40 rows, this school gets 501 to
        // 540.
        const qint64 first = m_db.scalar("SELECT COALESCE(MAX(end_number), 0) + 1 FROM receipt_ranges");
        const qint64 last = first + rows.size() - 1;
        m_db.prepare("INSERT INTO receipt_ranges (device_id, school_id, start_number, end_number, signature, "
                     "allocated_at) VALUES ('caisse-web', ?1, ?2, ?3, 'caisse-web', ?4)")
            .bindAll({school, first, last, iso(yearStart) + QStringLiteral("T07:00:00.000Z")})
            .run();
        Statement ins = m_db.prepare(
            "INSERT INTO payments (school_id, student_id, device_id, receipt_number, amount, method, signature, "
            "created_at, client_mutation_id) VALUES (?1, ?2, 'caisse-web', ?3, ?4, ?5, 'caisse-web', ?6, ?7)");
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            ins.reset();
            // Receipt number and client_mutation_id both come from first + i, so they stay
            // distinct from row to row and from school to school.
            ins.bindAll({school, r.student, first + i, r.amount, r.method,
                         iso(r.day) + QStringLiteral("T09:00:00.000Z"),
                         QStringLiteral("caisse-web-%1").arg(first + i)})
                .run();
            // The last two rows are the extra payments appended above. lastInsertId() has to be
            // read before the cancellation is itself inserted, while it still refers to the
            // payment.
            if (i >= rows.size() - 2)
                m_db.prepare("INSERT INTO payment_cancellations (payment_id, school_id, cancelled_at) "
                             "VALUES (?1, ?2, ?3)")
                    .bindAll({m_db.lastInsertId(), school, iso(m_today) + QStringLiteral("T11:00:00.000Z")})
                    .run();
        }
    }

    // The term's marks in every subject, as the grade grid pushes them (out of
    // 20, one per subject and day); the school's first class averages under 10.
    void grades(qint64 school) {
        const qint64 weakClass = m_db.scalar("SELECT MIN(id) FROM classes WHERE school_id = ?1", {school});
        const QStringList subjects = gradeSubjects().keys();
        Statement pupils = m_db.prepare("SELECT id, class_id FROM students WHERE school_id = ?1 ORDER BY id");
        pupils.bind(1, school);
        Statement ins =
            m_db.prepare("INSERT INTO grades (school_id, student_id, subject, score, max_score, date) "
                         "VALUES (?1, ?2, ?3, ?4, 20, ?5)");
        while (pupils.next()) {
            // The draw adds 0 to 8 to centre - 4, so marks run from 3 to 11 in the weak class and
            // from 8 to 16 elsewhere. The qBound in the insert only matters if these centres are
            // changed.
            const int centre = pupils.integer(1) == weakClass ? 7 : 12;
            for (const QString& subject : subjects) {
                // Gives two marks per subject, dated 7 and 14 days before the reference day.
                for (int week = 1; week <= 2; ++week) {
                    ins.reset();
                    ins.bindAll({school, pupils.integer(0), subject,
                                 qBound(0, centre - 4 + m_draws.below(9), 20),
                                 iso(m_today.addDays(-7 * week))})
                        .run();
                }
            }
        }
    }

    // Expenses in every status this month and last; school 1 alone keeps a
    // monthly budget, with one line over.
    void expenses(qint64 school, bool withBudget) {
        QList<qint64> categories;
        for (const char* name : kCategories) {
            m_db.prepare("INSERT INTO expense_categories (school_id, nom) VALUES (?1, ?2)")
                .bindAll({school, QString::fromUtf8(name)})
                .run();
            // Kept in the order of kCategories, so that categories[i % 4] and the name in the
            // label refer to the same category.
            categories << m_db.lastInsertId();
        }
        Statement ins = m_db.prepare("INSERT INTO expenses (school_id, libelle, category_id, montant, statut, "
                                     "date_depense, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        const std::array<const char*, 3> statuses = {"approuvee", "soumise", "rejetee"};
        // As 4 and 3 share no factor, twelve rows pair each category with each status exactly
        // once.
        for (int i = 0; i < 12; ++i) {
            // The first eight rows fall in the current month and wrap at today's day number, so
            // none lies in the future: on the 3rd, the days go 1, 2, 3, 1, 2, 3, 1, 2. The other
            // four go to last month, where addMonths shortens a day that month lacks, such as 31
            // March to the end of February.
            const QDate day = i < 8 ? QDate(m_today.year(), m_today.month(), 1 + i % m_today.day())
                                    : m_today.addMonths(-1);
            ins.reset();
            ins.bindAll({school, QStringLiteral("%1 n° %2").arg(QString::fromUtf8(kCategories[size_t(i % 4)])).arg(i + 1),
                         categories[i % 4], 10000 * (1 + m_draws.below(8)), statuses[size_t(i % 3)], iso(day),
                         iso(day) + QStringLiteral("T08:00:00Z")})
                .run();
        }
        if (!withBudget)
            return;
        const QString month = m_today.toString(QStringLiteral("yyyy-MM"));
        for (size_t c = 0; c < kCategories.size(); ++c) {
            // Reads back what was just inserted, so it has to follow the loop above. Only approved
            // expenses of this month count, and COALESCE gives 0 for a category that has none.
            const qint64 spent = m_db.scalar(
                "SELECT COALESCE(SUM(e.montant), 0) FROM expenses e JOIN expense_categories k ON k.id = e.category_id "
                "WHERE e.school_id = ?1 AND k.nom = ?2 AND e.statut = 'approuvee' "
                "AND substr(COALESCE(e.date_depense, e.created_at), 1, 7) = ?3",
                {school, QString::fromUtf8(kCategories[c]), month});
            // Category 0 is planned 5000 below what was spent, the others 50000 above. With 40000
            // spent, the first is planned at 35000 and so runs over; a category with nothing spent
            // gets 50000.
            const qint64 planned = c == 0 ? qMax<qint64>(0, spent - 5000) : spent + 50000;
            m_db.prepare("INSERT INTO budget_lines (school_id, mois, categorie, prevu) VALUES (?1, ?2, ?3, ?4)")
                .bindAll({school, month, QString::fromUtf8(kCategories[c]), planned})
                .run();
        }
    }

    // Contracts, this month's payslips (some paid) and an absent teacher.
    void staff(qint64 school) {
        const QString month = m_today.toString(QStringLiteral("yyyy-MM"));
        const std::array<const char*, 3> types = {"titulaire", "vacataire", "contractuel"};
        Statement emp = m_db.prepare("SELECT id, kind FROM employees WHERE school_id = ?1 ORDER BY id");
        emp.bind(1, school);
        // Counts all employees, teachers or not, and drives the rotations below. Contract type and
        // payslip status both use n % 3, so a teacher who is titulaire is also one whose payslip
        // is en_attente.
        int n = 0;
        qint64 absentTeacher = 0;
        while (emp.next()) {
            const qint64 id = emp.integer(0);
            const bool teacher = emp.text(1) == QLatin1String("enseignant");
            // Keeps the first teacher met, which is the one with the lowest id; 0 means none was
            // found and no absence is written.
            if (teacher && !absentTeacher)
                absentTeacher = id;
            m_db.prepare("INSERT INTO contracts (employee_id, school_id, type) VALUES (?1, ?2, ?3)")
                .bindAll({id, school, teacher ? types[size_t(n % 3)] : "titulaire"})
                .run();
            // The net is drawn between 150000 and 340000 on its own; it is not worked out from
            // primes, avances and retenues. The first employee, at n = 0, gets all three of those
            // amounts.
            m_db.prepare("INSERT INTO payslips (school_id, employee_id, mois, net, primes, avances, retenues, statut) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
                .bindAll({school, id, month, 150000 + 10000 * m_draws.below(20), n % 4 == 0 ? 15000 : 0,
                          n % 5 == 0 ? 20000 : 0, n % 6 == 0 ? 5000 : 0, n % 3 == 0 ? "en_attente" : "payee"})
                .run();
            ++n;
        }
        if (absentTeacher)
            m_db.prepare("INSERT INTO staff_absences (school_id, employee_id, date) VALUES (?1, ?2, ?3)")
                .bindAll({school, absentTeacher, iso(m_today)})
                .run();
    }

    // Open alerts, untreated absence notes, SMS, reminders, late evaluations
    // and today's roll call in half the classes.
    void schoolLife(qint64 school, bool first) {
        struct Alert {
            const char* kind;
            int critical;
            const char* title;
            const char* message;
            int open;
        };
        const Alert alerts[] = {
            {"financiere", 1, "Caisse non rapprochée", "La clôture d'hier présente un écart de 15 000 F.", 1},
            {"financiere", 0, "Dépense sans justificatif", "Deux dépenses approuvées attendent leur pièce.", 1},
            {"financiere", 0, "Relance bancaire", "Le relevé du mois dernier est rapproché.", 0},
            {"pointage", 0, "Pointage manquant", "Un enseignant n'a pas pointé ce matin.", 1},
            {"pointage", 0, "Retard répété", "Trois retards cette semaine pour le même agent.", 1},
        };
        for (const Alert& a : alerts)
            m_db.prepare("INSERT INTO school_alerts (school_id, kind, critique, titre, message, ouverte) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
                .bindAll({school, a.kind, a.critical, QString::fromUtf8(a.title), QString::fromUtf8(a.message), a.open})
                .run();
        QList<qint64> pupils;
        Statement st = m_db.prepare("SELECT id FROM students WHERE school_id = ?1 ORDER BY id LIMIT 8");
        st.bind(1, school);
        while (st.next())
            pupils << st.integer(0);
        // With eight pupils, the first five have an untreated note and the first four a reminder.
        // Note dates cycle through today, yesterday and the day before. A smaller school just gets
        // fewer rows.
        for (qsizetype i = 0; i < pupils.size(); ++i) {
            m_db.prepare("INSERT INTO absence_notes (school_id, student_id, date, traite) VALUES (?1, ?2, ?3, ?4)")
                .bindAll({school, pupils[i], iso(m_today.addDays(-int(i % 3))), i < 5 ? 0 : 1})
                .run();
            if (i < 4)
                m_db.prepare("INSERT INTO reminders (school_id, student_id, date) VALUES (?1, ?2, ?3)")
                    .bindAll({school, pupils[i], iso(m_today)})
                    .run();
        }
        m_db.prepare("INSERT INTO sms_accounts (school_id, solde) VALUES (?1, ?2)")
            .bindAll({school, first ? 420 : 35})
            .run();
        // The minute is built as 1 followed by i, giving 08:10 to 08:14, so i must stay a single
        // digit.
        for (int i = 0; i < 5; ++i)
            m_db.prepare("INSERT INTO sms_messages (school_id, sent_at, kind) VALUES (?1, ?2, ?3)")
                .bindAll({school, iso(m_today) + QStringLiteral("T08:1%1:00.000Z").arg(i),
                          i < 3 ? "information" : "relance"})
                .run();
        const qint64 firstClass = m_db.scalar("SELECT MIN(id) FROM classes WHERE school_id = ?1", {school});
        const qint64 subject = m_db.scalar("SELECT MIN(id) FROM matieres WHERE school_id = ?1", {school});
        // Deadlines for i = 0, 1, 2 passed two, three and four days ago, and the last two are five
        // days ahead. Only i = 1 has its marks entered, which leaves two evaluations late.
        for (int i = 0; i < 5; ++i)
            m_db.prepare("INSERT INTO evaluations (school_id, class_id, matiere_id, date_limite, notes_saisies) "
                         "VALUES (?1, ?2, ?3, ?4, ?5)")
                .bindAll({school, firstClass, subject, iso(m_today.addDays(i < 3 ? -2 - i : 5)), i == 1 ? 1 : 0})
                .run();

        Statement classes = m_db.prepare("SELECT id FROM classes WHERE school_id = ?1 ORDER BY id");
        classes.bind(1, school);
        int index = 0;
        while (classes.next()) {
            // Takes the first, third, fifth class and so on, so five classes give three roll calls
            // and the others have none added here.
            if (index++ % 2)
                continue;
            Statement roll = m_db.prepare("SELECT id FROM students WHERE class_id = ?1 ORDER BY id");
            roll.bind(1, classes.integer(0));
            while (roll.next()) {
                // Out of 100 values, 0 to 89 give present, 90 to 95 absent and 96 to 99 retard. OR
                // IGNORE leaves an attendance already stored for the same key as it is, though the
                // draw is still used up.
                const int r = m_draws.below(100);
                m_db.prepare("INSERT OR IGNORE INTO attendances (school_id, student_id, class_id, creneau_id, date, "
                             "statut) VALUES (?1, ?2, ?3, 0, ?4, ?5)")
                    .bindAll({school, roll.integer(0), classes.integer(0), iso(m_today),
                              r < 90 ? "present" : (r < 96 ? "absent" : "retard")})
                    .run();
            }
        }
    }

    // Three instructions for the director, two of them one task.
    void instructions(qint64 school) {
        // MIN over no rows is NULL, which COALESCE turns into 0, the sign that the school has no
        // director and gets no instructions. With several directors, the lowest id receives them.
        const qint64 director =
            m_db.scalar("SELECT COALESCE(MIN(id), 0) FROM users WHERE school_id = ?1 AND role = 'directeur'", {school});
        if (!director)
            return;
        const std::array<std::array<const char*, 3>, 3> rows = {{
            {"conseil-classe", "Préparer le conseil de classe de 3ème", "Secrétariat"},
            {"conseil-classe", "Relire les appréciations de 3ème", "Vie scolaire"},
            {"emploi-du-temps", "Valider l'emploi du temps modifié", "Direction des études"},
        }};
        // The first two rows share the key conseil-classe but come from different offices, so they
        // are one task with two instructions. All start as not done.
        for (const auto& r : rows)
            m_db.prepare("INSERT INTO instructions (school_id, user_id, item_key, titre, bureau, date, faite) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0)")
                .bindAll({school, director, r[0], QString::fromUtf8(r[1]), QString::fromUtf8(r[2]), iso(m_today)})
                .run();
    }

    Database& m_db;
    Draws m_draws;
    QDate m_today;
};

} // namespace

// Can be repeated on an existing database, since each table is created only if missing. For the
// same reason, a column changed in the SQL above does not reach a table that already exists.
void createDashboardSchema(Database& db) {
    db.exec(kDashboardSchema);
}

// Call it once, after createDashboardSchema() and after the core rows are in. It only adds rows
// and clears nothing beforehand.
void generateDashboardDemo(Database& db, const DemoOptions& options) {
    DashboardDemo(db, options).run();
}

} // namespace devserver
