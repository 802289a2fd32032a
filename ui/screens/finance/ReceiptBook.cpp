/*
 * Finds the receipt book the cash desk should use and builds the JSON for a payment. Allocation
 * goes through the sync engine, and its result is then read back from the database.
 */
#include "ui/screens/finance/ReceiptBook.h"

#include "ui/runtime/NetworkFlag.h"
#include "ui/store/DbService.h"
#include "ui/sync/SyncEngine.h"

#include <QJsonArray>

namespace brevaro::screens::finance {

// db must not be null. A null network counts as offline, and a null engine rules out allocation.
QCoro::Task<std::optional<ReceiptBook>> loadReceiptBook(store::DbService* db, sync::SyncEngine* engine,
                                                        runtime::NetworkFlag* network) {
    const bool online = network && network->isOnline();
    std::optional<ReceiptBook> book = readReceiptBook(*db);
    if (book) {
        // Five numbers left trigger a request, six do not. If allocation fails, or the new read
        // finds no book, the low one is still returned.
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

// Writes the time in UTC with milliseconds. The student id is not put in the object.
QJsonObject paymentPayload(qint64 receiptNumber, const QString& signature, const Payment& payment,
                           const QDateTime& now) {
    return QJsonObject{{QStringLiteral("receipt_number"), receiptNumber},
                       {QStringLiteral("signature"), signature},
                       {QStringLiteral("amount"), payment.amount},
                       {QStringLiteral("method"), payment.method},
                       {QStringLiteral("created_at"), now.toUTC().toString(Qt::ISODateWithMs)}};
}

} // namespace brevaro::screens::finance
