#include "ui/screens/finance/CashOfficeStore.h"

#include "ui/runtime/Ids.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/screens/finance/FinanceStore.h"
#include "ui/store/DbService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace brevaro::screens::finance {

namespace {

const QString kLatestMovements = QStringLiteral(
    "SELECT id, type, amount, motif, beneficiaire, created_at, is_synced FROM offline_cash_movements "
    "ORDER BY created_at DESC, rowid DESC LIMIT 20");
constexpr store::Sql kInsertMovement("INSERT INTO offline_cash_movements (id, type, amount, motif, beneficiaire, "
                                      "is_synced) VALUES ($1, $2, $3, $4, $5, 0)");

// created_at is the database's UTC "YYYY-MM-DD HH:MM:SS": the day is its start.
const QString kPaymentsOn = QStringLiteral(
    "SELECT COALESCE(SUM(amount), 0) AS total FROM offline_payments WHERE substr(created_at, 1, 10) = $1");
const QString kLatestClosures = QStringLiteral(
    "SELECT id, date_jour, total_systeme, total_declare, ecart, commentaire, is_synced FROM "
    "offline_cash_closures ORDER BY created_at DESC, rowid DESC LIMIT 10");
constexpr store::Sql kInsertClosure(
    "INSERT INTO offline_cash_closures (id, date_jour, total_systeme, total_declare, ecart, commentaire, statut, "
    "is_synced) VALUES ($1, $2, $3, $4, $5, $6, 'soumise', 0)");

const QString kStudents = QStringLiteral(
    "SELECT s.id, s.first_name, s.last_name, c.name AS class_name FROM students s LEFT JOIN classes c ON "
    "c.id = s.class_id ORDER BY s.last_name, s.first_name");

const QString kLatestWave = QStringLiteral(
    "SELECT w.id, w.reference_transaction, w.montant, w.telephone_client, w.student_id, w.date_depot, "
    "w.is_synced, s.first_name, s.last_name FROM offline_wave_deposits w LEFT JOIN students s ON "
    "s.id = w.student_id ORDER BY w.created_at DESC, w.rowid DESC LIMIT 15");
const QString kWaveReferenceCount =
    QStringLiteral("SELECT COUNT(*) AS n FROM offline_wave_deposits WHERE reference_transaction = $1");
constexpr store::Sql kInsertWave(
    "INSERT INTO offline_wave_deposits (id, reference_transaction, montant, telephone_client, student_id, "
    "date_depot, statut, is_synced) VALUES ($1, $2, $3, $4, $5, $6, 'en_attente', 0)");

const QString kLatestRaf = QStringLiteral(
    "SELECT r.id, r.student_id, r.etablissement_origine, r.motif, r.statut, r.is_synced, s.first_name, "
    "s.last_name FROM offline_demandes_raf r LEFT JOIN students s ON s.id = r.student_id "
    "ORDER BY r.created_at DESC, r.rowid DESC LIMIT 10");
constexpr store::Sql kInsertRaf("INSERT INTO offline_demandes_raf (id, student_id, etablissement_origine, motif, "
                                 "statut, is_synced) VALUES ($1, $2, $3, $4, 'en_attente', 0)");

const QString kCredits = QStringLiteral(
    "SELECT s.id, s.first_name, s.last_name, c.name AS class_name, b.balance FROM student_balances b JOIN "
    "students s ON s.id = b.student_id JOIN classes c ON c.id = s.class_id WHERE b.balance > 0 "
    "ORDER BY b.balance DESC, s.last_name, s.first_name");
const QString kSettlements = QStringLiteral(
    "SELECT r.id, r.student_id, r.montant, r.type_action, r.motif, r.date_demande, r.is_synced, s.first_name, "
    "s.last_name FROM offline_regularisations_trop_percu r LEFT JOIN students s ON s.id = r.student_id "
    "ORDER BY r.created_at DESC, r.rowid DESC");
constexpr store::Sql kInsertSettlement(
    "INSERT INTO offline_regularisations_trop_percu (id, student_id, montant, type_action, motif, date_demande, "
    "statut, is_synced) VALUES ($1, $2, $3, $4, $5, $6, 'traitee', 0)");
constexpr store::Sql kLowerBalance("UPDATE student_balances SET balance = balance - $1 WHERE student_id = $2");

const QString kInstalments = QStringLiteral(
    "SELECT d.id, d.libelle, d.amount, COALESCE(d.paid_amount, 0) AS paid_amount, d.due_date, s.id AS student_id, "
    "s.first_name, s.last_name, c.name AS class_name FROM payment_deadlines d JOIN students s ON "
    "s.id = d.student_id JOIN classes c ON c.id = s.class_id ORDER BY d.due_date, d.rowid");
constexpr store::Sql kInsertPromise("INSERT INTO offline_payment_promises (id, student_id, date_promesse, "
                                     "montant_promis, contact_parent, note, is_synced) VALUES ($1, $2, $3, $4, "
                                     "$5, $6, 0)");

const QString kReceiptsByMethod = QStringLiteral(
    "SELECT method, SUM(amount) AS total, COUNT(*) AS n FROM offline_payments GROUP BY method ORDER BY method");
const QString kWithdrawals = QStringLiteral(
    "SELECT COALESCE(SUM(amount), 0) AS total FROM offline_cash_movements WHERE type = 'retrait'");
const QString kClosingCount = QStringLiteral("SELECT COUNT(*) AS n FROM offline_cash_closures");


const QString kBalanceOf =
    QStringLiteral("SELECT balance FROM student_balances WHERE student_id = $1");
const QString kPaymentsOf = QStringLiteral(
    "SELECT id, receipt_number, student_id, amount, method, status, created_at FROM offline_payments "
    "WHERE student_id = $1 ORDER BY created_at DESC, id DESC");

// "last_name first_name", empty when the student is unknown locally.
QString nameOf(const QJsonObject& row) {
    const QString last = textOf(row, QStringLiteral("last_name"));
    const QString first = textOf(row, QStringLiteral("first_name"));
    return last.isEmpty() && first.isEmpty() ? QString() : last + QLatin1Char(' ') + first;
}

QJsonValue textOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

bool isSynced(const QJsonObject& row) {
    return row.value(QStringLiteral("is_synced")).toInt() == 1;
}

} // namespace

