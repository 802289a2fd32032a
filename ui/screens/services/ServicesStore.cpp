/*
 * Reads and writes the local tables behind the service screens. The read functions run a query and
 * turn its rows into plain structs or into a map from student to state. Meals and rides are logs:
 * a tap adds a row, and the reader replays the day's rows to find the current state. New records
 * go through common::writeNewRecord() with an SQL row and a JSON payload that carry the same
 * facts, so a field added to one usually belongs in the other. markReturned() instead updates its
 * row in place.
 */
#include "ui/screens/services/ServicesStore.h"

#include "ui/screens/common/RecordWrite.h"
#include "ui/screens/common/ScreenParts.h"
#include "ui/store/DbService.h"

#include <QJsonObject>

namespace brevaro::screens::services {

using namespace Qt::StringLiterals;
using common::rowFlag;

namespace {

// Columns are looked up by name once, before the rows are walked, so the queries that use this
// must select these three names.
QList<Pupil> pupils(const host::RowSet& rows) {
    const int id = rows.column("id"_L1), firstName = rows.column("first_name"_L1),
              lastName = rows.column("last_name"_L1);
    return rows.records<Pupil>([&](const auto& r) -> Pupil {
        return {r.idTextOrEmpty(id), r.idTextOrEmpty(firstName), r.idTextOrEmpty(lastName)};
    });
}

// Rows come in the order they were written, so the latest decides.
RollState rollOf(const host::RowSet& rows, QLatin1StringView column) {
    // The flag's column is a parameter because meals and rides name theirs differently.
    const int student = rows.column("student_id"_L1), flag = rows.column(column);
    // Each insert replaces the student's earlier entry: rows (A, 1), (B, 1), (A, 0) leave A false
    // and B true.
    RollState state;
    // An upper bound, since a student tapped several times has several rows but one entry.
    state.reserve(rows.size());
    for (const auto r : rows)
        state.insert(r.idTextOrEmpty(student), rowFlag(r, flag));
    return state;
}

} // namespace

const QStringList& busLines() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QStringList lines{
        QStringLiteral("Ligne 1 — Plateau / Cocody"),
        QStringLiteral("Ligne 2 — Yopougon / Attécoubé"),
        QStringLiteral("Ligne 3 — Marcory / Koumassi / Port-Bouët"),
        QStringLiteral("Ligne 4 — Riviera / Bingerville"),
        QStringLiteral("Ligne 5 — Abobo / Anyama"),
    };
    return lines;
}

const QList<QPair<QString, QString>>& trips() {
    // Each pair is a short key followed by the text to display.
    static const QList<QPair<QString, QString>> list{
        {QStringLiteral("matin"), QStringLiteral("🌅 Trajet Matin (Ramassage)")},
        {QStringLiteral("soir"), QStringLiteral("🌇 Trajet Soir (Dépose)")},
    };
    return list;
}

QList<SchoolClass> readClasses(const store::DbService& db) {
    // The store is a temporary that lives until the end of this statement, long enough for the
    // list to be returned.
    return school::AttendanceStore(db).classes();
}

QList<Pupil> readPupilsOfClass(const store::DbService& db, const QString& classId) {
    // The id is bound as $1, not pasted into the text. A class without students gives an empty
    // list.
    return pupils(db.read(QStringLiteral("SELECT id, first_name, last_name FROM students WHERE class_id = $1 "
                                         "ORDER BY last_name ASC, first_name ASC"),
                          QJsonArray{classId}));
}

QList<Pupil> readAllPupils(const store::DbService& db) {
    return pupils(db.read(QStringLiteral(
        "SELECT id, first_name, last_name FROM students ORDER BY last_name ASC, first_name ASC")));
}

RollState readMeals(const store::DbService& db, const QString& date) {
    // ORDER BY rowid is what lets rollOf() keep the latest tap; SQL promises no order without it.
    // There is no class condition, so the result covers students of other classes too.
    return rollOf(db.read(QStringLiteral("SELECT student_id, a_mange FROM offline_cantine_pointages "
                                         "WHERE date_repas = $1 ORDER BY rowid"),
                          QJsonArray{date}),
                  "a_mange"_L1);
}

