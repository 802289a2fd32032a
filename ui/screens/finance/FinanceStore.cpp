#include "ui/screens/finance/FinanceStore.h"

#include "ui/runtime/French.h"
#include "ui/runtime/JsonText.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/store/DbService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

namespace brevaro::screens::finance {

namespace {

const QString kDebtors = QStringLiteral(
    "SELECT s.id, s.first_name, s.last_name, b.balance FROM students s JOIN student_balances b ON "
    "b.student_id = s.id WHERE b.balance < 0 ORDER BY s.last_name, s.first_name");
// Rows created within the same second keep their insertion order.
const QString kLatest = QStringLiteral(
    "SELECT id, receipt_number, student_id, amount, method, status, created_at FROM offline_payments "
    "ORDER BY created_at DESC, id DESC LIMIT 10");
const QString kDuplicates = QStringLiteral(
    "SELECT p.id, p.receipt_number, p.student_id, p.amount, p.method, p.status, p.created_at, s.first_name, "
    "s.last_name FROM offline_payments p JOIN students s ON s.id = p.student_id "
    "ORDER BY p.created_at DESC, p.id DESC LIMIT 50");
// Every payment of this machine, those of a student or class unknown here
// included, so that a day's rows add up to its closing's system total.
const QString kJournal = QStringLiteral(
    "SELECT p.id, p.receipt_number, p.student_id, p.amount, p.method, p.status, p.created_at, s.first_name, "
    "s.last_name, c.name AS class_name FROM offline_payments p LEFT JOIN students s ON s.id = p.student_id "
    "LEFT JOIN classes c ON c.id = s.class_id ORDER BY p.id DESC");

constexpr store::Sql kInsertPayment("INSERT INTO offline_payments (receipt_number, student_id, amount, method, "
                                     "status) VALUES ($1, $2, $3, $4, 'PENDING')");
constexpr store::Sql kCreditBalance("UPDATE student_balances SET balance = balance + $1 WHERE student_id = $2");

QList<Receipt> receiptsOf(const QList<QJsonObject>& rows) {
    QList<Receipt> receipts;
    receipts.reserve(rows.size());
    for (const QJsonObject& row : rows)
        receipts.append(receiptOf(row));
    return receipts;
}

} // namespace

QString idOf(const QJsonObject& row, const QString& column) {
    return runtime::idText(row.value(column)).value_or(QString());
}

QString textOf(const QJsonObject& row, const QString& column) {
    return row.value(column).toString();
}

qint64 wholeFrancs(const QJsonObject& row, const QString& column) {
    return std::llround(row.value(column).toDouble());
}

Receipt receiptOf(const QJsonObject& row) {
    return Receipt{
        .id = row.value(QStringLiteral("id")).toInteger(),
        .number = idOf(row, QStringLiteral("receipt_number")).trimmed(),
        .studentId = idOf(row, QStringLiteral("student_id")),
        .firstName = textOf(row, QStringLiteral("first_name")),
        .lastName = textOf(row, QStringLiteral("last_name")),
        .amount = wholeFrancs(row, QStringLiteral("amount")),
        .method = textOf(row, QStringLiteral("method")),
        .status = textOf(row, QStringLiteral("status")),
        .createdAt = textOf(row, QStringLiteral("created_at")),
        .className = textOf(row, QStringLiteral("class_name")),
    };
}

QString Receipt::numberText() const {
    if (number.isEmpty() || number == QLatin1String("0"))
        return QStringLiteral("REC-LOCAL");
    return number;
}

QString Receipt::studentName() const {
    return lastName + QLatin1Char(' ') + firstName;
}

QDateTime Receipt::issuedAt() const {
    return runtime::parseStoredTimestamp(createdAt).toLocalTime();
}

bool Receipt::isDelivered() const {
    return status == QLatin1String("SYNCED");
}

QList<Debtor> FinanceStore::debtors() const {
    QList<Debtor> debtors;
    for (const QJsonObject& row : m_db.select(kDebtors)) {
        debtors.append(Debtor{
            .id = idOf(row, QStringLiteral("id")),
            .firstName = textOf(row, QStringLiteral("first_name")),
            .lastName = textOf(row, QStringLiteral("last_name")),
            .owed = std::llabs(wholeFrancs(row, QStringLiteral("balance"))),
        });
    }
    return debtors;
}

QList<Receipt> FinanceStore::latestReceipts() const {
    return receiptsOf(m_db.select(kLatest));
}

QList<Receipt> FinanceStore::duplicateReceipts() const {
    return receiptsOf(m_db.select(kDuplicates));
}

QList<Receipt> FinanceStore::journalReceipts() const {
    return receiptsOf(m_db.select(kJournal));
}

std::optional<qint64> FinanceStore::recordPayment(sync::SyncEngine& engine, const Payment& payment,
                                                  const QDateTime& now) const {
    return recordPayment(engine, payment,
                         ReceiptChange{QStringLiteral("payment"), QStringLiteral("CREATE_PAYMENT"),
                                       [&](qint64 number, const QString& signature) {
                                           return paymentPayload(number, signature, payment, now);
                                       }});
}

std::optional<qint64> FinanceStore::recordPayment(sync::SyncEngine& engine, const Payment& payment,
                                                  const ReceiptChange& change) const {
    const std::optional<ReceiptBook> book = readReceiptBook(m_db);
    if (!book)
        return std::nullopt;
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