namespace ledger_sql {
const QString payments = QStringLiteral(
    "SELECT p.id, p.receipt_number, p.amount, p.method, p.created_at, s.first_name, s.last_name FROM "
    "offline_payments p JOIN students s ON s.id = p.student_id");
const QString movements = QStringLiteral("SELECT id, type, amount, motif, created_at FROM offline_cash_movements");
} // namespace ledger_sql

QList<CashMovement> CashOfficeStore::latestMovements() const {
    QList<CashMovement> out;
    for (const QJsonObject& row : m_db.select(kLatestMovements)) {
        out.append(CashMovement{
            .id = textOf(row, QStringLiteral("id")),
            .type = textOf(row, QStringLiteral("type")),
            .amount = wholeFrancs(row, QStringLiteral("amount")),
            .motif = textOf(row, QStringLiteral("motif")),
            .beneficiaire = textOf(row, QStringLiteral("beneficiaire")),
            .createdAt = textOf(row, QStringLiteral("created_at")),
            .delivered = isSynced(row),
        });
    }
    return out;
}

void CashOfficeStore::recordMovement(sync::SyncEngine& engine, const CashMovement& m) const {
    const QString id = runtime::uuidV4();
    const QJsonValue beneficiaire = textOrNull(m.beneficiaire);
    common::writeRecord(
        engine,
        common::Record{
            .row = {kInsertMovement, QJsonArray{id, m.type, m.amount, m.motif, beneficiaire}},
            .change = {QStringLiteral("cash_movement"), QStringLiteral("CREATE_CASH_MOVEMENT"), id,
                       QJsonObject{{QStringLiteral("type"), m.type},
                                   {QStringLiteral("amount"), m.amount},
                                   {QStringLiteral("motif"), m.motif},
                                   {QStringLiteral("beneficiaire"), beneficiaire}}},
        });
}

