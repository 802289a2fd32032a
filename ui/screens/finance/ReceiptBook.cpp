#include "ui/screens/finance/ReceiptBook.h"

#include "ui/kit/Fields.h"
#include "ui/runtime/NetworkFlag.h"
#include "ui/store/DbService.h"
#include "ui/sync/SyncEngine.h"

#include <QJsonArray>

namespace brevaro::screens::finance {

QCoro::Task<std::optional<ReceiptBook>> loadReceiptBook(store::DbService* db, sync::SyncEngine* engine,
                                                        runtime::NetworkFlag* network) {
    const bool online = network && network->isOnline();
    std::optional<ReceiptBook> book = readReceiptBook(*db);
    if (book) {
        if (book->remaining() <= kLowBookThreshold && online && engine) {
            if (co_await engine->allocateReceiptBook()) {
                if (std::optional<ReceiptBook> fresh = readReceiptBook(*db))
                    book = fresh;
            }
        }
        co_return book;
    }
    if (online && engine && co_await engine->allocateReceiptBook())
        co_return readReceiptBook(*db);
    co_return std::nullopt;
}

const QList<PaymentMethod>& paymentMethods() {
    static const QList<PaymentMethod> methods{
        {QStringLiteral("ESPECES"), QStringLiteral("Espèces")},
        {QStringLiteral("MOBILE_MONEY"), QStringLiteral("Mobile Money")},
        {QStringLiteral("CHEQUE"), QStringLiteral("Chèque")},
    };
    return methods;
}

QJsonObject paymentPayload(qint64 receiptNumber, const QString& signature, const Payment& payment,
                           const QDateTime& now) {
    return QJsonObject{{QStringLiteral("receipt_number"), receiptNumber},
                       {QStringLiteral("signature"), signature},
                       {QStringLiteral("amount"), payment.amount},
                       {QStringLiteral("method"), payment.method},
                       {QStringLiteral("created_at"), now.toUTC().toString(Qt::ISODateWithMs)}};
}

std::optional<qint64> recordPayment(const store::DbService& db, sync::SyncEngine& engine,
                                    const Payment& payment, const QDateTime& now) {
    const std::optional<ReceiptBook> book = readReceiptBook(db);
    if (!book)
        return std::nullopt;
    const qint64 number = book->current;
    const QList<host::SqlStatement> writes{
        {QStringLiteral("INSERT INTO offline_payments (receipt_number, student_id, amount, method, status) "
                        "VALUES ($1, $2, $3, $4, 'PENDING')"),
         QJsonArray{number, payment.studentId, payment.amount, payment.method}},
        {QStringLiteral("UPDATE student_balances SET balance = balance + $1 WHERE student_id = $2"),
         QJsonArray{payment.amount, payment.studentId}},
        sync::advanceReceiptBook(number),
    };
    engine.queueMutationWith(writes, QStringLiteral("payment"), QStringLiteral("CREATE_PAYMENT"),
                             payment.studentId, paymentPayload(number, book->signature, payment, now));
    return number;
}

QString receiptNumberText(const QJsonValue& number) {
    const QString text = kit::idText(number).trimmed();
    if (text.isEmpty() || text == QLatin1String("0"))
        return QStringLiteral("REC-LOCAL");
    return text;
}

} // namespace brevaro::screens::finance
