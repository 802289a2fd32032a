#pragma once

#include "host/api/LocalDatabase.h"
#include "ui/sync/ReceiptBook.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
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

// Records one payment under the next number of the stored book: the payment
// row, the student's balance, the advanced receipt_current and the outbox row
// in one transaction, so a crash keeps all of it or none and a number is
// never issued twice. The number is read from the store, never from a copy
// that might be stale. Returns the number issued, or nullopt (nothing
// written) when the store holds no usable book. Throws on a write failure.
std::optional<qint64> recordPayment(const store::DbService& db, sync::SyncEngine& engine,
                                    const Payment& payment, const QDateTime& now);

// A receipt number as shown: "REC-LOCAL" for an empty or zero number.
QString receiptNumberText(const QJsonValue& number);

namespace sql {
inline const QString debtors = QStringLiteral("SELECT s.id, s.first_name, s.last_name, b.balance FROM "
                                              "students s JOIN student_balances b ON b.student_id = "
                                              "s.id WHERE b.balance < 0 ORDER BY s.last_name, s.first_name");
// Rows created within the same second keep their insertion order.
inline const QString latestPayments = QStringLiteral(
    "SELECT id, receipt_number, student_id, amount, method, status, created_at FROM offline_payments "
    "ORDER BY created_at DESC, id DESC LIMIT 10");
inline const QString duplicates = QStringLiteral(
    "SELECT p.id, p.receipt_number, p.amount, p.method, p.status, p.created_at, s.first_name, s.last_name "
    "FROM offline_payments p JOIN students s ON s.id = p.student_id ORDER BY p.created_at DESC, p.id DESC "
    "LIMIT 50");
} // namespace sql

} // namespace brevaro::screens::finance