RollState readRides(const store::DbService& db, const QString& date, const QString& trip) {
    // Date and trip both select the log, so a student marked in the morning is still unmarked for
    // the evening.
    return rollOf(db.read(QStringLiteral("SELECT student_id, est_present FROM offline_transport_pointages "
                                         "WHERE date_trajet = $1 AND type_trajet = $2 ORDER BY rowid"),
                          QJsonArray{date, trip}),
                  "est_present"_L1);
}

// Adds a row even when the tap cancels a meal: a_mange is then 0 and, being the later row, wins in
// readMeals().
QString recordMeal(sync::SyncEngine& engine, const MealTap& tap) {
    // The array starts at $2: it has four values for five placeholders, and $1, the row's id, is
    // left to writeNewRecord(). The flag is 1 or 0 in the table but a boolean in the payload.
    return common::writeNewRecord(
        engine,
        {"INSERT INTO offline_cantine_pointages (id, student_id, date_repas, menu, a_mange, is_synced) "
         "VALUES ($1, $2, $3, $4, $5, 0)",
         QJsonArray{tap.studentId, tap.dateRepas, tap.menu, tap.aMange ? 1 : 0},
         QStringLiteral("cantine_pointage"), QStringLiteral("RECORD_CANTINE_POINTAGE"),
         QJsonObject{{QStringLiteral("student_id"), tap.studentId},
                     {QStringLiteral("date_repas"), tap.dateRepas},
                     {QStringLiteral("menu"), tap.menu},
                     {QStringLiteral("a_mange"), tap.aMange}}});
}

QString recordRide(sync::SyncEngine& engine, const RideTap& tap) {
    // Same layout as for a meal: six values fill $2 to $7 in the order of the column list, so
    // swapping two of them would store them in the wrong columns.
    return common::writeNewRecord(
        engine, {"INSERT INTO offline_transport_pointages (id, student_id, ligne_bus, arret, type_trajet, "
                 "date_trajet, est_present, is_synced) VALUES ($1, $2, $3, $4, $5, $6, $7, 0)",
                 QJsonArray{tap.studentId, tap.ligneBus, tap.arret, tap.typeTrajet, tap.dateTrajet,
                            tap.estPresent ? 1 : 0},
                 QStringLiteral("transport_pointage"), QStringLiteral("RECORD_TRANSPORT_POINTAGE"),
                 QJsonObject{{QStringLiteral("student_id"), tap.studentId},
                             {QStringLiteral("ligne_bus"), tap.ligneBus},
                             {QStringLiteral("arret"), tap.arret},
                             {QStringLiteral("type_trajet"), tap.typeTrajet},
                             {QStringLiteral("date_trajet"), tap.dateTrajet},
                             {QStringLiteral("est_present"), tap.estPresent}}});
}

QList<Loan> readLoans(const store::DbService& db) {
    // The inner join drops a loan whose student is not in the students table. Loans created at the
    // same instant are ordered by rowid, the later one first.
    const host::RowSet rows = db.read(
        QStringLiteral("SELECT l.id, s.last_name || ' ' || s.first_name AS student_name, l.titre_livre, "
                       "l.code_isbn_ou_cote, l.date_emprunt, l.date_retour_prevue, l.statut, l.is_synced "
                       "FROM offline_book_loans l JOIN students s ON s.id = l.student_id "
                       "ORDER BY l.created_at DESC, l.rowid DESC"));
    // These names must match the query's, including the alias student_name, which exists only
    // there.
    const int id = rows.column("id"_L1), student = rows.column("student_name"_L1),
              title = rows.column("titre_livre"_L1), code = rows.column("code_isbn_ou_cote"_L1),
              borrowed = rows.column("date_emprunt"_L1), due = rows.column("date_retour_prevue"_L1),
              status = rows.column("statut"_L1), synced = rows.column("is_synced"_L1);
    return rows.records<Loan>([&](const auto& r) -> Loan {
        // Values are placed by position, so their order has to follow the fields of Loan.
        return {r.idTextOrEmpty(id),     r.idTextOrEmpty(student),  r.idTextOrEmpty(title),
                r.idTextOrEmpty(code),   r.idTextOrEmpty(borrowed), r.idTextOrEmpty(due),
                r.idTextOrEmpty(status), rowFlag(r, synced)};
    });
}