qint64 CashOfficeStore::paymentsOn(const QDate& day) const {
    const QList<QJsonObject> rows = m_db.select(kPaymentsOn, QJsonArray{day.toString(Qt::ISODate)});
    return rows.isEmpty() ? 0 : wholeFrancs(rows.first(), QStringLiteral("total"));
}

QList<CashClosure> CashOfficeStore::latestClosures() const {
    QList<CashClosure> out;
    for (const QJsonObject& row : m_db.select(kLatestClosures)) {
        out.append(CashClosure{
            .id = textOf(row, QStringLiteral("id")),
            .day = textOf(row, QStringLiteral("date_jour")),
            .systemTotal = wholeFrancs(row, QStringLiteral("total_systeme")),
            .declaredTotal = wholeFrancs(row, QStringLiteral("total_declare")),
            .gap = wholeFrancs(row, QStringLiteral("ecart")),
            .comment = textOf(row, QStringLiteral("commentaire")),
            .delivered = isSynced(row),
        });
    }
    return out;
}

void CashOfficeStore::recordClosure(sync::SyncEngine& engine, const CashClosure& c) const {
    const QString id = runtime::uuidV4();
    const QJsonValue comment = textOrNull(c.comment);
    common::writeRecord(
        engine,
        common::Record{
            .row = {kInsertClosure, QJsonArray{id, c.day, c.systemTotal, c.declaredTotal, c.gap, comment}},
            .change = {QStringLiteral("cash_closure"), QStringLiteral("CLOSE_CASH_REGISTER"), id,
                       QJsonObject{{QStringLiteral("date_jour"), c.day},
                                   {QStringLiteral("total_systeme"), c.systemTotal},
                                   {QStringLiteral("total_declare"), c.declaredTotal},
                                   {QStringLiteral("ecart"), c.gap},
                                   {QStringLiteral("commentaire"), comment}}},
        });
}

QList<Instalment> CashOfficeStore::instalments() const {
    QList<Instalment> out;
    for (const QJsonObject& row : m_db.select(kInstalments)) {
        out.append(Instalment{
            .id = idOf(row, QStringLiteral("id")),
            .student = {.id = idOf(row, QStringLiteral("student_id")),
                        .firstName = textOf(row, QStringLiteral("first_name")),
                        .lastName = textOf(row, QStringLiteral("last_name")),
                        .className = textOf(row, QStringLiteral("class_name"))},
            .libelle = textOf(row, QStringLiteral("libelle")),
            .amount = wholeFrancs(row, QStringLiteral("amount")),
            .paid = wholeFrancs(row, QStringLiteral("paid_amount")),
            .dueDate = textOf(row, QStringLiteral("due_date")),
        });
    }
    return out;
}

void CashOfficeStore::recordPromise(sync::SyncEngine& engine, const PaymentPromise& p) const {
    const QJsonValue contact = textOrNull(p.contact);
    const QJsonValue note = textOrNull(p.note);
    common::writeNewRecord(engine, common::NewRecord{
                                       .insert = kInsertPromise,
                                       .valuesAfterId = {p.studentId, p.date, p.amount, contact, note},
                                       .entityType = QStringLiteral("payment_promise"),
                                       .action = QStringLiteral("RECORD_PAYMENT_PROMISE"),
                                       .payload = {{QStringLiteral("student_id"), p.studentId},
                                                   {QStringLiteral("date_promesse"), p.date},
                                                   {QStringLiteral("montant_promis"), p.amount},
                                                   {QStringLiteral("contact_parent"), contact},
                                                   {QStringLiteral("note"), note}},
                                   });
}

CashPosition CashOfficeStore::position() const {
    CashPosition p;
    for (const QJsonObject& row : m_db.select(kReceiptsByMethod)) {
        const MethodTotal m{.method = textOf(row, QStringLiteral("method")),
                            .total = wholeFrancs(row, QStringLiteral("total")),
                            .count = row.value(QStringLiteral("n")).toInteger()};
        p.receipts += m.total;
        p.byMethod.append(m);
    }
    p.withdrawals = wholeFrancs(m_db.select(kWithdrawals).value(0), QStringLiteral("total"));
    p.closings = m_db.select(kClosingCount).value(0).value(QStringLiteral("n")).toInteger();
    return p;
}

