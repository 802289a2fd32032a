#pragma once

#include "ui/screens/finance/FinanceStore.h"

#include <QDate>
#include <QList>
#include <QString>

namespace brevaro::store {
class DbService;
}
namespace brevaro::sync {
class SyncEngine;
}

namespace brevaro::screens::finance {

// A petty-cash movement (a row of offline_cash_movements).
struct CashMovement {
    inline static const QString kWithdrawal = QStringLiteral("retrait");
    inline static const QString kTopUp = QStringLiteral("depot");

    QString id;
    QString type; // kWithdrawal or kTopUp
    qint64 amount = 0;
    QString motif;
    QString beneficiaire; // empty when none
    QString createdAt;    // as the database wrote it, UTC
    bool delivered = false;

    bool isWithdrawal() const { return type == kWithdrawal; }
};

// A daily cash closing (a row of offline_cash_closures).
struct CashClosure {
    QString id;
    QString day; // YYYY-MM-DD, the UTC day closed
    qint64 systemTotal = 0;
    qint64 declaredTotal = 0;
    qint64 gap = 0;  // declared - system
    QString comment; // empty when none
    bool delivered = false;
};

// A student as the cash-office pickers list them.
struct StudentEntry {
    QString id;
    QString firstName;
    QString lastName;
    QString className; // empty without a class known locally

    // "last_name first_name".
    QString name() const { return lastName + QLatin1Char(' ') + firstName; }
};

// A Wave deposit (a row of offline_wave_deposits).
struct WaveDeposit {
    QString id;
    QString reference; // trimmed, in capitals
    qint64 amount = 0;
    QString telephone;   // empty when none
    QString studentId;   // empty when none
    QString studentName; // empty when none or unknown locally
    QString day;         // YYYY-MM-DD, UTC
    bool delivered = false;
};

// A request to renounce the state-assigned status (a row of offline_demandes_raf).
struct RafRequest {
    QString id;
    QString studentId;
    QString studentName; // read with the row
    QString origin;      // empty when none
    QString reason;      // empty when none
    QString status;
    bool delivered = false;
};

// A student whose balance is in credit.
struct Credit {
    StudentEntry student;
    qint64 balance = 0; // above 0
};

// The settlement of an overpayment (a row of offline_regularisations_trop_percu).
struct Settlement {
    QString id;
    QString studentId;
    QString studentName; // read with the row
    qint64 amount = 0;
    QString mode;   // type_action
    QString reason; // motif
    QString day;    // date_demande, YYYY-MM-DD, UTC
    bool delivered = false;
};

// An instalment pulled from the server (a row of payment_deadlines), with
// its student and class.
struct Instalment {
    QString id;
    StudentEntry student;
    QString libelle;
    qint64 amount = 0; // due
    qint64 paid = 0;
    QString dueDate; // YYYY-MM-DD

    qint64 remaining() const { return amount - paid; }
    bool isSettled() const { return paid >= amount; }
    // Due before that day (ISO dates compare as text) and not fully paid.
    bool isOverdue(const QString& today) const { return dueDate < today && !isSettled(); }
    bool isUpcoming(const QString& today) const { return !isOverdue(today) && !isSettled(); }
};

// A family's promise to pay (a row of offline_payment_promises).
struct PaymentPromise {
    QString studentId;
    QString date; // YYYY-MM-DD
    qint64 amount = 0;
    QString contact; // empty when none
    QString note;    // empty when none
};

// The receipts of one payment method.
struct MethodTotal {
    QString method;
    qint64 total = 0;
    qint64 count = 0;
};

// The cash position of this machine.
struct CashPosition {
    QList<MethodTotal> byMethod; // by method code
    qint64 receipts = 0;         // every payment
    qint64 withdrawals = 0;      // petty-cash withdrawals; top-ups are left out
    qint64 closings = 0;         // how many closings are stored

