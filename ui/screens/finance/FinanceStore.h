#pragma once

#include "host/api/RowSet.h"
#include "ui/screens/finance/ReceiptBook.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <cmath>
#include <functional>
#include <optional>

namespace brevaro::store {
class DbService;
}
namespace brevaro::sync {
class SyncEngine;
}

namespace brevaro::screens::finance {

// An amount as the finance screens take it: stored as a real, on screen and
// in every sum a whole number of francs.
inline qint64 wholeFrancs(const host::RowSet::Row& row, int column) {
    return std::llround(row.real(column));
}

// A student who owes money: what the cash desk offers to take a payment from.
struct Debtor {
    QString id;
    QString firstName;
    QString lastName;
    qint64 owed = 0; // whole francs, the absolute value of the negative balance
};

// A payment taken on this machine (a row of offline_payments).
struct Receipt {
    qint64 id = 0;
    QString number; // the receipt number as stored, decimal text; empty when none
    QString studentId;
    QString firstName; // of the student, when read with it
    QString lastName;
    qint64 amount = 0; // whole francs
    QString method;
    QString status;
    QString createdAt; // as the database wrote it, UTC
    QString className; // of the student, when read with it; empty when unknown

    // "REC-LOCAL" for an empty or zero number.
    QString numberText() const;
    // "last_name first_name".
    QString studentName() const;
    QDateTime issuedAt() const; // local time
    // The row's own mark: its change has reached the server.
    bool isDelivered() const;
    bool isPending() const { return status == QLatin1String("PENDING"); }
};

// A stored receipt number as shown: "REC-LOCAL" for an empty or zero one.
QString receiptNumberText(const QString& number);

// The columns of a read of offline_payments, found once: `of` reads a row,
// with the student's names and class when selected with it (a column the
// read lacks stays empty).
class ReceiptColumns {
public:
    explicit ReceiptColumns(const host::RowSet& rows);
    Receipt of(const host::RowSet::Row& row) const;

private:
    int m_id, m_number, m_student, m_first, m_last, m_amount, m_method, m_status, m_created, m_class;
};
QList<Receipt> receiptsOf(const host::RowSet& rows);

// The outbox change that carries a payment: its pair, and its payload made
// from the number issued and the book's signature.
struct ReceiptChange {
    QString entityType;
    QString action;
    std::function<QJsonObject(qint64 number, const QString& signature)> payload;
};

// The payments as a whole, as the journal shows them: its rows' count and
// sums. While it stays the same, the journal has nothing new to read.
struct JournalState {
    qint64 count = 0;
    qint64 lastId = 0; // the newest payment's local id
    qint64 pendingCount = 0;
    qint64 total = 0;
    qint64 pending = 0;

    bool operator==(const JournalState&) const = default;
    // Whether this state is the one before with exactly these payments added
    // (no other payment changed meanwhile).
    bool grewBy(const JournalState& before, const QList<Receipt>& added) const;
};

// The journal's statements, which the benchmarks also run on raw SQLite.
namespace journal_sql {
extern const QString receipts;      // every payment, newest first by local id
extern const QString receiptsAfter; // those after a local id ($1), newest first
extern const QString state;         // what JournalState holds
} // namespace journal_sql

// The finance tables as the cash-desk screens read and write them. Every
// call throws host::HostError when the database fails.
class FinanceStore {
public:
    explicit FinanceStore(const store::DbService& db)
        : m_db(db) {}

    // Students with a balance below 0, by last name then first name.
    QList<Debtor> debtors() const;
    // The ten latest payments, newest first.
    QList<Receipt> latestReceipts() const;
    // The fifty latest payments whose student is known locally, newest
    // first, with the student's names.
    QList<Receipt> duplicateReceipts() const;
    // Every payment of this machine, newest first, with its student's names
    // and class when they are known locally.
    QList<Receipt> journalReceipts() const;
    // The same, of the payments after a local id only.
    QList<Receipt> journalReceiptsAfter(qint64 id) const;
    JournalState journalState() const;

    // Records one payment under the next number of the stored book: the
    // payment row, the student's balance, the advanced number and the outbox
    // row in one transaction, so a crash keeps all of it or none and a number
    // is never issued twice. The number is read from the store, never from a
    // copy that might be stale. The number issued, or nullopt (nothing
    // written) when the store holds no usable book.
    std::optional<qint64> recordPayment(sync::SyncEngine& engine, const Payment& payment,
                                        const QDateTime& now) const;
    // The same for a payment taken elsewhere than at the cash desk, which
    // goes out under its own change.
    std::optional<qint64> recordPayment(sync::SyncEngine& engine, const Payment& payment,
                                        const ReceiptChange& change) const;

private:
    const store::DbService& m_db;
};

} // namespace brevaro::screens::finance
