/*
 * Reads, replaces and advances the receipt range kept as text in sync_metadata. Both writing
 * functions only build statements and touch no database, so the caller decides when and with what
 * else they run. The read side accepts what they stored only if it forms a range that still has a
 * number to issue. An unusable book therefore looks the same to the caller as one that was never
 * stored.
 */
#include "ui/sync/ReceiptBook.h"

#include "ui/store/DbService.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace brevaro::sync {

namespace {

const QString kReadBook = QStringLiteral("SELECT key, value FROM sync_metadata WHERE key IN ($1, $2, $3)");
constexpr store::Sql kSetKey("INSERT INTO sync_metadata (key, value) VALUES ($1, $2) ON "
                             "CONFLICT(key) DO UPDATE SET value = excluded.value");

// The whole trimmed text must be a number: " 42 " gives 42, while empty text, "12a" or a value
// beyond 64 bits gives nullopt.
std::optional<qint64> wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

std::optional<ReceiptBook> readReceiptBook(const store::DbService& db) {
    const host::RowSet rows = db.read(
        kReadBook, QJsonArray{receiptBookKeys::current, receiptBookKeys::end, receiptBookKeys::signature});
    const int keyColumn = rows.column("key"_L1), valueColumn = rows.column("value"_L1);
    std::optional<qint64> current, end;
    QString signature;
    // The query has no ORDER BY, so each row is matched by its key and not by its position.
    for (const auto row : rows) {
        const QString key = row.text(keyColumn);
        const QString value = row.idTextOrEmpty(valueColumn);
        if (key == receiptBookKeys::current)
            current = wholeNumber(value);
        else if (key == receiptBookKeys::end)
            end = wholeNumber(value);
        else if (key == receiptBookKeys::signature)
            signature = value;
    }
    // With a range of 1 to 100, issuing 100 stores 101 as current; 101 > 100, so the used-up book
    // is reported as none. When current equals end, one receipt is left.
    if (!current || !end || *current > *end)
        return std::nullopt;
    return ReceiptBook{*current, *end, signature};
}

QList<host::SqlStatement> replaceReceiptBook(const QString& start, const QString& end, const QString& signature) {
    return {store::Statement{kSetKey, QJsonArray{receiptBookKeys::start, start}}.toHost(),
            store::Statement{kSetKey, QJsonArray{receiptBookKeys::end, end}}.toHost(),
            store::Statement{kSetKey, QJsonArray{receiptBookKeys::current, start}}.toHost(),
            store::Statement{kSetKey, QJsonArray{receiptBookKeys::signature, signature}}.toHost()};
}

store::Statement advanceReceiptBook(qint64 issued) {
    return {kSetKey, QJsonArray{receiptBookKeys::current, QString::number(issued + 1)}};
}

} // namespace brevaro::sync
