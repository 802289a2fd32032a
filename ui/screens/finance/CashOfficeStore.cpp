/*
 * Reads and writes the cash office's local tables: petty-cash movements, closures, deposits, RAF
 * requests, settlements of credit balances and payment promises. A list read runs a fixed query,
 * looks up its column positions once and turns the rows into plain structs; ledger(), position()
 * and statementOf() put several queries together. A write hands the sync engine an insert and the
 * matching change in one go, and the new row starts with is_synced at 0. Nothing is cached here,
 * so a read after a write goes back to the database. The record methods check none of their input:
 * amounts, dates and required texts must be valid before the call.
 */
#include "ui/screens/finance/CashOfficeStore.h"

#include "ui/runtime/Ids.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/screens/common/ScreenParts.h"
#include "ui/screens/finance/FinanceStore.h"
#include "ui/store/DbService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringBuilder>
#include <algorithm>
#include <vector>

namespace brevaro::screens::finance {

using namespace Qt::StringLiterals;

namespace {

// Two movements of the same second have equal created_at values; rowid then puts the one inserted
// last first.
const QString kLatestMovements = QStringLiteral(
    "SELECT id, type, amount, motif, beneficiaire, created_at, is_synced FROM offline_cash_movements "
    "ORDER BY created_at DESC, rowid DESC LIMIT 20");
// The placeholders are filled by position from the array in recordMovement(), so the two orders
// must change together. created_at is not listed because the database stamps it.
constexpr store::Sql kInsertMovement("INSERT INTO offline_cash_movements (id, type, amount, motif, beneficiaire, "
                                      "is_synced) VALUES ($1, $2, $3, $4, $5, 0)");

// created_at is the database's UTC "YYYY-MM-DD HH:MM:SS": the day is its start.
const QString kPaymentsOn = QStringLiteral(
    "SELECT COALESCE(SUM(amount), 0) AS total FROM offline_payments WHERE substr(created_at, 1, 10) = $1");
// Sorted by when the closure was recorded, not by the day it closes: a closure entered late for an
// earlier day still comes first.
const QString kLatestClosures = QStringLiteral(
    "SELECT id, date_jour, total_systeme, total_declare, ecart, commentaire, is_synced FROM "
    "offline_cash_closures ORDER BY created_at DESC, rowid DESC LIMIT 10");
// The status and the sync flag are fixed in the statement, so a CashClosure cannot bring its own.
constexpr store::Sql kInsertClosure(
    "INSERT INTO offline_cash_closures (id, date_jour, total_systeme, total_declare, ecart, commentaire, statut, "
    "is_synced) VALUES ($1, $2, $3, $4, $5, $6, 'soumise', 0)");

// The LEFT JOIN keeps students without a class; their class_name is null.
const QString kStudents = QStringLiteral(
    "SELECT s.id, s.first_name, s.last_name, c.name AS class_name FROM students s LEFT JOIN classes c ON "
    "c.id = s.class_id ORDER BY s.last_name, s.first_name");

// A deposit may be recorded without a student, and the LEFT JOIN keeps it in the list with null
// names.
const QString kLatestWave = QStringLiteral(
    "SELECT w.id, w.reference_transaction, w.montant, w.telephone_client, w.student_id, w.date_depot, "
    "w.is_synced, s.first_name, s.last_name FROM offline_wave_deposits w LEFT JOIN students s ON "
    "s.id = w.student_id ORDER BY w.created_at DESC, w.rowid DESC LIMIT 15");
const QString kWaveReferenceCount =
    QStringLiteral("SELECT COUNT(*) AS n FROM offline_wave_deposits WHERE reference_transaction = $1");
// Six values are bound here; the status and the sync flag that follow them are constants. Both the
// telephone and the student may arrive as null.
constexpr store::Sql kInsertWave(
    "INSERT INTO offline_wave_deposits (id, reference_transaction, montant, telephone_client, student_id, "
    "date_depot, statut, is_synced) VALUES ($1, $2, $3, $4, $5, $6, 'en_attente', 0)");

// The status is read from the row, unlike in the other lists, because the screen gets it in
// RafRequest::status.
const QString kLatestRaf = QStringLiteral(
    "SELECT r.id, r.student_id, r.etablissement_origine, r.motif, r.statut, r.is_synced, s.first_name, "
    "s.last_name FROM offline_demandes_raf r LEFT JOIN students s ON s.id = r.student_id "
    "ORDER BY r.created_at DESC, r.rowid DESC LIMIT 10");
constexpr store::Sql kInsertRaf("INSERT INTO offline_demandes_raf (id, student_id, etablissement_origine, motif, "
                                 "statut, is_synced) VALUES ($1, $2, $3, $4, 'en_attente', 0)");

// Plain joins, unlike kStudents: a student without a class does not appear here, whatever the
// balance. Equal balances are put in name order.
const QString kCredits = QStringLiteral(
    "SELECT s.id, s.first_name, s.last_name, c.name AS class_name, b.balance FROM student_balances b JOIN "
    "students s ON s.id = b.student_id JOIN classes c ON c.id = s.class_id WHERE b.balance > 0 "
    "ORDER BY b.balance DESC, s.last_name, s.first_name");
// There is no LIMIT, so this returns the whole history where the other lists of recorded entries
// stop at 10, 15 or 20 rows.
const QString kSettlements = QStringLiteral(
    "SELECT r.id, r.student_id, r.montant, r.type_action, r.motif, r.date_demande, r.is_synced, s.first_name, "
    "s.last_name FROM offline_regularisations_trop_percu r LEFT JOIN students s ON s.id = r.student_id "
    "ORDER BY r.created_at DESC, r.rowid DESC");
constexpr store::Sql kInsertSettlement(
    "INSERT INTO offline_regularisations_trop_percu (id, student_id, montant, type_action, motif, date_demande, "
    "statut, is_synced) VALUES ($1, $2, $3, $4, $5, $6, 'traitee', 0)");
// Subtracts from the stored balance instead of writing a new one, so the result does not depend on
// how old the figure on the screen is. The amount must already have been checked against the
// balance.
constexpr store::Sql kLowerBalance("UPDATE student_balances SET balance = balance - $1 WHERE student_id = $2");

// A deadline with nothing paid yet may hold null in paid_amount; it is read as 0. The deadline's
// own id and the student's both come back, hence the student_id alias.
const QString kInstalments = QStringLiteral(
    "SELECT d.id, d.libelle, d.amount, COALESCE(d.paid_amount, 0) AS paid_amount, d.due_date, s.id AS student_id, "
    "s.first_name, s.last_name, c.name AS class_name FROM payment_deadlines d JOIN students s ON "
    "s.id = d.student_id JOIN classes c ON c.id = s.class_id ORDER BY d.due_date, d.rowid");
// $1 is the id that writeNewRecord() puts in front; the values listed in recordPromise() start at
// $2.
constexpr store::Sql kInsertPromise("INSERT INTO offline_payment_promises (id, student_id, date_promesse, "
                                     "montant_promis, contact_parent, note, is_synced) VALUES ($1, $2, $3, $4, "
                                     "$5, $6, 0)");

// No date filter: the groups cover the whole payments table, not one day.
const QString kReceiptsByMethod = QStringLiteral(
    "SELECT method, SUM(amount) AS total, COUNT(*) AS n FROM offline_payments GROUP BY method ORDER BY method");
// Top-ups are left out. The literal has to name the same type as CashMovement::kWithdrawal, which
// ledger() tests, or the position and the ledger would disagree on what a withdrawal is.
const QString kWithdrawals = QStringLiteral(
    "SELECT COALESCE(SUM(amount), 0) AS total FROM offline_cash_movements WHERE type = 'retrait'");
const QString kClosingCount = QStringLiteral("SELECT COUNT(*) AS n FROM offline_cash_closures");


const QString kBalanceOf =
    QStringLiteral("SELECT balance FROM student_balances WHERE student_id = $1");
// Payments of the same second are ordered by id, which keeps the order the same from one read to
// the next.
const QString kPaymentsOf = QStringLiteral(
    "SELECT id, receipt_number, student_id, amount, method, status, created_at FROM offline_payments "
    "WHERE student_id = $1 ORDER BY created_at DESC, id DESC");

// The names of a row's student, read with it: "last_name first_name", empty
// when the student is unknown locally.
struct NameColumns {
    int first;
    int last;

