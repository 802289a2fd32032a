#pragma once

#include "ui/sync/ReceiptBook.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace brevaro::store {
class DbService;
}
namespace brevaro::sync {
class SyncEngine;
}
namespace brevaro::runtime {
class NetworkFlag;
}

namespace brevaro::screens::finance {

using sync::ReceiptBook;
using sync::readReceiptBook;

// With this many numbers left or fewer, an online cash desk takes a new book.
inline constexpr qint64 kLowBookThreshold = 5;

// The book loading rules of the cash desk: keep a book with more than five
// numbers left; replace a low one while online (keeping it when the
// allocation fails); take a new one while online when there is none or it is
// exhausted. nullopt when the desk holds no book. Throws on a read failure.
QCoro::Task<std::optional<ReceiptBook>> loadReceiptBook(store::DbService* db, sync::SyncEngine* engine,
                                                        runtime::NetworkFlag* network);

// The three ways a payment can be made, in selector order; the first is the default.
struct PaymentMethod {
    QString code;
    QString label;
};
const QList<PaymentMethod>& paymentMethods();

struct Payment {
    QString studentId;
    qint64 amount = 0; // whole francs
    QString method;
};

// The outbox payload of a payment.
QJsonObject paymentPayload(qint64 receiptNumber, const QString& signature, const Payment& payment,
                           const QDateTime& now);

} // namespace brevaro::screens::finance
