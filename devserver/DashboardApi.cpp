// The direction's dashboards, computed from the caller's school's tables at
// each request, and today's instructions of the caller.

#include "devserver/Dashboards.h"
#include "devserver/Schema.h"
#include "devserver/ServerCore.h"
#include "devserver/Sql.h"

#include <QJsonArray>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace devserver {

namespace {

// Gives yyyy-MM-dd, the form in which the queries below compare days as plain text.
QString iso(const QDate& day) {
    return day.toString(Qt::ISODate);
}

// Gives the first seven characters of an ISO date, to match the substr(..., 1, 7) and the mois
// columns in the queries.
QString monthOf(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM"));
}

// Meant for display only: 11.666 becomes 11.67. The thresholds below are tested on the unrounded
// value.
double rounded2(double value) {
    return std::round(value * 100) / 100;
}

// ---- money --------------------------------------------------------------------

// Payments that were not cancelled.
const char* const kLivePayments =
    "FROM payments p WHERE p.school_id = ?1 AND NOT EXISTS "
    "(SELECT 1 FROM payment_cancellations c WHERE c.payment_id = p.id)";

// The fields today and month are receipts of a period, while cash, bank and mobile are running
// balances, and only those three enter the total. The last field is a number of cancellations, not
// an amount.
struct Treasury {
    qint64 today = 0, month = 0, cash = 0, bank = 0, mobile = 0, cancelledThisMonth = 0;
    qint64 total() const { return cash + bank + mobile; }
};

// The shared payment clause already uses ?1 for the school and the alias p, so each query that
// extends it must add its own condition as ?2. COALESCE turns the NULL sum of an empty table into
// 0.
Treasury treasuryOf(Database& db, qint64 school, const QDate& today) {
    Treasury t;
    t.today = db.scalar((QByteArray("SELECT COALESCE(SUM(amount), 0) ") + kLivePayments +
                         " AND substr(p.created_at, 1, 10) = ?2")
                            .constData(),
                        {school, iso(today)});
    t.month = db.scalar((QByteArray("SELECT COALESCE(SUM(amount), 0) ") + kLivePayments +
                         " AND substr(p.created_at, 1, 7) = ?2")
                            .constData(),
                        {school, monthOf(today)});
    // Has no date limit, since a balance builds up from all live payments since the opening.
    auto byMethod = [&](const char* method) {
        return db.scalar((QByteArray("SELECT COALESCE(SUM(amount), 0) ") + kLivePayments + " AND p.method = ?2")
                             .constData(),
                         {school, method});
    };
    Statement opening =
        db.prepare("SELECT caisse, banque, mobile_money FROM opening_balances WHERE school_id = ?1");
    opening.bind(1, school);
    // A school without an opening row starts from 0. The row stays current while the other queries
    // run, so its columns can still be read in the lines below. With an opening cash of 100000,
    // cash payments of 50000 and approved expenses of 20000, the cash box holds 130000.
    const bool hasOpening = opening.next();
    // Approved expenses are paid from the cash box, payslips by bank transfer.
    t.cash = (hasOpening ? opening.integer(0) : 0) + byMethod("ESPECES") -
             db.scalar("SELECT COALESCE(SUM(montant), 0) FROM expenses WHERE school_id = ?1 AND statut = 'approuvee'",
                       {school});
    // Payslips that are still waiting do not lower the bank balance; payrollOf, by contrast, adds
    // them to its net total.
    t.bank = (hasOpening ? opening.integer(1) : 0) + byMethod("CHEQUE") -
             db.scalar("SELECT COALESCE(SUM(net), 0) FROM payslips WHERE school_id = ?1 AND statut = 'payee'", {school});
    t.mobile = (hasOpening ? opening.integer(2) : 0) + byMethod("MOBILE_MONEY");
    // Counts by the month of the cancellation, not of the payment. A March payment cancelled in
    // April adds one to April here, and its amount disappears from every sum.
    t.cancelledThisMonth = db.scalar("SELECT COUNT(*) FROM payment_cancellations WHERE school_id = ?1 "
                                     "AND substr(cancelled_at, 1, 7) = ?2",
                                     {school, monthOf(today)});
    return t;
}

// What is overdue: instalments due before today and not fully paid.
const char* const kOverdue = "FROM deadlines d WHERE d.school_id = ?1 AND d.due_date < ?2 AND d.paid_amount < d.amount";

// Builds the common part of a pupil's entry, to which the callers add their own figure. A pupil
// without a class has no "classe" key, and an unknown id gives an empty object. It runs one query
// per call, so the callers keep their lists short, at 20, 5 and 8 entries.
QJsonObject pupilEntry(Database& db, qint64 studentId) {
    Statement st = db.prepare("SELECT s.first_name, s.last_name, c.name FROM students s "
                              "LEFT JOIN classes c ON c.id = s.class_id WHERE s.id = ?1");
    st.bind(1, studentId);
    QJsonObject entry;
    if (st.next()) {
        entry.insert("eleve", QJsonObject{{"prenom", st.text(0)}, {"nom", st.text(1)}});
        if (!st.isNull(2))
            entry.insert("classe", QJsonObject{{"nom", st.text(2)}});
    }
    return entry;
}

// Waiting expenses are counted whatever their month; the other figures belong to the current
// month. hasBudget tells a month without budget lines from one whose lines add up to zero.
struct Expenses {
    qint64 waiting = 0, approvedThisMonth = 0, rejectedThisMonth = 0, spentThisMonth = 0;
    QJsonArray byCategory;
    bool hasBudget = false;
    qint64 planned = 0, overLines = 0;
};

// An expense counts in the month of its date, else of the day it was entered.
#define BREVARO_EXPENSE_MONTH "substr(COALESCE(e.date_depense, e.created_at), 1, 7)"

// The month expression is a macro so that it joins the SQL literals at compile time. It names the
// alias e, so a query that uses it must give expenses that alias.
Expenses expensesOf(Database& db, qint64 school, const QDate& today) {
    Expenses e;
    const QString month = monthOf(today);
    e.waiting = db.scalar("SELECT COUNT(*) FROM expenses WHERE school_id = ?1 AND statut = 'soumise'", {school});
    e.approvedThisMonth = db.scalar("SELECT COUNT(*) FROM expenses e WHERE e.school_id = ?1 "
                                    "AND e.statut = 'approuvee' AND " BREVARO_EXPENSE_MONTH " = ?2",
                                    {school, month});
    e.rejectedThisMonth = db.scalar("SELECT COUNT(*) FROM expenses e WHERE e.school_id = ?1 "
                                    "AND e.statut = 'rejetee' AND " BREVARO_EXPENSE_MONTH " = ?2",
                                    {school, month});
    e.spentThisMonth = db.scalar("SELECT COALESCE(SUM(e.montant), 0) FROM expenses e WHERE e.school_id = ?1 "
                                 "AND e.statut = 'approuvee' AND " BREVARO_EXPENSE_MONTH " = ?2",
                                 {school, month});
    // Groups by the category's name rather than its id, with expenses that have no category under
    // one label. The name as second sort key keeps the order stable when totals are equal.
    Statement cats = db.prepare("SELECT COALESCE(k.nom, 'Sans catégorie') AS categorie, SUM(e.montant) "
                                "FROM expenses e LEFT JOIN expense_categories k ON k.id = e.category_id "
                                "WHERE e.school_id = ?1 AND e.statut = 'approuvee' AND " BREVARO_EXPENSE_MONTH " = ?2 "
                                "GROUP BY categorie ORDER BY SUM(e.montant) DESC, categorie");
    cats.bindAll({school, month});
    while (cats.next())
        e.byCategory.append(QJsonObject{{"categorie", cats.text(0)}, {"total", cats.integer(1)}});
    // Counted apart from the planned sum, because a sum of 0 would not show whether any line
    // exists.
    e.hasBudget = db.scalar("SELECT COUNT(*) FROM budget_lines WHERE school_id = ?1 AND mois = ?2", {school, month}) > 0;
    e.planned = db.scalar("SELECT COALESCE(SUM(prevu), 0) FROM budget_lines WHERE school_id = ?1 AND mois = ?2",
                          {school, month});
    // A budget line finds its expenses through the category's name, so renaming a category
    // detaches it from its line. The comparison is strict: with 50000 planned, spending 50000 is
    // within budget and 50001 is over. An expense without a category belongs to no line, though it
    // still counts in the month's spending.
    e.overLines = db.scalar(
        "SELECT COUNT(*) FROM budget_lines b WHERE b.school_id = ?1 AND b.mois = ?2 AND b.prevu < "
        "(SELECT COALESCE(SUM(e.montant), 0) FROM expenses e JOIN expense_categories k ON k.id = e.category_id "
        "WHERE e.school_id = b.school_id AND k.nom = b.categorie AND e.statut = 'approuvee' "
        "AND " BREVARO_EXPENSE_MONTH " = b.mois)",
        {school, month});
    return e;
}

#undef BREVARO_EXPENSE_MONTH

// Two counts of payslips, then sums of money over all the month's payslips, whether paid or
// waiting.
struct Payroll {
    qint64 waiting = 0, paid = 0, net = 0, bonuses = 0, advances = 0, deductions = 0;
};

// In SQLite a comparison yields 0 or 1, so summing it counts the matching rows. A month without
// payslips would give NULL sums, which COALESCE turns into zeros.
Payroll payrollOf(Database& db, qint64 school, const QDate& today) {
    Payroll p;
    Statement st = db.prepare(
        "SELECT COALESCE(SUM(statut = 'en_attente'), 0), COALESCE(SUM(statut = 'payee'), 0), COALESCE(SUM(net), 0), "
        "COALESCE(SUM(primes), 0), COALESCE(SUM(avances), 0), COALESCE(SUM(retenues), 0) "
        "FROM payslips WHERE school_id = ?1 AND mois = ?2");
    st.bindAll({school, monthOf(today)});
    // The values are assigned by position, so the order of the selected columns must stay that of
    // the struct's fields.
    if (st.next())
        p = {st.integer(0), st.integer(1), st.integer(2), st.integer(3), st.integer(4), st.integer(5)};
    return p;
}

// ---- school life ----------------------------------------------------------------

// ---- results ------------------------------------------------------------------

// The pushed grades scaled to 20, averaged per pupil; a class or subject
// averages its grades.
const char* const kScaled = "g.score * 20.0 / g.max_score";

// Keeps a missing average as JSON null, so that no grades is not shown as an average of 0.
QJsonValue averageOr(Statement& st, int column) {
    return st.isNull(column) ? QJsonValue(QJsonValue::Null) : QJsonValue(rounded2(st.real(column)));
}

// The pupils under 8 are also counted among those under 10.
struct Pupils {
    qint64 under10 = 0, under8 = 0;
    QJsonArray lowest; // the pupils under 10, lowest first
};

// Grades of 12/20 and 3/10 scale to 12 and 6 and average 9, so this pupil is under 10 but not
// under 8. A pupil without grades forms no group and is not counted. Because the test uses the
// exact average, 9.996 counts as under 10 although it rounds to 10.
Pupils strugglingPupils(Database& db, qint64 school) {
    Pupils p;
    Statement st = db.prepare((QByteArray("SELECT g.student_id, AVG(") + kScaled +
                               ") AS m FROM grades g WHERE g.school_id = ?1 GROUP BY g.student_id "
                               "HAVING m < 10 ORDER BY m, g.student_id")
                                  .constData());
    st.bind(1, school);
    while (st.next()) {
        ++p.under10;
        const double mark = st.real(1);
        if (mark < 8)
            ++p.under8;
        // Only the list stops at eight; the loop goes on so that both counts cover every pupil
        // found.
        if (p.lowest.size() < 8) {
            QJsonObject entry = pupilEntry(db, st.integer(0));
            entry.insert("moyenne", rounded2(mark));
            p.lowest.append(entry);
        }
    }
    return p;
}

// Averages the grades directly, so a pupil with many grades weighs more than one with few. The
// query returns a row even without grades, and its NULL then becomes a JSON null.
QJsonValue schoolAverage(Database& db, qint64 school) {
    Statement st =
        db.prepare((QByteArray("SELECT AVG(") + kScaled + ") FROM grades g WHERE g.school_id = ?1").constData());
    st.bind(1, school);
    st.next();
    return averageOr(st, 0);
}

// The average follows the pupils who are in the class now, so a pupil who changes class takes the
// grades along. With examOnly, ?2 is 1 and only the two listed level codes pass; otherwise ?2 = 0
// lets every level through. A class must have an existing level to appear, because of the inner
// join.
QJsonArray classResults(Database& db, qint64 school, bool examOnly = false) {
    Statement st = db.prepare(
        (QByteArray("SELECT c.name, l.libelle, (SELECT COUNT(*) FROM students s WHERE s.class_id = c.id), "
                    "(SELECT AVG(") +
         kScaled +
         ") FROM grades g JOIN students s ON s.id = g.student_id WHERE s.class_id = c.id) "
         "FROM classes c JOIN levels l ON l.id = c.level_id WHERE c.school_id = ?1 "
         "AND (?2 = 0 OR l.code IN ('3E', 'TLE')) ORDER BY l.ordre, c.name")
            .constData());
    st.bindAll({school, examOnly ? 1 : 0});
    QJsonArray out;
    while (st.next()) {
        QJsonObject klass{{"nom", st.text(0)}, {"effectif", st.integer(2)}, {"moyenne", averageOr(st, 3)}};
        // The flag also changes the shape of an entry: exam classes carry their level, the others
        // a difficulty mark. A class without grades is not marked as in difficulty.
        if (examOnly)
            klass.insert("niveau", st.text(1));
        else
            klass.insert("en_difficulte", !st.isNull(3) && st.real(3) < 10);
        out.append(QJsonObject{{"classe", klass}});
    }
    return out;
}

QJsonArray subjectResults(Database& db, qint64 school) {
    Statement st = db.prepare((QByteArray("SELECT g.subject, AVG(") + kScaled +
                               ") FROM grades g WHERE g.school_id = ?1 GROUP BY g.subject")
                                  .constData());
    st.bind(1, school);
    // By the subject's name, as the grade grid writes it.
    QMap<QString, double> byName;
    // Translates the subject's code to its name and falls back to the code when no name is known.
    // The map then yields the subjects sorted by that name, which the query's own order would not.
    while (st.next())
        byName.insert(gradeSubjects().value(st.text(0), st.text(0)), st.real(1));
    QJsonArray out;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        out.append(QJsonObject{{"matiere", QJsonObject{{"nom", it.key()},
                                                       {"moyenne", rounded2(it.value())},
                                                       {"en_difficulte", it.value() < 10}}}});
    return out;
}

// With criticalOnly off, ?3 is 0 and the last condition holds for every row, so one query serves
// both counts.
qint64 openAlerts(Database& db, qint64 school, const char* kind, bool criticalOnly = false) {
    return db.scalar("SELECT COUNT(*) FROM school_alerts WHERE school_id = ?1 AND kind = ?2 AND ouverte = 1 "
                     "AND (?3 = 0 OR critique = 1)",
                     {school, kind, criticalOnly ? 1 : 0});
}

} // namespace

