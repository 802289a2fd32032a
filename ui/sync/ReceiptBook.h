#pragma once

#include "host/api/LocalDatabase.h"
#include "ui/store/Sql.h"

#include <QList>
#include <QString>
#include <optional>

namespace brevaro::store {
class DbService;
}

namespace brevaro::sync {

// The numbered receipt book of this terminal, kept in four sync_metadata keys:
// the range the server allocated, the next number to issue and the signature
// that goes with every payment. The engine stores a new book; the cash desk
// reads it and advances it. Nothing else writes these keys.
struct ReceiptBook {
    qint64 current = 0;
    qint64 end = 0;
    QString signature;

    qint64 remaining() const { return end - current + 1; }
    bool operator==(const ReceiptBook&) const = default;
};

namespace receiptBookKeys {
inline const QString start = QStringLiteral("receipt_start");
inline const QString end = QStringLiteral("receipt_end");
inline const QString current = QStringLiteral("receipt_current");
inline const QString signature = QStringLiteral("receipt_signature");
} // namespace receiptBookKeys

// The stored book when it is usable (current and end present, current ≤ end).
// Throws host::HostError when the store cannot be read.
std::optional<ReceiptBook> readReceiptBook(const store::DbService& db);

// The statements that replace the stored book with a new range, its four
// keys together; the next number is the first of the range.
QList<host::SqlStatement> replaceReceiptBook(const QString& start, const QString& end, const QString& signature);

// The statement that moves the next number past one just issued; it belongs
// in the transaction that writes the payment.
store::Statement advanceReceiptBook(qint64 issued);

} // namespace brevaro::sync