    // The positions are looked up once for a result set, so of() can read many rows by number
    // without searching for names again.
    explicit NameColumns(const host::RowSet& rows)
        : first(rows.column("first_name"_L1))
        , last(rows.column("last_name"_L1)) {}

    QString of(const host::RowSet::Row& row) const {
        const QString lastName = row.text(last);
        const QString firstName = row.text(first);
        // With both names missing the result is empty, not a lone space, so a caller can test it
        // with isEmpty().
        return lastName.isEmpty() && firstName.isEmpty() ? QString() : lastName + QLatin1Char(' ') + firstName;
    }
};

// A student of a row, with the class when read with it.
struct StudentColumns {
    int id;
    int first;
    int last;
    int className;

    // The id column is a parameter because the queries name it differently: "id" where the row is
    // the student's own, "student_id" in kInstalments, where "id" is the deadline's.
    StudentColumns(const host::RowSet& rows, QLatin1StringView idColumn)
        : id(rows.column(idColumn))
        , first(rows.column("first_name"_L1))
        , last(rows.column("last_name"_L1))
        , className(rows.column("class_name"_L1)) {}

    StudentEntry of(const host::RowSet::Row& row) const {
        return StudentEntry{.id = row.idTextOrEmpty(id),
                            .firstName = row.text(first),
                            .lastName = row.text(last),
                            .className = row.text(className)};
    }
};

// The first row's whole francs; 0 without a row.
qint64 francsOfFirst(const host::RowSet& rows, QLatin1StringView column) {
    // The COALESCE(SUM()) queries return a row even when nothing matches. The empty case is for
    // kBalanceOf, where a student without a balance row gives no row at all.
    return rows.isEmpty() ? 0 : wholeFrancs(rows[0], rows.column(column));
}

// Turns an optional text left blank into null. Callers compute it once and use it for both the row
// and the change, so the local table and the sync payload hold the same value.
QJsonValue textOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// The entries by time stamp, newest first, those of one second in their
// reading order. Stored time stamps sort as text. Thousands of entries are
// ordered by their places, each moved once when its place is known.
QList<LedgerEntry> newestFirst(QList<LedgerEntry> entries) {
    // The time stamp is a view into the entry's own string, not a copy. It holds because the sort
    // moves places and leaves the entries untouched.
    struct Place {
        QStringView createdAt;
        qsizetype index;
    };
    std::vector<Place> order;
    order.reserve(std::size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i)
        order.push_back({entries.at(i).createdAt, i});
    // std::sort does not keep the order of equal elements, so the index decides between them.
    // Stamps 10:00:05, 10:00:07 and 10:00:05 at places 0, 1 and 2 come out as 1, 0, 2.
    std::sort(order.begin(), order.end(), [](const Place& a, const Place& b) {
        const int c = a.createdAt.compare(b.createdAt);
        return c != 0 ? c > 0 : a.index < b.index;
    });
    // Only the index is used from here on, since the entries are being emptied and the views may
    // no longer be read. An index occurs once in the order, so no entry is taken twice.
    QList<LedgerEntry> sorted;
    sorted.reserve(entries.size());
    for (const Place& p : order)
        sorted.append(std::move(entries[p.index]));
    return sorted;
}

} // namespace

namespace ledger_sql {
// There is no ORDER BY, because newestFirst() sorts payments and movements together afterwards.
// The plain join leaves out a payment whose student is not in the local table.
const QString payments = QStringLiteral(
    "SELECT p.receipt_number, p.amount, p.method, p.created_at, s.first_name, s.last_name FROM "
    "offline_payments p JOIN students s ON s.id = p.student_id");
const QString movements = QStringLiteral("SELECT id, type, amount, motif, created_at FROM offline_cash_movements");
} // namespace ledger_sql

// At most 20 movements, the latest first, with the sync flag turned into delivered.
QList<CashMovement> CashOfficeStore::latestMovements() const {
    const host::RowSet rows = m_db.read(kLatestMovements);
    const int id = rows.column("id"_L1), type = rows.column("type"_L1), amount = rows.column("amount"_L1),
              motif = rows.column("motif"_L1), beneficiaire = rows.column("beneficiaire"_L1),
              created = rows.column("created_at"_L1), synced = rows.column("is_synced"_L1);
    return rows.records<CashMovement>([&](const host::RowSet::Row& row) {
        return CashMovement{
            .id = row.text(id),
            .type = row.text(type),
            .amount = wholeFrancs(row, amount),
            .motif = row.text(motif),
            .beneficiaire = row.text(beneficiaire),
            .createdAt = row.text(created),
            .delivered = common::rowFlag(row, synced),
        };
    });
}

// A new id is made here and shared by the row and the change, which ties the queued change to its
// local row. The id, createdAt and delivered of the argument are ignored.
void CashOfficeStore::recordMovement(sync::SyncEngine& engine, const CashMovement& m) const {
    const QString id = runtime::uuidV4();
    const QJsonValue beneficiaire = textOrNull(m.beneficiaire);
    common::writeRecord(
        engine,
        common::Record{
            .row = {kInsertMovement, QJsonArray{id, m.type, m.amount, m.motif, beneficiaire}},
            .change = {QStringLiteral("cash_movement"), QStringLiteral("CREATE_CASH_MOVEMENT"), id,
                       QJsonObject{{QStringLiteral("type"), m.type},
                                   {QStringLiteral("amount"), m.amount},
                                   {QStringLiteral("motif"), m.motif},
                                   {QStringLiteral("beneficiaire"), beneficiaire}}},
        });
}

// Compares the first ten characters of created_at with the ISO day, so the day must be a UTC one,
// as utcToday() gives. A payment stamped 23:59:59 counts for that day and one at 00:00:00 for the
// next. A day without payments gives 0.
qint64 CashOfficeStore::paymentsOn(const QDate& day) const {
    return francsOfFirst(m_db.read(kPaymentsOn, QJsonArray{day.toString(Qt::ISODate)}), "total"_L1);
}

// Totals and gap are shown as they were stored; none is worked out again from the payments.
QList<CashClosure> CashOfficeStore::latestClosures() const {
    const host::RowSet rows = m_db.read(kLatestClosures);
    const int id = rows.column("id"_L1), day = rows.column("date_jour"_L1), system = rows.column("total_systeme"_L1),
              declared = rows.column("total_declare"_L1), gap = rows.column("ecart"_L1),
              comment = rows.column("commentaire"_L1), synced = rows.column("is_synced"_L1);
    return rows.records<CashClosure>([&](const host::RowSet::Row& row) {
        return CashClosure{
            .id = row.text(id),
            .day = row.text(day),
            .systemTotal = wholeFrancs(row, system),
            .declaredTotal = wholeFrancs(row, declared),
            .gap = wholeFrancs(row, gap),
            .comment = row.text(comment),
            .delivered = common::rowFlag(row, synced),
        };
    });
}

// The gap is stored and sent as given, not derived from the two totals, so the caller must pass
// three figures that agree. Day is text and goes unchanged into date_jour.
void CashOfficeStore::recordClosure(sync::SyncEngine& engine, const CashClosure& c) const {
    const QString id = runtime::uuidV4();
    const QJsonValue comment = textOrNull(c.comment);
    common::writeRecord(
        engine,
        common::Record{
            .row = {kInsertClosure, QJsonArray{id, c.day, c.systemTotal, c.declaredTotal, c.gap, comment}},
            .change = {QStringLiteral("cash_closure"), QStringLiteral("CLOSE_CASH_REGISTER"), id,
                       QJsonObject{{QStringLiteral("date_jour"), c.day},
                                   {QStringLiteral("total_systeme"), c.systemTotal},
                                   {QStringLiteral("total_declare"), c.declaredTotal},
                                   {QStringLiteral("ecart"), c.gap},
                                   {QStringLiteral("commentaire"), comment}}},
        });
}

// Returns settled instalments too, earliest due date first: the query has no filter on what is
// still owed, so a caller that wants the unpaid ones compares paid with amount.
QList<Instalment> CashOfficeStore::instalments() const {
    const host::RowSet rows = m_db.read(kInstalments);
    const StudentColumns student(rows, "student_id"_L1);
    const int id = rows.column("id"_L1), libelle = rows.column("libelle"_L1), amount = rows.column("amount"_L1),
              paid = rows.column("paid_amount"_L1), due = rows.column("due_date"_L1);
    return rows.records<Instalment>([&](const host::RowSet::Row& row) {
        return Instalment{
            .id = row.idTextOrEmpty(id),
            .student = student.of(row),
            .libelle = row.text(libelle),
            .amount = wholeFrancs(row, amount),
            .paid = wholeFrancs(row, paid),
            .dueDate = row.text(due),
        };
    });
}

// The id is left to writeNewRecord(), unlike in the other record methods. The values after it must
// keep the column order of kInsertPromise, and the payload repeats them under their column names.
void CashOfficeStore::recordPromise(sync::SyncEngine& engine, const PaymentPromise& p) const {
    const QJsonValue contact = textOrNull(p.contact);
    const QJsonValue note = textOrNull(p.note);
    common::writeNewRecord(engine, common::NewRecord{
                                       .insert = kInsertPromise,
                                       .valuesAfterId = {p.studentId, p.date, p.amount, contact, note},
                                       .entityType = QStringLiteral("payment_promise"),
                                       .action = QStringLiteral("RECORD_PAYMENT_PROMISE"),
                                       .payload = {{QStringLiteral("student_id"), p.studentId},
                                                   {QStringLiteral("date_promesse"), p.date},
                                                   {QStringLiteral("montant_promis"), p.amount},
                                                   {QStringLiteral("contact_parent"), contact},
                                                   {QStringLiteral("note"), note}},
                                   });
}

// The receipts total is added up from the groups by method, so it always equals the sum of
// byMethod: groups of 30000 and 12000 give 42000. Withdrawals stay a separate figure and are not
// deducted here.
CashPosition CashOfficeStore::position() const {
    CashPosition p;
    const host::RowSet byMethod = m_db.read(kReceiptsByMethod);
    const int method = byMethod.column("method"_L1), total = byMethod.column("total"_L1), n = byMethod.column("n"_L1);
    for (const auto row : byMethod) {
        const MethodTotal m{.method = row.text(method), .total = wholeFrancs(row, total), .count = row.integer(n)};
        p.receipts += m.total;
        p.byMethod.append(m);
    }
    p.withdrawals = francsOfFirst(m_db.read(kWithdrawals), "total"_L1);
    const host::RowSet closings = m_db.read(kClosingCount);
    // Counts closures over the whole table, not those of one day.
    p.closings = closings.isEmpty() ? 0 : closings[0].integer(closings.column("n"_L1));
    return p;
}

// Merges payments and petty-cash movements into one list. Payments are appended first, so at an
// equal time stamp they come before movements once newestFirst() has sorted.
QList<LedgerEntry> CashOfficeStore::ledger() const {
    const host::RowSet payments = m_db.read(ledger_sql::payments);
    const host::RowSet movements = m_db.read(ledger_sql::movements);
    QList<LedgerEntry> entries;
    entries.reserve(payments.size() + movements.size());
    // Positions belong to one result set and must not be reused for the other: amount is column 1
    // in the payments and column 2 in the movements.
    const int number = payments.column("receipt_number"_L1), first = payments.column("first_name"_L1),
              last = payments.column("last_name"_L1), method = payments.column("method"_L1),
              paid = payments.column("amount"_L1), paidAt = payments.column("created_at"_L1);
    for (const auto row : payments)
        entries.append(LedgerEntry{
            .kind = LedgerEntry::Kind::Payment,
            .createdAt = row.text(paidAt),
            .source = row.idTextOrEmpty(number),
            .lastName = row.text(last),
            .firstName = row.text(first),
            .detail = row.text(method),
            .amount = wholeFrancs(row, paid),
        });
    // Looked up again for the second result set, under names of their own so that the two sets of
    // positions cannot be mixed up.
    const int id = movements.column("id"_L1), type = movements.column("type"_L1),
              moved = movements.column("amount"_L1), motif = movements.column("motif"_L1),
              movedAt = movements.column("created_at"_L1);
    // A type other than kWithdrawal is taken as a top-up. The names stay empty, as a movement has
    // no student and wording() does not ask for them.
    for (const auto row : movements)
        entries.append(LedgerEntry{
            .kind = row.text(type) == CashMovement::kWithdrawal ? LedgerEntry::Kind::Withdrawal
                                                                : LedgerEntry::Kind::TopUp,
            .createdAt = row.text(movedAt),
            .source = row.text(id),
            .detail = row.text(motif),
            .amount = wholeFrancs(row, moved),
        });
    return newestFirst(std::move(entries));
}

// Payments show their receipt number through the shared formatter, trimmed first. Movements have
// no number, so a short code is cut from their id.
QString LedgerEntry::reference() const {
    if (kind == Kind::Payment)
        return receiptNumberText(source.trimmed());
    // An id starting with 3fa85f64 gives PC-3FA85F. Six characters are a label for the reader and
    // do not identify a movement for certain; source holds the whole id.
    return u"PC-" % source.left(6).toUpper();
}

QString LedgerEntry::wording() const {
    // No default, so the compiler can warn when a new Kind is not handled. Withdrawal breaks out
    // to the return below, which also gives the function a result on every path.
    switch (kind) {
    case Kind::Payment:
        return u"Encaissement scolarité — " % lastName % u' ' % firstName % u" (" % detail % u')';
    case Kind::TopUp:
        return u"Apport petite caisse — " % detail;
    case Kind::Withdrawal:
        break;
    }
    return u"Dépense petite caisse — " % detail;
}

// Worked out from the payments at each call, so it cannot drift from the list; 0 when the list is
// empty.
qint64 Statement::paid() const {
    qint64 total = 0;
    for (const Receipt& r : payments)
        total += r.amount;
    return total;
}

// The balance is the stored one and is not derived from the payments; a student without a balance
// row gets 0. The payments are read without joining the students, so they are listed even when the
// student is unknown locally.
Statement CashOfficeStore::statementOf(const QString& studentId) const {
    Statement st;
    st.balance = francsOfFirst(m_db.read(kBalanceOf, QJsonArray{studentId}), "balance"_L1);
    st.payments = receiptsOf(m_db.read(kPaymentsOf, QJsonArray{studentId}));
    return st;
}

// Every local student in name order, with an empty class name for those without a class.
QList<StudentEntry> CashOfficeStore::students() const {
    const host::RowSet rows = m_db.read(kStudents);
    const StudentColumns student(rows, "id"_L1);
    return rows.records<StudentEntry>([&](const host::RowSet::Row& row) { return student.of(row); });
}

// Largest balance first. A balance brought down to 0 by a settlement drops out at the next read.
QList<Credit> CashOfficeStore::credits() const {
    const host::RowSet rows = m_db.read(kCredits);
    const StudentColumns student(rows, "id"_L1);
    const int balance = rows.column("balance"_L1);
    return rows.records<Credit>([&](const host::RowSet::Row& row) {
        return Credit{.student = student.of(row), .balance = wholeFrancs(row, balance)};
    });
}

// The student id comes from the settlement itself and the name from the joined student, so a
// settlement of an unknown student keeps its id and has an empty name.
QList<Settlement> CashOfficeStore::settlements() const {
    const host::RowSet rows = m_db.read(kSettlements);
    const NameColumns name(rows);
    const int id = rows.column("id"_L1), student = rows.column("student_id"_L1), amount = rows.column("montant"_L1),
              mode = rows.column("type_action"_L1), reason = rows.column("motif"_L1),
              day = rows.column("date_demande"_L1), synced = rows.column("is_synced"_L1);
    return rows.records<Settlement>([&](const host::RowSet::Row& row) {
        return Settlement{
            .id = row.text(id),
            .studentId = row.idTextOrEmpty(student),
            .studentName = name.of(row),
            .amount = wholeFrancs(row, amount),
            .mode = row.text(mode),
            .reason = row.text(reason),
            .day = row.text(day),
            .delivered = common::rowFlag(row, synced),
        };
    });
}

// The insert and the lowering of the balance travel in one Record, so a settlement is not written
// without its effect on the balance: with 5000 in credit, settling 2000 leaves 3000. The change
// sent to sync describes the settlement alone and does not mention the balance.
void CashOfficeStore::recordSettlement(sync::SyncEngine& engine, const Settlement& s) const {
    const QString id = runtime::uuidV4();
    common::writeRecord(
        engine,
        common::Record{
            .row = {kInsertSettlement, QJsonArray{id, s.studentId, s.amount, s.mode, s.reason, s.day}},
            .alongside = {{kLowerBalance, QJsonArray{s.amount, s.studentId}}},
            .change = {QStringLiteral("regularisation_trop_percu"), QStringLiteral("RECORD_TROP_PERCU_REGULARISATION"),
                       id,
                       QJsonObject{{QStringLiteral("student_id"), s.studentId},
                                   {QStringLiteral("montant"), s.amount},
                                   {QStringLiteral("type_action"), s.mode},
                                   {QStringLiteral("motif"), s.reason},
                                   {QStringLiteral("date_demande"), s.day}}},
        });
}

// The latest 15 deposits. A deposit without a student has an empty studentId and studentName,
// which the screen has to expect.
QList<WaveDeposit> CashOfficeStore::latestWaveDeposits() const {
    const host::RowSet rows = m_db.read(kLatestWave);
    const NameColumns name(rows);
    const int id = rows.column("id"_L1), reference = rows.column("reference_transaction"_L1),
              amount = rows.column("montant"_L1), telephone = rows.column("telephone_client"_L1),
              student = rows.column("student_id"_L1), day = rows.column("date_depot"_L1),
              synced = rows.column("is_synced"_L1);
    return rows.records<WaveDeposit>([&](const host::RowSet::Row& row) {
        return WaveDeposit{
            .id = row.text(id),
            .reference = row.text(reference),
            .amount = wholeFrancs(row, amount),
            .telephone = row.text(telephone),
            .studentId = row.idTextOrEmpty(student),
            .studentName = name.of(row),
            .day = row.text(day),
            .delivered = common::rowFlag(row, synced),
        };
    });
}

// Looks through the whole deposits table, not just the 15 shown. The text is compared as it
// stands, so the reference must be in the same form as the one recorded.
bool CashOfficeStore::hasWaveReference(const QString& reference) const {
    const host::RowSet rows = m_db.read(kWaveReferenceCount, QJsonArray{reference});
    return !rows.isEmpty() && rows[0].integer(rows.column("n"_L1)) > 0;
}

// Does not look for an existing reference itself: ask hasWaveReference() first. A blank telephone
// or student is written as null, so a deposit not yet tied to a student is accepted.
void CashOfficeStore::recordWaveDeposit(sync::SyncEngine& engine, const WaveDeposit& d) const {
    const QString id = runtime::uuidV4();
    const QJsonValue telephone = textOrNull(d.telephone);
    const QJsonValue student = textOrNull(d.studentId);
    common::writeRecord(
        engine,
        common::Record{
            .row = {kInsertWave, QJsonArray{id, d.reference, d.amount, telephone, student, d.day}},
            .change = {QStringLiteral("wave_deposit"), QStringLiteral("RECORD_WAVE_DEPOSIT"), id,
                       QJsonObject{{QStringLiteral("reference_transaction"), d.reference},
                                   {QStringLiteral("montant"), d.amount},
                                   {QStringLiteral("telephone_client"), telephone},
                                   {QStringLiteral("student_id"), student},
                                   {QStringLiteral("date_depot"), d.day}}},
        });
}

// The latest 10 requests, with the name left empty when the student is not in the local table.
QList<RafRequest> CashOfficeStore::latestRafRequests() const {
    const host::RowSet rows = m_db.read(kLatestRaf);
    const NameColumns name(rows);
    const int id = rows.column("id"_L1), student = rows.column("student_id"_L1),
              origin = rows.column("etablissement_origine"_L1), reason = rows.column("motif"_L1),
              status = rows.column("statut"_L1), synced = rows.column("is_synced"_L1);
    return rows.records<RafRequest>([&](const host::RowSet::Row& row) {
        return RafRequest{
            .id = row.text(id),
            .studentId = row.idTextOrEmpty(student),
            .studentName = name.of(row),
            .origin = row.text(origin),
            .reason = row.text(reason),
            .status = row.text(status),
            .delivered = common::rowFlag(row, synced),
        };
    });
}

// The school of origin and the reason may be blank and become null, while the student id is passed
// as it is and must be set. The status is fixed by kInsertRaf: r.status is ignored and does not go
// into the change.
void CashOfficeStore::recordRafRequest(sync::SyncEngine& engine, const RafRequest& r) const {
    const QString id = runtime::uuidV4();
    const QJsonValue origin = textOrNull(r.origin);
    const QJsonValue reason = textOrNull(r.reason);
    common::writeRecord(
        engine, common::Record{
                    .row = {kInsertRaf, QJsonArray{id, r.studentId, origin, reason}},
                    .change = {QStringLiteral("demande_raf"), QStringLiteral("CREATE_DEMANDE_RAF"), id,
                               QJsonObject{{QStringLiteral("student_id"), r.studentId},
                                           {QStringLiteral("etablissement_origine"), origin},
                                           {QStringLiteral("motif"), reason}}},
                });
}

} // namespace brevaro::screens::finance
