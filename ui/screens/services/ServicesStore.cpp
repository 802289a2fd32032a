#include "ui/screens/services/ServicesStore.h"

#include "ui/kit/Fields.h"
#include "ui/runtime/Ids.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/store/DbService.h"

#include <QJsonObject>

namespace brevaro::screens::services {

using common::Record;

namespace {

QString text(const QJsonObject& row, const char* key) {
    const QJsonValue value = row.value(QLatin1String(key));
    return value.isNull() || value.isUndefined() ? QString() : kit::idText(value);
}

bool flag(const QJsonObject& row, const char* key) {
    return row.value(QLatin1String(key)).toInt() != 0;
}

QList<Pupil> pupils(const QList<QJsonObject>& rows) {
    QList<Pupil> out;
    out.reserve(rows.size());
    for (const QJsonObject& r : rows)
        out.append({text(r, "id"), text(r, "first_name"), text(r, "last_name")});
    return out;
}

// Rows come in the order they were written, so the latest decides.
RollState rollOf(const QList<QJsonObject>& rows, const char* column) {
    RollState state;
    state.reserve(rows.size());
    for (const QJsonObject& r : rows)
        state.insert(text(r, "student_id"), flag(r, column));
    return state;
}

} // namespace

const QStringList& busLines() {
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
    static const QList<QPair<QString, QString>> list{
        {QStringLiteral("matin"), QStringLiteral("🌅 Trajet Matin (Ramassage)")},
        {QStringLiteral("soir"), QStringLiteral("🌇 Trajet Soir (Dépose)")},
    };
    return list;
}

QList<SchoolClass> readClasses(const store::DbService& db) {
    QList<SchoolClass> out;
    for (const QJsonObject& r : db.select(QStringLiteral("SELECT id, name FROM classes ORDER BY name ASC")))
        out.append({text(r, "id"), text(r, "name")});
    return out;
}

QList<Pupil> readPupilsOfClass(const store::DbService& db, const QString& classId) {
    return pupils(db.select(QStringLiteral("SELECT id, first_name, last_name FROM students WHERE class_id = $1 "
                                           "ORDER BY last_name ASC, first_name ASC"),
                            QJsonArray{classId}));
}

QList<Pupil> readAllPupils(const store::DbService& db) {
    return pupils(db.select(
        QStringLiteral("SELECT id, first_name, last_name FROM students ORDER BY last_name ASC, first_name ASC")));
}

RollState readMeals(const store::DbService& db, const QString& date) {
    return rollOf(db.select(QStringLiteral("SELECT student_id, a_mange FROM offline_cantine_pointages "
                                           "WHERE date_repas = $1 ORDER BY rowid"),
                            QJsonArray{date}),
                  "a_mange");
}

RollState readRides(const store::DbService& db, const QString& date, const QString& trip) {
    return rollOf(db.select(QStringLiteral("SELECT student_id, est_present FROM offline_transport_pointages "
                                           "WHERE date_trajet = $1 AND type_trajet = $2 ORDER BY rowid"),
                            QJsonArray{date, trip}),
                  "est_present");
}

QString recordMeal(sync::SyncEngine& engine, const MealTap& tap) {
    const QString id = runtime::uuidV4();
    common::writeRecord(
        engine, Record{{"INSERT INTO offline_cantine_pointages (id, student_id, date_repas, menu, a_mange, "
                        "is_synced) VALUES ($1, $2, $3, $4, $5, 0)",
                        QJsonArray{id, tap.studentId, tap.dateRepas, tap.menu, tap.aMange ? 1 : 0}},
                       {},
                       {QStringLiteral("cantine_pointage"), QStringLiteral("RECORD_CANTINE_POINTAGE"), id,
                        QJsonObject{{QStringLiteral("student_id"), tap.studentId},
                                    {QStringLiteral("date_repas"), tap.dateRepas},
                                    {QStringLiteral("menu"), tap.menu},
                                    {QStringLiteral("a_mange"), tap.aMange}}}});
    return id;
}

QString recordRide(sync::SyncEngine& engine, const RideTap& tap) {
    const QString id = runtime::uuidV4();
    common::writeRecord(
        engine,
        Record{{"INSERT INTO offline_transport_pointages (id, student_id, ligne_bus, arret, type_trajet, date_trajet, "
                "est_present, is_synced) VALUES ($1, $2, $3, $4, $5, $6, $7, 0)",
                QJsonArray{id, tap.studentId, tap.ligneBus, tap.arret, tap.typeTrajet, tap.dateTrajet,
                           tap.estPresent ? 1 : 0}},
               {},
               {QStringLiteral("transport_pointage"), QStringLiteral("RECORD_TRANSPORT_POINTAGE"), id,
                QJsonObject{{QStringLiteral("student_id"), tap.studentId},
                            {QStringLiteral("ligne_bus"), tap.ligneBus},
                            {QStringLiteral("arret"), tap.arret},
                            {QStringLiteral("type_trajet"), tap.typeTrajet},
                            {QStringLiteral("date_trajet"), tap.dateTrajet},
                            {QStringLiteral("est_present"), tap.estPresent}}}});
    return id;
}

QList<Loan> readLoans(const store::DbService& db) {
    QList<Loan> out;
    for (const QJsonObject& r : db.select(QStringLiteral(
             "SELECT l.id, s.last_name || ' ' || s.first_name AS student_name, l.titre_livre, l.code_isbn_ou_cote, "
             "l.date_emprunt, l.date_retour_prevue, l.statut, l.is_synced FROM offline_book_loans l "
             "JOIN students s ON s.id = l.student_id ORDER BY l.created_at DESC, l.rowid DESC")))
        out.append({text(r, "id"), text(r, "student_name"), text(r, "titre_livre"), text(r, "code_isbn_ou_cote"),
                    text(r, "date_emprunt"), text(r, "date_retour_prevue"), text(r, "statut"),
                    flag(r, "is_synced")});
    return out;
}

QString recordLoan(sync::SyncEngine& engine, const NewLoan& loan) {
    const QString id = runtime::uuidV4();
    common::writeRecord(
        engine,
        Record{{"INSERT INTO offline_book_loans (id, student_id, titre_livre, code_isbn_ou_cote, date_emprunt, "
                "date_retour_prevue, statut, is_synced) VALUES ($1, $2, $3, $4, $5, $6, 'en_cours', 0)",
                QJsonArray{id, loan.studentId, loan.titreLivre, loan.code, loan.dateEmprunt, loan.dateRetourPrevue}},
               {},
               {QStringLiteral("book_loan"), QStringLiteral("RECORD_BOOK_LOAN"), id,
                QJsonObject{{QStringLiteral("student_id"), loan.studentId},
                            {QStringLiteral("titre_livre"), loan.titreLivre},
                            {QStringLiteral("code_isbn_ou_cote"), loan.code},
                            {QStringLiteral("date_emprunt"), loan.dateEmprunt},
                            {QStringLiteral("date_retour_prevue"), loan.dateRetourPrevue},
                            {QStringLiteral("statut"), QStringLiteral("en_cours")}}}});
    return id;
}

void markReturned(const store::DbService& db, const QString& loanId, const QString& today) {
    db.execute(QStringLiteral("UPDATE offline_book_loans SET statut = 'rendu', date_retour_effective = $1 WHERE id = $2"),
               QJsonArray{today, loanId});
}

QList<SupplyItem> readSupplies(const store::DbService& db, const QString& classId) {
    QList<SupplyItem> out;
    for (const QJsonObject& r :
         db.select(QStringLiteral("SELECT id, libelle, quantite_recommandee, est_obligatoire FROM school_supplies "
                                  "WHERE class_id = $1 ORDER BY libelle ASC"),
                   QJsonArray{classId}))
        out.append({text(r, "id"), text(r, "libelle"), r.value(QLatin1String("quantite_recommandee")).toInteger(),
                    flag(r, "est_obligatoire")});
    return out;
}

QString recordDistribution(sync::SyncEngine& engine, const Distribution& d) {
    const QString id = runtime::uuidV4();
    const QJsonValue remarque = d.remarque ? QJsonValue(*d.remarque) : QJsonValue(QJsonValue::Null);
    common::writeRecord(
        engine, Record{{"INSERT INTO offline_supply_distributions (id, student_id, supply_id, date_remise, "
                        "est_complet, remarque, is_synced) VALUES ($1, $2, $3, $4, 1, $5, 0)",
                        QJsonArray{id, d.studentId, d.supplyId, d.dateRemise, remarque}},
                       {},
                       {QStringLiteral("supply_distribution"), QStringLiteral("DISTRIBUTE_SUPPLIES"), id,
                        QJsonObject{{QStringLiteral("student_id"), d.studentId},
                                    {QStringLiteral("supply_id"), d.supplyId},
                                    {QStringLiteral("date_remise"), d.dateRemise},
                                    {QStringLiteral("est_complet"), true},
                                    {QStringLiteral("remarque"), remarque}}}});
    return id;
}

} // namespace brevaro::screens::services