// Compares the exact role name, so any other role, or another spelling, is refused. The set is
// built once, at the first call.
bool seesDirectionDashboards(const QString& role) {
    static const QSet<QString> roles{"super_admin", "fondateur", "gestionnaire", "directeur", "directeur_adjoint"};
    return roles.contains(role);
}

// Gathers the figures first, then derives the alerts and the actions from them, so that the
// numbers in a message match those shown further down in the same answer.
QJsonObject pilotageView(Database& db, qint64 school, const QDate& today) {
    const Treasury t = treasuryOf(db, school, today);
    const Expenses e = expensesOf(db, school, today);
    const Payroll pay = payrollOf(db, school, today);
    const QString day = iso(today);

    QJsonArray overdue;
    // One entry per instalment, oldest first, so a pupil with two overdue instalments can appear
    // twice.
    Statement late = db.prepare((QByteArray("SELECT d.student_id, d.amount - d.paid_amount ") + kOverdue +
                                 " ORDER BY d.due_date, d.id LIMIT 20")
                                    .constData());
    late.bindAll({school, day});
    while (late.next()) {
        QJsonObject entry = pupilEntry(db, late.integer(0));
        entry.insert("reste", late.integer(1));
        overdue.append(entry);
    }
    // The total and the number of pupils use the same overdue clause as the list but without its
    // limit, so they also cover the instalments after the twentieth. The pupils are counted once
    // each, however many instalments they owe.
    const qint64 totalOverdue =
        db.scalar((QByteArray("SELECT COALESCE(SUM(d.amount - d.paid_amount), 0) ") + kOverdue).constData(),
                  {school, day});
    const qint64 latePupils =
        db.scalar((QByteArray("SELECT COUNT(DISTINCT d.student_id) ") + kOverdue).constData(), {school, day});

    // Only rows with creneau_id 0 are counted. There is one such row per pupil and day, as the
    // upsert on pupil, date and slot in CashierData.cpp relies on, so this counts pupils and
    // leaves other slots out.
    const qint64 absences = db.scalar("SELECT COUNT(*) FROM attendances WHERE school_id = ?1 AND date = ?2 "
                                      "AND creneau_id = 0 AND statut = 'absent'",
                                      {school, day});
    const qint64 lateness = db.scalar("SELECT COUNT(*) FROM attendances WHERE school_id = ?1 AND date = ?2 "
                                      "AND creneau_id = 0 AND statut = 'retard'",
                                      {school, day});
    // Not limited to today: an untreated note stays in the count until it is dealt with.
    const qint64 notes =
        db.scalar("SELECT COUNT(*) FROM absence_notes WHERE school_id = ?1 AND traite = 0", {school});
    // MAX gives a row even when the school has no account, so the balance is then 0 and the low
    // balance alert below appears.
    const qint64 sms = db.scalar("SELECT COALESCE(MAX(solde), 0) FROM sms_accounts WHERE school_id = ?1", {school});
    // The kind separates ordinary messages from payment reminders, which the next query counts, so
    // no message is in both figures.
    const qint64 smsToday = db.scalar("SELECT COUNT(*) FROM sms_messages WHERE school_id = ?1 "
                                      "AND substr(sent_at, 1, 10) = ?2 AND kind = 'information'",
                                      {school, day});
    const qint64 remindersSent = db.scalar("SELECT COUNT(*) FROM sms_messages WHERE school_id = ?1 "
                                           "AND substr(sent_at, 1, 10) = ?2 AND kind = 'relance'",
                                           {school, day});
    const qint64 remindedToday = db.scalar(
        "SELECT COUNT(DISTINCT student_id) FROM reminders WHERE school_id = ?1 AND date = ?2", {school, day});
    // Counts distinct items, so an instruction given to several users counts once as long as one
    // of them has not done it.
    const qint64 instructions = db.scalar("SELECT COUNT(DISTINCT item_key) FROM instructions WHERE school_id = ?1 "
                                          "AND date = ?2 AND faite = 0",
                                          {school, day});

    // Fixed rules over the figures.
    QJsonArray alerts;
    // The limit is strict: 49 messages left raise the alert, 50 do not.
    if (sms < 50)
        alerts.append(QJsonObject{{"key", "solde_sms"}, {"niveau", "danger"},
                                  {"message", QStringLiteral("Solde SMS faible : %1 SMS restants.").arg(sms)}});
    if (e.overLines > 0)
        alerts.append(QJsonObject{{"key", "budget_depasse"}, {"niveau", "danger"},
                                  {"message", QStringLiteral("%1 ligne(s) du budget du mois en dépassement.")
                                                  .arg(e.overLines)}});
    if (t.cancelledThisMonth > 0)
        alerts.append(QJsonObject{{"key", "paiements_annules"}, {"niveau", "warning"},
                                  {"message", QStringLiteral("%1 paiement(s) annulé(s) ce mois.")
                                                  .arg(t.cancelledThisMonth)}});
    if (absences > 0)
        alerts.append(QJsonObject{{"key", "absences_jour"}, {"niveau", "warning"},
                                  {"message", QStringLiteral("%1 élève(s) absent(s) aujourd'hui.").arg(absences)}});

    QJsonArray actions;
    // Adds a task only when there is something to do, so the list holds no zero counts. A null
    // screen leaves the key out instead of sending an empty one.
    auto action = [&](const char* key, qint64 count, const QString& label, const char* screen) {
        if (count <= 0)
            return;
        QJsonObject a{{"key", key}, {"count", count}, {"label", label}};
        if (screen)
            a.insert("mobile_screen", screen);
        actions.append(a);
    };
    // The order of these calls is the order in which the tasks appear in the answer.
    action("billets_absence", notes, QStringLiteral("Billets d'absence à traiter"), "presences-eleves");
    action("depenses_a_valider", e.waiting, QStringLiteral("Dépenses à valider"), "depenses");
    action("impayes", latePupils, QStringLiteral("Élèves en retard de paiement"), "impayes");
    action("instructions_bureaux", instructions, QStringLiteral("Mes tâches"), nullptr);
    action("fiches_paie", pay.waiting, QStringLiteral("Fiches de paie à régler"), nullptr);

    QJsonObject view{
        {"alertes", alerts},
        {"actions_a_traiter", actions},
        {"tresorerie", QJsonObject{{"paiements_jour", t.today}, {"paiements_mois", t.month}, {"caisse", t.cash},
                                   {"banque", t.bank}, {"mobile_money", t.mobile},
                                   {"paiements_annules_mois", t.cancelledThisMonth}}},
        {"recouvrement", QJsonObject{{"total_en_retard", totalOverdue}, {"relancees_aujourdhui", remindedToday},
                                     {"echeances_en_retard", overdue}}},
        {"depenses", QJsonObject{{"en_attente", e.waiting}, {"approuvees_mois", e.approvedThisMonth},
                                 {"rejetees_mois", e.rejectedThisMonth}, {"par_categorie_mois", e.byCategory}}},
        {"personnel",
         QJsonObject{{"total_actif", db.scalar("SELECT COUNT(*) FROM employees WHERE school_id = ?1", {school})},
                     {"titulaires", db.scalar("SELECT COUNT(*) FROM contracts WHERE school_id = ?1 AND type = "
                                              "'titulaire'",
                                              {school})},
                     {"vacataires", db.scalar("SELECT COUNT(*) FROM contracts WHERE school_id = ?1 AND type = "
                                              "'vacataire'",
                                              {school})},
                     {"contractuels", db.scalar("SELECT COUNT(*) FROM contracts WHERE school_id = ?1 AND type = "
                                                "'contractuel'",
                                                {school})},
                     {"fiches_paie", QJsonObject{{"en_attente", pay.waiting}, {"payees", pay.paid},
                                                 {"masse_salariale_nette", pay.net}, {"primes_mois", pay.bonuses},
                                                 {"avances_mois", pay.advances}, {"retenues_mois", pay.deductions}}}}},
        {"discipline", QJsonObject{{"absences_eleves_jour", absences}, {"retards_eleves_jour", lateness},
                                   {"billets_absence_non_traites", notes}}},
        {"communication", QJsonObject{{"solde_sms", sms}, {"sms_envoyes_jour", smsToday},
                                      {"relances_envoyees_jour", remindersSent}}},
    };
    // Without budget lines for the month the key is absent, which differs from a budget of zero.
    // The actual spending includes expenses that match no budget line.
    if (e.hasBudget)
        view.insert("budget", QJsonObject{{"prevu", e.planned}, {"reel", e.spentThisMonth},
                                          {"lignes_en_depassement", e.overLines}});
    return view;
}

