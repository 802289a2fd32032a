/*
 * Reads payments, debtors and journal totals from the local database and records new payments.
 * Every receipt query goes through receiptsOf(), which finds the column positions once and then
 * turns each row into a Receipt. The journal can be read whole, or only after a given id, with
 * JournalState::grewBy() telling whether the added rows explain the new totals. recordPayment()
 * takes its number from the receipt book and passes the payment, the balance credit, the book's
 * advance and the change to writeRecord() together.
 */
#include "ui/screens/finance/FinanceStore.h"

#include "ui/runtime/French.h"
#include "ui/runtime/JsonText.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/store/DbService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace brevaro::screens::finance {

using namespace Qt::StringLiterals;

namespace {

// A negative balance is a debt. The inner join leaves out students without a balance row.
const QString kDebtors = QStringLiteral(
    "SELECT s.id, s.first_name, s.last_name, b.balance FROM students s JOIN student_balances b ON "
    "b.student_id = s.id WHERE b.balance < 0 ORDER BY s.last_name, s.first_name");
// Rows created within the same second keep their insertion order.
const QString kLatest = QStringLiteral(
    "SELECT id, receipt_number, student_id, amount, method, status, created_at FROM offline_payments "
    "ORDER BY created_at DESC, id DESC LIMIT 10");
// Unlike the journal's queries, this inner join drops payments whose student is not known locally,
// so each duplicate has a student to name.
const QString kDuplicates = QStringLiteral(
    "SELECT p.id, p.receipt_number, p.student_id, p.amount, p.method, p.status, p.created_at, s.first_name, "
    "s.last_name FROM offline_payments p JOIN students s ON s.id = p.student_id "
    "ORDER BY p.created_at DESC, p.id DESC LIMIT 50");

// The creation time is not among the values written, so it is left to the table.
constexpr store::Sql kInsertPayment("INSERT INTO offline_payments (receipt_number, student_id, amount, method, "
                                     "status) VALUES ($1, $2, $3, $4, 'PENDING')");
// Paying raises the balance towards zero: -50000 plus a payment of 20000 gives -30000. Without a
// balance row for the student, the update changes nothing.
constexpr store::Sql kCreditBalance("UPDATE student_balances SET balance = balance + $1 WHERE student_id = $2");

} // namespace

namespace journal_sql {
// Every payment of this machine, those of a student or class unknown here
// included, so that a day's rows add up to its closing's system total.
const QString receipts = QStringLiteral(
    "SELECT p.id, p.receipt_number, p.student_id, p.amount, p.method, p.status, p.created_at, s.first_name, "
    "s.last_name, c.name AS class_name FROM offline_payments p LEFT JOIN students s ON s.id = p.student_id "
    "LEFT JOIN classes c ON c.id = s.class_id ORDER BY p.id DESC");
// Same columns and order as the full query, limited to ids above $1, so its rows can go in front
// of those already read.
const QString receiptsAfter = QStringLiteral(
    "SELECT p.id, p.receipt_number, p.student_id, p.amount, p.method, p.status, p.created_at, s.first_name, "
    "s.last_name, c.name AS class_name FROM offline_payments p LEFT JOIN students s ON s.id = p.student_id "
    "LEFT JOIN classes c ON c.id = s.class_id WHERE p.id > $1 ORDER BY p.id DESC");
// Whole francs summed as integers by the database, never as reals.
const QString state = QStringLiteral(
    "SELECT COUNT(*) AS n, COALESCE(MAX(id), 0) AS last_id, COALESCE(SUM(status = 'PENDING'), 0) AS pending_n, "
    "COALESCE(SUM(CAST(amount AS INTEGER)), 0) AS total, COALESCE(SUM(CASE WHEN status = 'PENDING' THEN "
    "CAST(amount AS INTEGER) ELSE 0 END), 0) AS pending FROM offline_payments");
} // namespace journal_sql

// One set of lookups serves all the receipt queries, though they select different columns: kLatest
// has no names and kDuplicates no class.
ReceiptColumns::ReceiptColumns(const host::RowSet& rows)
    : m_id(rows.column("id"_L1))
    , m_number(rows.column("receipt_number"_L1))
    , m_student(rows.column("student_id"_L1))
    , m_first(rows.column("first_name"_L1))
    , m_last(rows.column("last_name"_L1))
    , m_amount(rows.column("amount"_L1))
    , m_method(rows.column("method"_L1))
    , m_status(rows.column("status"_L1))
    , m_created(rows.column("created_at"_L1))
    , m_class(rows.column("class_name"_L1)) {}

Receipt ReceiptColumns::of(const host::RowSet::Row& row) const {
    return Receipt{
        .id = row.integer(m_id),
        .number = row.idTextOrEmpty(m_number).trimmed(),
        .studentId = row.idTextOrEmpty(m_student),
        .firstName = row.text(m_first),
        .lastName = row.text(m_last),
        .amount = wholeFrancs(row, m_amount),
        .method = row.text(m_method),
        .status = row.text(m_status),
        .createdAt = row.text(m_created),
        .className = row.text(m_class),
    };
}