QList<LedgerEntry> CashOfficeStore::ledger() const {
    QList<LedgerEntry> entries;
    for (const QJsonObject& row : m_db.select(ledger_sql::payments)) {
        const Receipt r = receiptOf(row);
        entries.append(LedgerEntry{
            .createdAt = r.createdAt,
            .reference = r.numberText(),
            .wording = QStringLiteral("Encaissement scolarité — %1 (%2)").arg(r.studentName(), r.method),
            .debit = r.amount,
        });
    }
    for (const QJsonObject& row : m_db.select(ledger_sql::movements)) {
        const qint64 amount = wholeFrancs(row, QStringLiteral("amount"));
        const bool withdrawal = textOf(row, QStringLiteral("type")) == CashMovement::kWithdrawal;
        const QString motif = textOf(row, QStringLiteral("motif"));
        entries.append(LedgerEntry{
            .createdAt = textOf(row, QStringLiteral("created_at")),
            .reference = QStringLiteral("PC-") + textOf(row, QStringLiteral("id")).left(6).toUpper(),
            .wording = (withdrawal ? QStringLiteral("Dépense petite caisse — ") : QStringLiteral("Apport petite caisse — ")) +
                       motif,
            .debit = withdrawal ? 0 : amount,
            .credit = withdrawal ? amount : 0,
        });
    }
    // Stored time stamps sort as text; entries of one second keep their reading order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const LedgerEntry& a, const LedgerEntry& b) { return a.createdAt > b.createdAt; });
    return entries;
}

qint64 Statement::paid() const {
    qint64 total = 0;
    for (const Receipt& r : payments)
        total += r.amount;
    return total;
}

Statement CashOfficeStore::statementOf(const QString& studentId) const {
    Statement st;
    const QList<QJsonObject> balance = m_db.select(kBalanceOf, QJsonArray{studentId});
    if (!balance.isEmpty())
        st.balance = wholeFrancs(balance.first(), QStringLiteral("balance"));
    for (const QJsonObject& row : m_db.select(kPaymentsOf, QJsonArray{studentId}))
        st.payments.append(receiptOf(row));
    return st;
}

QList<StudentEntry> CashOfficeStore::students() const {
    QList<StudentEntry> out;
    for (const QJsonObject& row : m_db.select(kStudents)) {
        out.append(StudentEntry{
            .id = idOf(row, QStringLiteral("id")),
            .firstName = textOf(row, QStringLiteral("first_name")),
            .lastName = textOf(row, QStringLiteral("last_name")),
            .className = textOf(row, QStringLiteral("class_name")),
        });
    }
    return out;
}

QList<Credit> CashOfficeStore::credits() const {
    QList<Credit> out;
    for (const QJsonObject& row : m_db.select(kCredits)) {
        out.append(Credit{
            .student = {.id = idOf(row, QStringLiteral("id")),
                        .firstName = textOf(row, QStringLiteral("first_name")),
                        .lastName = textOf(row, QStringLiteral("last_name")),
                        .className = textOf(row, QStringLiteral("class_name"))},
            .balance = wholeFrancs(row, QStringLiteral("balance")),
        });
    }
    return out;
}

QList<Settlement> CashOfficeStore::settlements() const {
    QList<Settlement> out;
    for (const QJsonObject& row : m_db.select(kSettlements)) {
        out.append(Settlement{
            .id = textOf(row, QStringLiteral("id")),
            .studentId = idOf(row, QStringLiteral("student_id")),
            .studentName = nameOf(row),
            .amount = wholeFrancs(row, QStringLiteral("montant")),
            .mode = textOf(row, QStringLiteral("type_action")),
            .reason = textOf(row, QStringLiteral("motif")),
            .day = textOf(row, QStringLiteral("date_demande")),
            .delivered = isSynced(row),
        });
    }
    return out;
}