// Combines the month's result, the recovery of fees and the open alerts into one score, then lays
// out the figures behind it. It uses the same helpers as pilotageView, so both views agree on
// treasury, expenses and payroll.
QJsonObject strategiqueView(Database& db, qint64 school, const QDate& today) {
    const Treasury t = treasuryOf(db, school, today);
    const Expenses e = expensesOf(db, school, today);
    const Payroll pay = payrollOf(db, school, today);
    const QString day = iso(today);

    // The month bears its whole net payroll, paid or not, on top of its approved expenses. With
    // receipts of 1000000, expenses of 300000 and net pay of 400000, spending is 700000, the
    // result 300000 and the payroll ratio 40.
    const qint64 spent = e.spentThisMonth + pay.net;
    const qint64 result = t.month - spent;
    // A month without receipts gets a ratio of 0, which avoids a division by zero.
    const qint64 ratio = t.month > 0 ? qint64(std::llround(double(pay.net) * 100 / double(t.month))) : 0;

    // Instalments due today are included here, while the overdue figures below start only the day
    // after the due date. The remainder can therefore be larger than the overdue amount.
    const qint64 expected =
        db.scalar("SELECT COALESCE(SUM(amount), 0) FROM deadlines WHERE school_id = ?1 AND due_date <= ?2", {school, day});
    const qint64 paid = db.scalar(
        "SELECT COALESCE(SUM(paid_amount), 0) FROM deadlines WHERE school_id = ?1 AND due_date <= ?2", {school, day});
    const qint64 overdueCount = db.scalar((QByteArray("SELECT COUNT(*) ") + kOverdue).constData(), {school, day});
    const qint64 overdueAmount =
        db.scalar((QByteArray("SELECT COALESCE(SUM(d.amount - d.paid_amount), 0) ") + kOverdue).constData(),
                  {school, day});
    QJsonArray debtors;
    // Unlike the list in pilotageView, this one adds up a pupil's instalments, so each debtor
    // appears once. Equal debts are ordered by pupil id to keep the five stable.
    Statement top = db.prepare((QByteArray("SELECT d.student_id, SUM(d.amount - d.paid_amount) AS r ") + kOverdue +
                                " GROUP BY d.student_id ORDER BY r DESC, d.student_id LIMIT 5")
                                   .constData());
    top.bindAll({school, day});
    while (top.next()) {
        QJsonObject entry = pupilEntry(db, top.integer(0));
        entry.insert("reste", top.integer(1));
        debtors.append(entry);
    }

    const Pupils struggling = strugglingPupils(db, school);
    QJsonArray averages = classResults(db, school);
    // Removes the difficulty mark, which this view does not show. Reading an object out of a JSON
    // value gives a copy, so the changed class must be put back into its entry, and the entry back
    // into the array.
    for (QJsonValueRef entry : averages) {
        QJsonObject o = entry.toObject();
        QJsonObject klass = o.value("classe").toObject();
        klass.remove("en_difficulte");
        o.insert("classe", klass);
        entry = o;
    }

    // Critical alerts come first, then the others in order of id; closed ones are left out.
    Statement alertList = db.prepare("SELECT id, titre, message FROM school_alerts WHERE school_id = ?1 "
                                     "AND kind = 'financiere' AND ouverte = 1 ORDER BY critique DESC, id");
    alertList.bind(1, school);
    QJsonArray financial;
    while (alertList.next())
        financial.append(QJsonObject{{"id", alertList.integer(0)}, {"titre", alertList.text(1)},
                                     {"message", alertList.text(2)}});
    const qint64 critical = openAlerts(db, school, "financiere", true);
    // The score starts from 100 and loses for what a manager would worry about.
    const qint64 rate = expected > 0 ? qint64(std::llround(double(paid) * 100 / double(expected))) : 100;
    // Each critical alert costs 10 points, while the other three are flat and do not grow with the
    // size of the problem. Two critical alerts, a rate of 75, a positive result and three lines
    // over budget cost 20 + 20 + 0 + 10, which leaves a score of 50. When nothing was due yet the
    // rate is 100 and costs nothing.
    const qint64 penalties =
        10 * critical + (rate < 80 ? 20 : 0) + (result < 0 ? 20 : 0) + (e.overLines > 0 ? 10 : 0);
    // The clamp holds the score at 0 when the penalties pass 100, for example with eight critical
    // alerts and all three flat penalties, 130 in all.
    const qint64 score = std::clamp<qint64>(100 - penalties, 0, 100);

    // A payroll ratio of exactly 50 still counts as healthy, and a result of exactly 0 still
    // counts as a profit.
    QJsonObject view{
        {"finances",
         QJsonObject{{"mois_en_cours", QJsonObject{{"beneficiaire", result >= 0}, {"resultat", result},
                                                   {"revenus", t.month}, {"depenses", spent}}},
                     {"tresorerie", QJsonObject{{"total", t.total()}, {"caisse", t.cash}, {"banque", t.bank},
                                                {"mobile_money", t.mobile}}},
                     {"masse_salariale", QJsonObject{{"total", pay.net}, {"sain", ratio <= 50},
                                                     {"ratio_revenus", ratio}}}}},
        {"recouvrement",
         QJsonObject{{"total_attendu", expected}, {"total_paye", paid}, {"reste", expected - paid}, {"taux", rate},
                     {"echeances_en_retard", QJsonObject{{"nombre", overdueCount}, {"montant", overdueAmount}}},
                     {"top_debiteurs", debtors}}},
        {"depenses", QJsonObject{{"en_attente", e.waiting}, {"validees_ce_mois", e.approvedThisMonth},
                                 {"rejetees_ce_mois", e.rejectedThisMonth}, {"lignes_en_depassement", e.overLines}}},
        {"pedagogie", QJsonObject{{"moyenne_generale", schoolAverage(db, school)},
                                  {"eleves_en_difficulte", struggling.under10},
                                  {"moyennes_par_classe", averages}}},
        {"gouvernance_alertes",
         QJsonObject{{"score_financier", QJsonObject{{"score", score}}},
                     {"alertes_financieres_critiques", critical},
                     {"alertes_pointage_non_traitees", openAlerts(db, school, "pointage")},
                     {"alertes_financieres", financial}}},
    };
    // Lines that add up to 0 give 0 percent instead of a division by zero. The gap turns negative
    // once spending passes the plan.
    if (e.hasBudget)
        view.insert("budget",
                    QJsonObject{{"libelle", today.toString(QStringLiteral("MM/yyyy"))},
                                {"consomme_pourcent",
                                 e.planned > 0 ? qint64(std::llround(double(e.spentThisMonth) * 100 / double(e.planned)))
                                               : 0},
                                {"ecart", e.planned - e.spentThisMonth}});
    return view;
}