    qint64 net() const { return receipts - withdrawals; }
};

// One line of the ledger, built from a payment or a petty-cash movement.
// Receipts and top-ups are debits, withdrawals credits. It keeps the values
// as read: its reference and wording are put together only for the lines
// shown, not for each of a year's entries.
struct LedgerEntry {
    enum class Kind { Payment, TopUp, Withdrawal };
    Kind kind = Kind::Payment;
    QString createdAt; // as the database wrote it, UTC
    QString source;    // the receipt number of a payment, the id of a movement
    QString lastName;  // of a payment's student
    QString firstName;
    QString detail; // a payment's method, a movement's motif
    qint64 amount = 0;

    QString reference() const;
    QString wording() const;
    qint64 debit() const { return kind == Kind::Withdrawal ? 0 : amount; }
    qint64 credit() const { return kind == Kind::Withdrawal ? amount : 0; }
    bool isDebit() const { return debit() > 0; }
};

// What the account statement of one student shows.
struct Statement {
    qint64 balance = 0;       // 0 without a balance row
    QList<Receipt> payments;  // taken on this machine, newest first

    qint64 paid() const;
};

// The ledger's statements, which the benchmarks also run on raw SQLite.
namespace ledger_sql {
extern const QString payments;  // those of a student known locally
extern const QString movements; // every petty-cash movement
} // namespace ledger_sql

// The petty cash, the closings, the instalments and promises, the settlements, the Wave deposits and the RAF requests as
// their screens read and write them.
// Every call throws host::HostError when the database fails.
class CashOfficeStore {
public:
    explicit CashOfficeStore(const store::DbService& db)
        : m_db(db) {}

    // The 20 latest movements, newest first (rows of one second in the
    // order they were written).
    QList<CashMovement> latestMovements() const;
    // Writes the movement (a new id, not delivered) with its change.
    void recordMovement(sync::SyncEngine& engine, const CashMovement& movement) const;

    // The sum of the payments written on that UTC day, whatever their method.
    qint64 paymentsOn(const QDate& day) const;
    // The 10 latest closings, newest first.
    QList<CashClosure> latestClosures() const;
    // Writes the closing (a new id, `soumise`, not delivered) with its change.
    void recordClosure(sync::SyncEngine& engine, const CashClosure& closure) const;

    // The instalments whose student and class are known locally, by due date.
    QList<Instalment> instalments() const;
    // Writes the promise (a new id, not delivered) with its change.
    void recordPromise(sync::SyncEngine& engine, const PaymentPromise& promise) const;

    // Receipts by method, withdrawals and the number of closings.
    CashPosition position() const;

    // The payments whose student is known locally and every petty-cash
    // movement, newest first.
    QList<LedgerEntry> ledger() const;

    // The balance and the payments of one student.
    Statement statementOf(const QString& studentId) const;

    // Every local student by last name, then first name.
    QList<StudentEntry> students() const;

    // The students in credit with a class known locally, largest credit first.
    QList<Credit> credits() const;
    // Every settlement, newest first.
    QList<Settlement> settlements() const;
    // Writes the settlement (a new id, `traitee`, not delivered), lowers the
    // student's balance by its amount and queues its change, all at once.
    void recordSettlement(sync::SyncEngine& engine, const Settlement& settlement) const;

    // The 15 latest deposits, newest first, with their students' names.
    QList<WaveDeposit> latestWaveDeposits() const;
    // Whether a deposit of this reference is already stored on this machine.
    bool hasWaveReference(const QString& reference) const;
    // Writes the deposit (a new id, `en_attente`, not delivered) with its change.
    void recordWaveDeposit(sync::SyncEngine& engine, const WaveDeposit& deposit) const;

    // The 10 latest requests, newest first.
    QList<RafRequest> latestRafRequests() const;
    // Writes the request (a new id, `en_attente`, not delivered) with its change.
    void recordRafRequest(sync::SyncEngine& engine, const RafRequest& request) const;

private:
    const store::DbService& m_db;
};

} // namespace brevaro::screens::finance
