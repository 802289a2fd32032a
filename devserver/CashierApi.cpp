// The cash desk's online endpoints: the accounting dashboard, the cashier's
// lists, online payments and expense approval. Every figure is read from the
// tables, scoped by the caller's school.

#include "devserver/Schema.h"
#include "devserver/ServerCore.h"

#include <QJsonDocument>
#include <QSet>
#include <QUuid>

namespace devserver {

namespace {

// The yyyy-MM-dd form sorts as text in date order, which the BETWEEN and < comparisons in the
// queries depend on.
QString iso(const QDate& d) {
    return d.toString(Qt::ISODate);
}

// Nothing paid is tested first, so a fee of 0 with no payment stays "preinscrit" rather than
// becoming "total". For a fee of 25000, 10000 paid gives "partiel" and 25000 or more gives
// "total".
QString feeStatus(qint64 due, qint64 paid) {
    if (paid <= 0)
        return QStringLiteral("preinscrit");
    return paid >= due ? QStringLiteral("total") : QStringLiteral("partiel");
}

// Accepts payment amounts only, so zero and negatives are refused along with fractions and text.
std::optional<qint64> wholeFrancs(const QJsonValue& v) {
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The range tests must come before the cast: converting a double too large for qint64 is
    // undefined behaviour, and || stops before reaching it. The cast back then exposes a fraction,
    // as 1500.5 becomes 1500 and no longer matches.
    if (d < 1 || d >= 9e15 || double(qint64(d)) != d)
        return std::nullopt;
    return qint64(d);
}

QJsonObject ok(const QJsonValue& data) {
    return QJsonObject{{"success", true}, {"data", data}};
}

// The delegations the direction grants to the cash desk.
const QSet<QString> kDelegationTypes = {QStringLiteral("recouvrement"), QStringLiteral("wave")};

} // namespace

// With a day set in the options, every handler here works on that day, which keeps the figures
// repeatable. Otherwise the day is the UTC one, matching the UTC time that onlinePayment writes.
// Handlers should ask this method and not the clock for a date.
QDate ServerCore::serverDay() const {
    return m_opt.today.isValid() ? m_opt.today : QDateTime::currentDateTimeUtc().date();
}

// Each handler is a member function, so bind wraps it in a lambda that holds this; the routes must
// not outlive the server object. The {} in the approval path is the value approveExpense reads as
// its first parameter.
void ServerCore::addCashierRoutes() {
    auto bind = [this](Response (ServerCore::*fn)(Context&)) {
        return [this, fn](Context& c) { return (this->*fn)(c); };
    };
    route("GET", "/api/v1/comptable/dashboard", true, bind(&ServerCore::cashierDashboard));
    route("GET", "/api/v1/comptable/inscriptions-a-encaisser", true, bind(&ServerCore::pendingEnrolments));
    route("GET", "/api/v1/comptable/absents-debiteurs", true, bind(&ServerCore::absentDebtors));
    route("GET", "/api/v1/comptable/finances/depots-wave", true, bind(&ServerCore::waveVouchers));
    route("GET", "/api/v1/comptable/depenses", true, bind(&ServerCore::expenseList));
    route("POST", "/api/v1/comptable/depenses/{}/approuver", true, bind(&ServerCore::approveExpense));
    route("POST", "/api/v1/comptable/paiements", true, bind(&ServerCore::onlinePayment));
    // The control routes exist only when the option is on. Their flag is false, unlike the routes
    // above, and their handlers never read c.caller.
    if (m_opt.testControls) {
        route("POST", "/__control/delegation", false, bind(&ServerCore::controlDelegation));
        route("GET", "/__control/payments", false, bind(&ServerCore::controlPayments));
    }
}

// An empty result means "go on"; a response is the refusal, which the handler returns as it is.
// Handlers call this before touching the tables.
std::optional<Response> ServerCore::refuseUnlessFinance(const Caller& caller) {
    if (financeRoles().contains(caller.role))
        return std::nullopt;
    return Response::error(403, QStringLiteral("Accès réservé à la caisse et à la comptabilité."),
                           QStringLiteral("forbidden"));
}

// Adds a second condition to the finance check: outside the direction, the caller's employee must
// hold a delegation of this type, in this school, covering the server day.
std::optional<Response> ServerCore::refuseWithoutDelegation(const Caller& caller, const QString& type) {
    if (std::optional<Response> refused = refuseUnlessFinance(caller))
        return refused;
    static const QStringList direction = {"fondateur", "gestionnaire", "super_admin"};
    // The direction grants the delegations, so its roles need none.
    if (direction.contains(caller.role))
        return std::nullopt;
    const QString day = iso(serverDay());
    // Delegations belong to employees, not accounts, hence the join through users; an account
    // without an employee_id matches nothing. BETWEEN includes both ends, so a delegation from
    // 2025-03-01 to 2025-03-31 still counts on the 31st.
    if (m_db.scalar("SELECT COUNT(*) FROM delegations d JOIN users u ON u.employee_id = d.employee_id "
                    "WHERE u.id = ?1 AND d.school_id = ?2 AND d.type_delegation = ?3 AND ?4 BETWEEN d.date_debut "
                    "AND d.date_fin",
                    {caller.userId, caller.schoolId, type, day}) > 0)
        return std::nullopt;
    return Response::error(403,
                           QStringLiteral("Délégation « %1 » active requise pour consulter cette liste.")
                               .arg(type == QLatin1String("wave") ? QStringLiteral("Wave") : type),
                           QStringLiteral("delegation_required"));
}

Response ServerCore::cashierDashboard(Context& c) {
    if (std::optional<Response> refused = refuseUnlessFinance(c.caller))
        return *refused;
    const qint64 school = c.caller.schoolId;
    const QString day = iso(serverDay());
    // Cut-off for late Wave payments. The comparison further down is strict and by day: on 10
    // March this is the 8th, so a payment of the 7th is late and one of the 8th is not.
    const QString twoDaysAgo = iso(serverDay().addDays(-2));

    // SUM over no rows is NULL, so COALESCE turns a day without takings into 0. Cash appears under
    // two spellings and both must be counted; onlinePayment writes the lower-case one. Cheques and
    // transfers enter the total but have no figure of their own, so cash plus Wave may be less
    // than the total.
    Statement takings = m_db.prepare(
        "SELECT COALESCE(SUM(amount), 0), COUNT(*), "
        "COALESCE(SUM(CASE WHEN method IN ('ESPECES', 'especes') THEN amount END), 0), "
        "COALESCE(SUM(CASE WHEN method = 'wave' THEN amount END), 0) "
        "FROM payments WHERE school_id = ?1 AND substr(created_at, 1, 10) = ?2");
    takings.bindAll({school, day});
    // An aggregate without GROUP BY yields exactly one row, even on empty tables, so the result of
    // next() needs no test.
    takings.next();
    // A debt is a negative balance, shown here as a positive sum. Balances of -15000, -5000 and
    // 12500 give 20000 owed by 2 students: a credit does not offset another student's debt.
    Statement debts = m_db.prepare("SELECT COALESCE(SUM(-balance), 0), COUNT(*) FROM balances "
                                   "WHERE school_id = ?1 AND balance < 0");
    debts.bind(1, school);
    debts.next();
    // voucher_id stays NULL until a payment is attached to a Wave voucher, so this covers what is
    // still to be deposited, whatever its day.
    Statement wave = m_db.prepare(
        "SELECT COUNT(*), COALESCE(SUM(amount), 0), COUNT(CASE WHEN substr(created_at, 1, 10) < ?2 THEN 1 END) "
        "FROM payments WHERE school_id = ?1 AND method = 'wave' AND voucher_id IS NULL");
    wave.bindAll({school, twoDaysAgo});
    wave.next();
    const qint64 lateWave = wave.integer(2);
    // DISTINCT counts a student once even if several attendance rows match. The conditions on day,
    // creneau_id, statut and balance mirror those of absentDebtors and should change together with
    // them.
    const qint64 absentDebtors = m_db.scalar(
        "SELECT COUNT(DISTINCT a.student_id) FROM attendances a JOIN balances b ON b.student_id = a.student_id "
        "WHERE a.school_id = ?1 AND a.date = ?2 AND a.creneau_id = 0 AND a.statut = 'absent' "
        "AND b.balance < 0",
        {school, day});
    const qint64 waitingExpenses =
        m_db.scalar("SELECT COUNT(*) FROM expenses WHERE school_id = ?1 AND statut = 'soumise'", {school});

    const QJsonObject kpis{
        {"encaissements_jour", takings.integer(0)},
        {"nb_paiements_jour", takings.integer(1)},
        {"especes_jour", takings.integer(2)},
        {"wave_jour", takings.integer(3)},
        {"reste_a_recouvrer", debts.integer(0)},
        {"eleves_non_soldes", debts.integer(1)},
        {"absents_debiteurs", absentDebtors},
        {"signalements_ouverts",
         m_db.scalar("SELECT COUNT(*) FROM student_reports WHERE school_id = ?1 AND statut = 'ouvert'",
                     {school})},
        {"wave_en_attente", wave.integer(0)},
        {"relances_jour",
         m_db.scalar("SELECT COUNT(*) FROM reminders WHERE school_id = ?1 AND date = ?2", {school, day})},
        {"reliquats_a_completer",
         m_db.scalar("SELECT COUNT(*) FROM enrolments WHERE school_id = ?1 AND statut = 'partiel'", {school})},
        {"montant_depot_wave_attente", wave.integer(1)},
    };
    // Stays an empty array when nothing is waiting, so the client can loop over it without a test.
    QJsonArray alerts;
    if (lateWave > 0)
        alerts.append(QJsonObject{
            {"niveau", "urgent"},
            {"message", QStringLiteral("%1 paiement(s) Wave non déposé(s) depuis plus de 48 h.").arg(lateWave)}});
    if (waitingExpenses > 0)
        alerts.append(QJsonObject{
            {"niveau", "normal"},
            {"message", QStringLiteral("%1 dépense(s) en attente de validation.").arg(waitingExpenses)}});
    return Response::json(ok(QJsonObject{{"kpis", kpis}, {"alertes", alerts}, {"date", day}}));
}

// Lists one row per enrolment, not per student. The left joins keep students who have no class or
// no balance row; a missing balance counts as 0, so such a student appears only if the fee is not
// fully paid. A student whose fee is settled still appears when the balance is below zero.
Response ServerCore::pendingEnrolments(Context& c) {
    if (std::optional<Response> refused = refuseUnlessFinance(c.caller))
        return *refused;
    // A student still owing: part of the fee, or any balance below zero.
    Statement st = m_db.prepare(
        "SELECT e.id, s.id, s.first_name, s.last_name, c.name, e.statut, e.fee_due, e.fee_paid "
        "FROM enrolments e JOIN students s ON s.id = e.student_id LEFT JOIN classes c ON c.id = s.class_id "
        "LEFT JOIN balances b ON b.student_id = s.id "
        "WHERE e.school_id = ?1 AND (e.fee_paid < e.fee_due OR COALESCE(b.balance, 0) < 0) "
        "ORDER BY s.last_name, s.first_name, e.id");
    st.bind(1, c.caller.schoolId);
    QJsonArray rows;
    while (st.next())
        rows.append(QJsonObject{
            {"id", st.integer(0)},
            {"eleve", QJsonObject{{"id", st.integer(1)}, {"prenom", st.text(2)}, {"nom", st.text(3)}}},
            {"classe", QJsonObject{{"nom", st.json(4)}}},
            {"statut_inscription", st.text(5)},
            {"frais_inscription", st.integer(6)},
            {"montant_paye", st.integer(7)}});
    return Response::json(ok(rows));
}

// Returns each absent debtor with the amount owed as a positive number. The inner join on balances
// drops students without a balance row, and ascending order on the negative balance puts the
// largest debt first: -30000 comes before -5000.
Response ServerCore::absentDebtors(Context& c) {
    if (std::optional<Response> refused = refuseWithoutDelegation(c.caller, QStringLiteral("recouvrement")))
        return *refused;
    Statement st = m_db.prepare(
        "SELECT s.id, s.first_name, s.last_name, c.name, -b.balance FROM attendances a "
        "JOIN students s ON s.id = a.student_id JOIN balances b ON b.student_id = s.id "
        "LEFT JOIN classes c ON c.id = s.class_id "
        "WHERE a.school_id = ?1 AND a.date = ?2 AND a.creneau_id = 0 AND a.statut = 'absent' "
        "AND b.balance < 0 ORDER BY b.balance, s.last_name, s.first_name");
    st.bindAll({c.caller.schoolId, iso(serverDay())});
    QJsonArray rows;
    qint64 total = 0;
    while (st.next()) {
        // Summed from the rows themselves, so the total cannot disagree with the list sent beside
        // it.
        total += st.integer(4);
        rows.append(QJsonObject{{"eleve_id", st.integer(0)},
                                {"prenom", st.text(1)},
                                {"nom", st.text(2)},
                                {"classe", st.json(3)},
                                {"reste", st.integer(4)}});
    }
    return Response::json(ok(QJsonObject{{"rows", rows}, {"total_reste", total}}));
}

// Lists the school's vouchers, newest first, with the payments attached to each. The left join
// keeps a voucher that has no payment yet, with a count and a sum of 0.
Response ServerCore::waveVouchers(Context& c) {
    if (std::optional<Response> refused = refuseWithoutDelegation(c.caller, QStringLiteral("wave")))
        return *refused;
    const qint64 school = c.caller.schoolId;
    Statement st = m_db.prepare(
        "SELECT v.id, v.reference, v.date_depot, COUNT(p.id), COALESCE(SUM(p.amount), 0), u.prenom, u.nom "
        "FROM wave_vouchers v LEFT JOIN payments p ON p.voucher_id = v.id "
        "LEFT JOIN users u ON u.id = v.validated_by WHERE v.school_id = ?1 "
        "GROUP BY v.id ORDER BY v.date_depot DESC, v.id DESC");
    st.bind(1, school);
    QJsonArray vouchers;
    while (st.next()) {
        QJsonObject v{{"id", st.integer(0)},
                      {"reference", st.text(1)},
                      {"date_depot", st.text(2)},
                      {"nombre_paiements", st.integer(3)},
                      {"montant_total", st.integer(4)}};
        // The validator comes from a left join; without one the key is left out instead of being
        // sent with empty names.
        if (!st.isNull(5))
            v.insert("valide_par", QJsonObject{{"prenom", st.text(5)}, {"nom", st.text(6)}});
        vouchers.append(v);
    }
    // The montant_total beside the list is the Wave money not yet on a voucher, not the sum of the
    // vouchers above. It uses the same conditions as montant_depot_wave_attente on the dashboard,
    // so the two figures agree.
    const qint64 waiting = m_db.scalar("SELECT COALESCE(SUM(amount), 0) FROM payments WHERE school_id = ?1 "
                                       "AND method = 'wave' AND voucher_id IS NULL",
                                       {school});
    return Response::json(ok(QJsonObject{{"depots_recents", vouchers}, {"montant_total", waiting}}));
}

// If the school has no current year, the left join leaves y.id NULL and the date condition is
// skipped, so the whole history is listed instead of nothing.
Response ServerCore::expenseList(Context& c) {
    if (std::optional<Response> refused = refuseUnlessFinance(c.caller))
        return *refused;
    const qint64 school = c.caller.schoolId;
    const QDate day = serverDay();
    // The current school year's expenses; one without a date counts from the
    // day it was entered.
    Statement st = m_db.prepare(
        "SELECT e.id, e.libelle, e.montant, e.statut, e.date_depense, k.id, k.nom FROM expenses e "
        "LEFT JOIN expense_categories k ON k.id = e.category_id "
        "LEFT JOIN school_years y ON y.school_id = e.school_id AND y.is_current = 1 "
        "WHERE e.school_id = ?1 AND (y.id IS NULL OR COALESCE(e.date_depense, substr(e.created_at, 1, 10)) "
        "BETWEEN y.date_debut AND y.date_fin) "
        "ORDER BY COALESCE(e.date_depense, substr(e.created_at, 1, 10)) DESC, e.id DESC");
    st.bind(1, school);
    QJsonArray list;
    while (st.next()) {
        QJsonObject e{{"id", st.integer(0)}, {"libelle", st.text(1)}, {"montant", st.integer(2)},
                      {"statut", st.text(3)}};
        // Only a real expense date is sent. The entry day serves for filtering and sorting and is
        // not passed off as the date of the expense.
        if (!st.isNull(4))
            e.insert("date_depense", st.text(4));
        if (!st.isNull(5))
            e.insert("categorie", QJsonObject{{"id", st.integer(5)}, {"nom", st.text(6)}});
        list.append(e);
    }
    // Seven characters, such as 2025-03, match the start of either a plain date or a full
    // timestamp, so the query below can use whichever of the two columns is filled.
    const QString month = day.toString(QStringLiteral("yyyy-MM"));
    // Rejected expenses are left out, while those still awaiting approval count. This total goes
    // by calendar month and ignores the school year, so it need not equal the sum of the listed
    // rows for that month.
    const qint64 monthTotal = m_db.scalar(
        "SELECT COALESCE(SUM(montant), 0) FROM expenses WHERE school_id = ?1 AND statut <> 'rejetee' "
        "AND substr(COALESCE(date_depense, created_at), 1, 7) = ?2",
        {school, month});
    const qint64 waiting =
        m_db.scalar("SELECT COUNT(*) FROM expenses WHERE school_id = ?1 AND statut = 'soumise'", {school});
    return Response::json(
        ok(QJsonObject{{"depenses", list}, {"soumises", waiting}, {"total_mois", monthTotal}}));
}

// Moves an expense from "soumise" to "approuvee" and records who did it. It uses its own list of
// roles instead of the general finance check.
Response ServerCore::approveExpense(Context& c) {
    static const QStringList approvers = {"comptable", "fondateur", "gestionnaire", "super_admin"};
    if (!approvers.contains(c.caller.role))
        return Response::error(403,
                               QStringLiteral("Seules la comptabilité et la direction peuvent approuver une "
                                              "dépense."),
                               QStringLiteral("forbidden"));
    const std::optional<qint64> id = idFromText(c.params.value(0));
    Statement st = m_db.prepare("SELECT statut FROM expenses WHERE id = ?1 AND school_id = ?2");
    // An id that could not be read is bound as 0 only to complete the statement; the test on !id
    // below answers 404 before the query is stepped. An expense of another school gets the same
    // 404, because the school is part of the condition.
    st.bindAll({id.value_or(0), c.caller.schoolId});
    if (!id || !st.next())
        return Response::error(404, QStringLiteral("Dépense introuvable."), QStringLiteral("not_found"));
    // Approval works once: a second call finds "approuvee" and gets 409, so approved_by keeps the
    // first approver.
    if (st.text(0) != QLatin1String("soumise"))
        return Response::error(409, QStringLiteral("Cette dépense n'est plus en attente de validation."),
                               QStringLiteral("conflict"));
    // Updates by id alone, relying on the select above to have tied that id to the caller's
    // school.
    m_db.prepare("UPDATE expenses SET statut = 'approuvee', approved_by = ?2 WHERE id = ?1")
        .bindAll({*id, c.caller.userId})
        .run();
    return Response::json({{"success", true},
                           {"message", QStringLiteral("Dépense approuvée.")},
                           {"data", QJsonObject{{"id", *id}, {"statut", "approuvee"}}}});
}

// Takes a payment at most once per idempotency key. The key is looked up first, then the fields
// are checked, the amount is split between enrolment fee and tuition, and the writes are made in
// one transaction. The answer is stored with the key so that a retry gets it back unchanged.
Response ServerCore::onlinePayment(Context& c) {
    if (std::optional<Response> refused = refuseUnlessFinance(c.caller))
        return *refused;
    const qint64 school = c.caller.schoolId;
    // A body that is not a JSON object becomes an empty object, which then fails on the missing
    // key with 422.
    const QJsonObject body = QJsonDocument::fromJson(c.request.body).object();
    auto invalid = [](const QString& message) {
        return Response::error(422, message, QStringLiteral("validation_error"));
    };

    const QString key = body.value("idempotency_key").toString().trimmed();
    if (key.isEmpty())
        return invalid(QStringLiteral("La clé d'idempotence (idempotency_key) est obligatoire."));
    // A missing or non-text poste_cible becomes "auto" before the content is built, so leaving it
    // out and sending "auto" count as the same request.
    const QString poste = body.value("poste_cible").toString(QStringLiteral("auto"));
    // QJsonObject keeps its keys sorted, so the order of fields in the body does not affect the
    // comparison of contents. Types do: eleve_id 12 and "12" give different text, and reusing a
    // key across the two is a conflict.
    const QString mode = body.value("mode").toString();
    // What the key stands for: the same key with other content is refused.
    const QString content = QString::fromUtf8(
        QJsonDocument(QJsonObject{{"eleve_id", body.value("eleve_id")},
                                  {"montant", body.value("montant")},
                                  {"mode", mode},
                                  {"poste_cible", poste}})
            .toJson(QJsonDocument::Compact));
    {
        // This must stay ahead of the other checks. If a first request paid off the fee with poste
        // "inscription", its retry would find nothing left to pay and be refused, though the
        // payment was taken.
        Statement seen = m_db.prepare(
            "SELECT content, result FROM payment_requests WHERE school_id = ?1 AND idempotency_key = ?2");
        seen.bindAll({school, key});
        if (seen.next()) {
            if (seen.text(0) != content)
                return Response::error(409,
                                       QStringLiteral("Cette clé d'idempotence a déjà servi pour un autre "
                                                      "paiement."),
                                       QStringLiteral("idempotency_conflict"));
            // The retry gets the stored answer with the same 201, including the balance as it
            // stood after the first request, not the present one.
            return Response::json(QJsonDocument::fromJson(seen.text(1).toUtf8()).object(), 201);
        }
    }

    const QJsonValue studentValue = body.value("eleve_id");
    if (!studentValue.isDouble() && !studentValue.isString())
        return invalid(QStringLiteral("eleve_id doit être un identifiant numérique."));
    const std::optional<qint64> student = idFromJson(studentValue);
    if (!student)
        return invalid(QStringLiteral("eleve_id doit être un identifiant numérique."));
    // A student of another school is reported as not found, just like an id that does not exist.
    if (m_db.scalar("SELECT COUNT(*) FROM students WHERE id = ?1 AND school_id = ?2", {*student, school}) == 0)
        return Response::error(404, QStringLiteral("Élève introuvable."), QStringLiteral("not_found"));
    const std::optional<qint64> amount = wholeFrancs(body.value("montant"));
    if (!amount)
        return invalid(QStringLiteral("Le montant doit être un nombre entier de francs supérieur à 0."));
    static const QStringList modes = {"especes", "cheque", "virement", "wave", "orange_money"};
    if (!modes.contains(mode))
        return invalid(QStringLiteral("Mode de paiement inconnu : « %1 ».").arg(mode));
    static const QStringList postes = {"auto", "inscription", "scolarite"};
    if (!postes.contains(poste))
        return invalid(QStringLiteral("Poste ciblé inconnu : « %1 ».").arg(poste));

    // 0 stands for "no enrolment" from here on; feeDue and feePaid then stay 0 too, which makes
    // the fee left 0.
    qint64 enrolment = 0;
    qint64 feeDue = 0;
    qint64 feePaid = 0;
    {
        // With several enrolments, only the one with the highest id takes the fee part.
        Statement st = m_db.prepare("SELECT id, fee_due, fee_paid FROM enrolments WHERE student_id = ?1 "
                                    "AND school_id = ?2 ORDER BY id DESC LIMIT 1");
        st.bindAll({*student, school});
        if (st.next()) {
            enrolment = st.integer(0);
            feeDue = st.integer(1);
            feePaid = st.integer(2);
        }
    }
    // Held at 0 when more than the fee was already paid; a negative rest would make toFee negative
    // below.
    const qint64 feeLeft = qMax<qint64>(0, feeDue - feePaid);
    // Only an explicit "inscription" is refused for being too large, since it leaves no place for
    // the surplus. A student without an enrolment is refused here as well, with a rest of 0 F.
    if (poste == QLatin1String("inscription") && *amount > feeLeft)
        return invalid(QStringLiteral("Le montant dépasse le reste des droits d'inscription : %1 F.").arg(feeLeft));
    // For a fee of 25000 with 15000 paid, 10000 is left. An "auto" payment of 30000 puts 10000 on
    // the fee and 20000 on tuition; with "scolarite" the whole 30000 goes to tuition.
    const qint64 toFee = poste == QLatin1String("scolarite") ? 0 : qMin(*amount, feeLeft);

    // The payment, the balance, the enrolment and the stored key belong together. If the payment
    // were kept without its key, a retry would find no key and take the money again.
    Transaction tx(m_db);
    // The date part comes from serverDay() and only the time from the clock, so that with a fixed
    // day the payment still counts in that day's takings on the dashboard.
    const QString at = iso(serverDay()) + QLatin1Char('T') +
                       QDateTime::currentDateTimeUtc().time().toString(Qt::ISODateWithMs) + QLatin1Char('Z');
    // The idempotency key is also kept as client_mutation_id, and source "en_ligne" marks the
    // payment as taken online. It has no receipt number, so that column is NULL.
    m_db.prepare("INSERT INTO payments (school_id, student_id, device_id, receipt_number, amount, method, "
                 "signature, created_at, client_mutation_id, source, poste_cible) "
                 "VALUES (?1, ?2, ?3, NULL, ?4, ?5, '', ?6, ?7, 'en_ligne', ?8)")
        .bindAll({school, *student, c.caller.deviceId, *amount, mode, at, key, poste})
        .run();
    const qint64 paymentId = m_db.lastInsertId();
    // The whole amount goes to the balance, including the part for the enrolment fee; toFee only
    // divides it up. A balance of -15000 becomes -5000 after 10000. A student without a row starts
    // at the amount paid.
    m_db.prepare("INSERT INTO balances (student_id, school_id, balance) VALUES (?1, ?2, ?3) "
                 "ON CONFLICT (student_id) DO UPDATE SET balance = balance + excluded.balance")
        .bindAll({*student, school, *amount})
        .run();
    QString status;
    if (enrolment) {
        // Worked out from the figures read above plus toFee, the same sum the update writes. It
        // runs even when toFee is 0, so the stored status is brought in line with the amounts.
        status = feeStatus(feeDue, feePaid + toFee);
        m_db.prepare("UPDATE enrolments SET fee_paid = fee_paid + ?2, statut = ?3 WHERE id = ?1")
            .bindAll({enrolment, toFee, status})
            .run();
    }
    // Read after the update, so the answer carries the new balance whether the row was changed or
    // just created.
    const qint64 balance = m_db.scalar("SELECT balance FROM balances WHERE student_id = ?1", {*student});
    QJsonObject data{{"id", paymentId},         {"eleve_id", *student},
                     {"montant", *amount},      {"mode", mode},
                     {"poste_cible", poste},    {"part_inscription", toFee},
                     {"part_scolarite", *amount - toFee}, {"solde", balance},
                     {"date", at}};
    // The status is left out for a student without an enrolment.
    if (!status.isEmpty())
        data.insert("statut_inscription", status);
    const QJsonObject result{
        {"success", true}, {"message", QStringLiteral("Paiement enregistré.")}, {"data", data}};
    // Stores the same result object that is returned below, so first answer and retry cannot
    // differ. payment_id is what controlPayments joins on.
    m_db.prepare("INSERT INTO payment_requests (school_id, idempotency_key, content, result, payment_id) "
                 "VALUES (?1, ?2, ?3, ?4, ?5)")
        .bindAll({school, key, content,
                  QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)), paymentId})
        .run();
    tx.commit();
    return Response::json(result, 201);
}