// Puts class and subject results beside the fee situation, so that a head of studies sees who
// struggles and who is behind on payments.
QJsonObject pedagogieView(Database& db, qint64 school, const QDate& today) {
    const QString day = iso(today);
    const Pupils struggling = strugglingPupils(db, school);
    // A pupil is up to date when nothing due before today is left to pay.
    const qint64 enrolled =
        db.scalar("SELECT COUNT(*) FROM students WHERE school_id = ?1 AND class_id IS NOT NULL", {school});
    // Enrolment is judged by the pupil's class alone; the enrolments table is not read here.
    // Together with the count above, this makes up the whole school.
    const qint64 notEnrolled =
        db.scalar("SELECT COUNT(*) FROM students WHERE school_id = ?1 AND class_id IS NULL", {school});
    // Subtracted from the total further down to give the pupils who are up to date, so a pupil
    // without any instalment counts as up to date.
    const qint64 late = db.scalar((QByteArray("SELECT COUNT(DISTINCT d.student_id) ") + kOverdue).constData(),
                                  {school, day});
    const qint64 owed =
        db.scalar((QByteArray("SELECT COALESCE(SUM(d.amount - d.paid_amount), 0) ") + kOverdue).constData(),
                  {school, day});
    // The inner query keeps one row per pupil whose overdue instalments add up to at least 50000,
    // and the outer one counts those rows. Overdue sums of 30000 and 20000 reach the limit
    // together. The count is of pupils, so two children of one family count twice.
    const qint64 toGuide = db.scalar(
        (QByteArray("SELECT COUNT(*) FROM (SELECT d.student_id ") + kOverdue +
         " GROUP BY d.student_id HAVING SUM(d.amount - d.paid_amount) >= 50000)")
            .constData(),
        {school, day});
    const qint64 total = db.scalar("SELECT COUNT(*) FROM students WHERE school_id = ?1", {school});

    const QJsonArray exams = classResults(db, school, true);
    qint64 examPupils = 0;
    // Adds up the class sizes already in the entries, so the total always matches the classes
    // listed with it.
    for (const QJsonValue& e : exams)
        examPupils += e.toObject().value("classe").toObject().value("effectif").toInteger();
    // Computed from the grades and not from the class averages, which would give a small class the
    // weight of a large one. One grade of 10 in one class and three of 14 in another average 13,
    // where the mean of the two classes would be 12.
    Statement examAverage = db.prepare(
        (QByteArray("SELECT AVG(") + kScaled +
         ") FROM grades g JOIN students s ON s.id = g.student_id JOIN classes c ON c.id = s.class_id "
         "JOIN levels l ON l.id = c.level_id WHERE g.school_id = ?1 AND l.code IN ('3E', 'TLE')")
            .constData());
    examAverage.bind(1, school);
    // The row must be fetched before the object below reads its column. An aggregate without
    // grouping returns one row even when there are no grades.
    examAverage.next();

    // The remaining counts run while the object is being built, all for the same school and day as
    // the figures above.
    return QJsonObject{
        {"vue_generale",
         QJsonObject{{"nombre_classes", db.scalar("SELECT COUNT(*) FROM classes WHERE school_id = ?1", {school})},
                     {"effectif_total", total},
                     {"moyenne_generale_ecole", schoolAverage(db, school)},
                     {"professeurs_actifs", db.scalar("SELECT COUNT(*) FROM enseignants WHERE school_id = ?1", {school})}}},
        {"situation_administrative_scolarite",
         QJsonObject{{"eleves_inscrits", enrolled}, {"eleves_sans_inscription", notEnrolled},
                     {"eleves_a_jour", total - late}, {"eleves_non_a_jour", late},
                     {"reste_global_non_a_jour", owed}, {"parents_a_orienter", toGuide}}},
        {"resultats_par_classe", classResults(db, school)},
        {"resultats_par_matiere", subjectResults(db, school)},
        {"eleves_en_difficulte", QJsonObject{{"moins_de_10", struggling.under10}, {"moins_de_8", struggling.under8},
                                             {"liste", struggling.lowest}}},
        {"professeurs",
         QJsonObject{{"evaluations_notes_en_retard",
                      db.scalar("SELECT COUNT(*) FROM evaluations WHERE school_id = ?1 AND date_limite < ?2 "
                                "AND notes_saisies = 0",
                                {school, day})},
                     {"absences_enseignants_jour",
                      db.scalar("SELECT COUNT(DISTINCT employee_id) FROM staff_absences WHERE school_id = ?1 "
                                "AND date = ?2",
                                {school, day})},
                     {"alertes_pointage_non_traitees", openAlerts(db, school, "pointage")}}},
        {"classes_examen", QJsonObject{{"effectif_total", examPupils},
                                       {"moyenne_generale", averageOr(examAverage, 0)},
                                       {"classes", exams}}},
    };
}