void CashOfficeStore::recordSettlement(sync::SyncEngine& engine, const Settlement& s) const {
    const QString id = runtime::uuidV4();
    common::writeRecord(
        engine,
        common::Record{
            .row = {kInsertSettlement, QJsonArray{id, s.studentId, s.amount, s.mode, s.reason, s.day}},
            .alongside = {{kLowerBalance, QJsonArray{s.amount, s.studentId}}},
            .change = {QStringLiteral("regularisation_trop_percu"), QStringLiteral("RECORD_TROP_PERCU_REGULARISATION"),
                       id,
                       QJsonObject{{QStringLiteral("student_id"), s.studentId},
                                   {QStringLiteral("montant"), s.amount},
                                   {QStringLiteral("type_action"), s.mode},
                                   {QStringLiteral("motif"), s.reason},
                                   {QStringLiteral("date_demande"), s.day}}},
        });
}

QList<WaveDeposit> CashOfficeStore::latestWaveDeposits() const {
    QList<WaveDeposit> out;
    for (const QJsonObject& row : m_db.select(kLatestWave)) {
        out.append(WaveDeposit{
            .id = textOf(row, QStringLiteral("id")),
            .reference = textOf(row, QStringLiteral("reference_transaction")),
            .amount = wholeFrancs(row, QStringLiteral("montant")),
            .telephone = textOf(row, QStringLiteral("telephone_client")),
            .studentId = idOf(row, QStringLiteral("student_id")),
            .studentName = nameOf(row),
            .day = textOf(row, QStringLiteral("date_depot")),
            .delivered = isSynced(row),
        });
    }
    return out;
}

bool CashOfficeStore::hasWaveReference(const QString& reference) const {
    const QList<QJsonObject> rows = m_db.select(kWaveReferenceCount, QJsonArray{reference});
    return !rows.isEmpty() && rows.first().value(QStringLiteral("n")).toInt() > 0;
}

void CashOfficeStore::recordWaveDeposit(sync::SyncEngine& engine, const WaveDeposit& d) const {
    const QString id = runtime::uuidV4();
    const QJsonValue telephone = textOrNull(d.telephone);
    const QJsonValue student = textOrNull(d.studentId);
    common::writeRecord(
        engine,
        common::Record{
            .row = {kInsertWave, QJsonArray{id, d.reference, d.amount, telephone, student, d.day}},
            .change = {QStringLiteral("wave_deposit"), QStringLiteral("RECORD_WAVE_DEPOSIT"), id,
                       QJsonObject{{QStringLiteral("reference_transaction"), d.reference},
                                   {QStringLiteral("montant"), d.amount},
                                   {QStringLiteral("telephone_client"), telephone},
                                   {QStringLiteral("student_id"), student},
                                   {QStringLiteral("date_depot"), d.day}}},
        });
}

QList<RafRequest> CashOfficeStore::latestRafRequests() const {
    QList<RafRequest> out;
    for (const QJsonObject& row : m_db.select(kLatestRaf)) {
        out.append(RafRequest{
            .id = textOf(row, QStringLiteral("id")),
            .studentId = idOf(row, QStringLiteral("student_id")),
            .studentName = nameOf(row),
            .origin = textOf(row, QStringLiteral("etablissement_origine")),
            .reason = textOf(row, QStringLiteral("motif")),
            .status = textOf(row, QStringLiteral("statut")),
            .delivered = isSynced(row),
        });
    }
    return out;
}

void CashOfficeStore::recordRafRequest(sync::SyncEngine& engine, const RafRequest& r) const {
    const QString id = runtime::uuidV4();
    const QJsonValue origin = textOrNull(r.origin);
    const QJsonValue reason = textOrNull(r.reason);
    common::writeRecord(
        engine, common::Record{
                    .row = {kInsertRaf, QJsonArray{id, r.studentId, origin, reason}},
                    .change = {QStringLiteral("demande_raf"), QStringLiteral("CREATE_DEMANDE_RAF"), id,
                               QJsonObject{{QStringLiteral("student_id"), r.studentId},
                                           {QStringLiteral("etablissement_origine"), origin},
                                           {QStringLiteral("motif"), reason}}},
                });
}

} // namespace brevaro::screens::finance