// ---- test controls ----

Response ServerCore::controlDelegation(Context& c) {
    // Grants or withdraws a delegation for the account with this login, so tests can reach the
    // lists behind refuseWithoutDelegation. An unreadable body leaves the type empty and ends in
    // the 422 below.
    const QJsonObject body = QJsonDocument::fromJson(c.request.body).object();
    const QString type = body.value("type").toString();
    if (!kDelegationTypes.contains(type))
        return Response::error(422, QStringLiteral("Type de délégation inconnu : « %1 ».").arg(type));
    Statement user = m_db.prepare("SELECT school_id, employee_id FROM users WHERE login = ?1");
    user.bind(1, body.value("login").toString());
    // An account without an employee cannot hold a delegation, so it is answered like an unknown
    // login.
    if (!user.next() || user.isNull(1))
        return Response::error(404, QStringLiteral("Compte introuvable."));
    const qint64 school = user.integer(0);
    const qint64 employee = user.integer(1);
    Transaction tx(m_db);
    // Earlier rows go first in both cases: a grant replaces them, so repeated calls do not pile
    // up, and a withdrawal is this deletion alone.
    m_db.prepare("DELETE FROM delegations WHERE school_id = ?1 AND employee_id = ?2 AND type_delegation = ?3")
        .bindAll({school, employee, type})
        .run();
    // A missing or non-boolean "granted" reads as false and therefore withdraws. A new grant
    // starts on the server day and is active at once, since the check includes the start date.
    if (body.value("granted").toBool())
        grantDelegation(m_db, {.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                               .schoolId = school,
                               .employeeId = employee,
                               .type = type,
                               .start = iso(serverDay()),
                               .end = iso(serverDay().addYears(1)),
                               .reason = QStringLiteral("Accordée par le contrôle de test"),
                               .grantedBy = 0});
    tx.commit();
    return Response::json({{"success", true}});
}

// The payments taken through POST /comptable/paiements, oldest first.
Response ServerCore::controlPayments(Context&) {
    // Starting from payment_requests leaves out payments that came in by another way. The query
    // spans all schools, so each row carries its school_id.
    Statement st = m_db.prepare(
        "SELECT p.id, p.school_id, p.student_id, p.amount, p.method, p.poste_cible, p.created_at, "
        "r.idempotency_key FROM payment_requests r JOIN payments p ON p.id = r.payment_id ORDER BY p.id");
    QJsonArray out;
    while (st.next())
        out.append(QJsonObject{{"id", st.integer(0)},
                               {"school_id", st.integer(1)},
                               {"eleve_id", st.integer(2)},
                               {"montant", st.integer(3)},
                               {"mode", st.text(4)},
                               {"poste_cible", st.text(5)},
                               {"created_at", st.text(6)},
                               {"idempotency_key", st.text(7)}});
    return Response::json(ok(out));
}

} // namespace devserver
