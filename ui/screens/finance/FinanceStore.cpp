#include "ui/screens/finance/FinanceStore.h"

#include "ui/kit/Fields.h"
#include "ui/runtime/French.h"
#include "ui/store/DbService.h"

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

// Amounts are stored as reals; on screen they are whole francs.
qint64 wholeFrancs(const QJsonObject& row, const QString& column) {
    return std::llround(row.value(column).toDouble());
}

Receipt receiptOf(const QJsonObject& row) {
    return Receipt{
        .id = row.value(QStringLiteral("id")).toInteger(),
        .number = kit::idText(row.value(QStringLiteral("receipt_number"))).trimmed(),
        .studentId = kit::idText(row.value(QStringLiteral("student_id"))),
        .firstName = kit::idText(row.value(QStringLiteral("first_name"))),
        .lastName = kit::idText(row.value(QStringLiteral("last_name"))),
        .amount = wholeFrancs(row, QStringLiteral("amount")),
        .method = kit::idText(row.value(QStringLiteral("method"))),
        .status = kit::idText(row.value(QStringLiteral("status"))),
        .createdAt = kit::idText(row.value(QStringLiteral("created_at"))),
    };
}

QList<Receipt> receiptsOf(const QList<QJsonObject>& rows) {
    QList<Receipt> receipts;
    receipts.reserve(rows.size());
    for (const QJsonObject& row : rows)
        receipts.append(receiptOf(row));
    return receipts;
}

} // namespace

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
            .id = kit::idText(row.value(QStringLiteral("id"))),
            .firstName = kit::idText(row.value(QStringLiteral("first_name"))),
            .lastName = kit::idText(row.value(QStringLiteral("last_name"))),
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

} // namespace brevaro::screens::finance