QList<Receipt> receiptsOf(const host::RowSet& rows) {
    const ReceiptColumns columns(rows);
    return rows.records<Receipt>([&](const host::RowSet::Row& row) { return columns.of(row); });
}

// An empty number or "0" reads REC-LOCAL; any other, such as "1042", is shown as stored. Receipt
// numbers are trimmed when read, so one made only of spaces counts as empty.
QString receiptNumberText(const QString& number) {
    if (number.isEmpty() || number == QLatin1String("0"))
        return QStringLiteral("REC-LOCAL");
    return number;
}

QString Receipt::numberText() const {
    return receiptNumberText(number);
}

QString Receipt::studentName() const {
    return lastName + QLatin1Char(' ') + firstName;
}

// The local day can differ from the stored one: 23:30 UTC is 00:30 the next day at UTC+1.
QDateTime Receipt::issuedAt() const {
    return runtime::parseStoredTimestamp(createdAt).toLocalTime();
}

bool Receipt::isDelivered() const {
    return status == QLatin1String("SYNCED");
}

// The query keeps only negative balances, so the absolute value is the debt: -15000 becomes 15000
// owed.
QList<Debtor> FinanceStore::debtors() const {
    const host::RowSet rows = m_db.read(kDebtors);
    const int id = rows.column("id"_L1), first = rows.column("first_name"_L1), last = rows.column("last_name"_L1),
              balance = rows.column("balance"_L1);
    return rows.records<Debtor>([&](const host::RowSet::Row& row) {
        return Debtor{
            .id = row.idTextOrEmpty(id),
            .firstName = row.text(first),
            .lastName = row.text(last),
            .owed = std::llabs(wholeFrancs(row, balance)),
        };
    });
}

QList<Receipt> FinanceStore::latestReceipts() const {
    return receiptsOf(m_db.read(kLatest));
}

QList<Receipt> FinanceStore::duplicateReceipts() const {
    return receiptsOf(m_db.read(kDuplicates));
}

QList<Receipt> FinanceStore::journalReceipts() const {
    return receiptsOf(m_db.read(journal_sql::receipts));
}

QList<Receipt> FinanceStore::journalReceiptsAfter(qint64 id) const {
    return receiptsOf(m_db.read(journal_sql::receiptsAfter, QJsonArray{id}));
}

// An aggregate without GROUP BY returns one row even for an empty table, and COALESCE turns its
// missing sums into 0, so an empty journal gives zeros throughout.
JournalState FinanceStore::journalState() const {
    const host::RowSet rows = m_db.read(journal_sql::state);
    if (rows.isEmpty())
        return {};
    const auto row = rows[0];
    return JournalState{
        .count = row.integer(rows.column("n"_L1)),
        .lastId = row.integer(rows.column("last_id"_L1)),
        .pendingCount = row.integer(rows.column("pending_n"_L1)),
        .total = row.integer(rows.column("total"_L1)),
        .pending = row.integer(rows.column("pending"_L1)),
    };
}

// Replays the added receipts on the earlier state and compares the result with this one. From 3
// payments totalling 10000 with last id 7, adding a receipt of 5000 with id 8 must give 4, 15000
// and 8. If an older payment has meanwhile left PENDING, the pending figures no longer match and
// the answer is false.
bool JournalState::grewBy(const JournalState& before, const QList<Receipt>& added) const {
    JournalState expected = before;
    for (const Receipt& r : added) {
        ++expected.count;
        expected.lastId = std::max(expected.lastId, r.id);
        expected.total += r.amount;
        if (r.isPending()) {
            ++expected.pendingCount;
            expected.pending += r.amount;
        }
    }
    return expected == *this;
}

std::optional<qint64> FinanceStore::recordPayment(sync::SyncEngine& engine, const Payment& payment,
                                                  const QDateTime& now) const {
    return recordPayment(engine, payment,
                         ReceiptChange{QStringLiteral("payment"), QStringLiteral("CREATE_PAYMENT"),
                                       [&](qint64 number, const QString& signature) {
                                           return paymentPayload(number, signature, payment, now);
                                       }});
}

// Returns the number given to the payment, or nothing, with nothing written, when there is no
// receipt book.
std::optional<qint64> FinanceStore::recordPayment(sync::SyncEngine& engine, const Payment& payment,
                                                  const ReceiptChange& change) const {
    const std::optional<ReceiptBook> book = readReceiptBook(m_db);
    if (!book)
        return std::nullopt;
    // The same number goes into the row, the change's payload and the book's advance, so the three
    // agree. Without the advance, the next payment would read the same number again.
    const qint64 number = book->current;
    common::writeRecord(
        engine, common::Record{
                    .row = {kInsertPayment, QJsonArray{number, payment.studentId, payment.amount, payment.method}},
                    .alongside = {{kCreditBalance, QJsonArray{payment.amount, payment.studentId}},
                                  sync::advanceReceiptBook(number)},
                    .change = {change.entityType, change.action, payment.studentId,
                               change.payload(number, book->signature)},
                });
    return number;
}

} // namespace brevaro::screens::finance