// Selects by user alone and leaves out items already done, so finishing one lets the next move up
// within the limit. With nothing to do the list is empty, not absent.
QJsonObject todayItems(Database& db, qint64 userId, const QDate& today, int limit) {
    Statement st = db.prepare("SELECT item_key, titre, bureau FROM instructions WHERE user_id = ?1 AND date = ?2 "
                              "AND faite = 0 ORDER BY id LIMIT ?3");
    st.bindAll({userId, iso(today), limit});
    QJsonArray items;
    while (st.next())
        items.append(QJsonObject{{"item_key", st.text(0)}, {"titre", st.text(1)}, {"bureau", st.text(2)}});
    return QJsonObject{{"items", items}};
}

// ---- endpoints ------------------------------------------------------------------

QDate ServerCore::today() const {
    // A day set in the options replaces the clock, which keeps the dashboards in step with demo
    // data generated for that same day. Otherwise the day changes at midnight UTC.
    return m_opt.today.isValid() ? m_opt.today : QDateTime::currentDateTimeUtc().date();
}

// Takes the view as a function pointer, so any view with this signature passes through the same
// role check before its queries run. The school comes from the caller's session and not from the
// request, so a caller cannot ask for another school.
Response ServerCore::directionDashboard(Context& c, QJsonObject (*view)(Database&, qint64, const QDate&)) {
    if (!seesDirectionDashboards(c.caller.role))
        return Response::error(403, QStringLiteral("Accès réservé à la direction de l'établissement."));
    return Response::json({{"success", true}, {"data", view(m_db, c.caller.schoolId, today())}});
}

// Open to every role, since it reads only the caller's own items.
Response ServerCore::meToday(Context& c) {
    bool whole = false;
    const QString text = c.request.query.queryItemValue(QStringLiteral("limit"));
    const int limit = text.isEmpty() ? 5 : text.toInt(&whole);
    // The flag stays false when the parameter is missing or empty, so that case is excluded before
    // testing it and the default of 5 passes. "abc", "0" and "51" are all refused.
    if ((!text.isEmpty() && !whole) || limit < 1 || limit > 50)
        return Response::error(422, QStringLiteral("Le paramètre limit doit être un entier entre 1 et 50."));
    return Response::json({{"success", true}, {"data", todayItems(m_db, c.caller.userId, today(), limit)}});
}

} // namespace devserver