// A new loan starts as 'en_cours', written as a literal in the SQL and again in the payload; the
// two have to agree. The five bound values fill $2 to $6.
QString recordLoan(sync::SyncEngine& engine, const NewLoan& loan) {
    return common::writeNewRecord(
        engine,
        {"INSERT INTO offline_book_loans (id, student_id, titre_livre, code_isbn_ou_cote, date_emprunt, "
         "date_retour_prevue, statut, is_synced) VALUES ($1, $2, $3, $4, $5, $6, 'en_cours', 0)",
         QJsonArray{loan.studentId, loan.titreLivre, loan.code, loan.dateEmprunt, loan.dateRetourPrevue},
         QStringLiteral("book_loan"), QStringLiteral("RECORD_BOOK_LOAN"),
         QJsonObject{{QStringLiteral("student_id"), loan.studentId},
                     {QStringLiteral("titre_livre"), loan.titreLivre},
                     {QStringLiteral("code_isbn_ou_cote"), loan.code},
                     {QStringLiteral("date_emprunt"), loan.dateEmprunt},
                     {QStringLiteral("date_retour_prevue"), loan.dateRetourPrevue},
                     {QStringLiteral("statut"), QStringLiteral("en_cours")}}});
}

// Sets the 'rendu' status that the library table tests for, along with the return date. An id that
// matches no loan changes nothing, and a second call replaces the date with the new one.
void markReturned(const store::DbService& db, const QString& loanId, const QString& today) {
    db.execute(
        QStringLiteral(
            "UPDATE offline_book_loans SET statut = 'rendu', date_retour_effective = $1 WHERE id = $2"),
        QJsonArray{today, loanId});
}

QList<SupplyItem> readSupplies(const store::DbService& db, const QString& classId) {
    const host::RowSet rows = db.read(
        QStringLiteral("SELECT id, libelle, quantite_recommandee, est_obligatoire FROM school_supplies "
                       "WHERE class_id = $1 ORDER BY libelle ASC"),
        QJsonArray{classId});
    // The quantity is read as an integer and est_obligatoire as a flag; the other two columns are
    // read as text.
    const int id = rows.column("id"_L1), label = rows.column("libelle"_L1),
              quantity = rows.column("quantite_recommandee"_L1), required = rows.column("est_obligatoire"_L1);
    return rows.records<SupplyItem>([&](const auto& r) -> SupplyItem {
        return {r.idTextOrEmpty(id), r.idTextOrEmpty(label), r.integer(quantity), rowFlag(r, required)};
    });
}

QString recordDistribution(sync::SyncEngine& engine, const Distribution& d) {
    // Converted once so that the row and the payload hold the same value for the remark.
    const QJsonValue remarque = common::orNull(d.remarque);
    // A distribution is recorded as complete: est_complet is a fixed 1 in the SQL and true in the
    // payload, so the four bound values fill $2 to $5.
    return common::writeNewRecord(
        engine,
        {"INSERT INTO offline_supply_distributions (id, student_id, supply_id, date_remise, est_complet, "
         "remarque, is_synced) VALUES ($1, $2, $3, $4, 1, $5, 0)",
         QJsonArray{d.studentId, d.supplyId, d.dateRemise, remarque}, QStringLiteral("supply_distribution"),
         QStringLiteral("DISTRIBUTE_SUPPLIES"),
         QJsonObject{{QStringLiteral("student_id"), d.studentId},
                     {QStringLiteral("supply_id"), d.supplyId},
                     {QStringLiteral("date_remise"), d.dateRemise},
                     {QStringLiteral("est_complet"), true},
                     {QStringLiteral("remarque"), remarque}}});
}

} // namespace brevaro::screens::services
