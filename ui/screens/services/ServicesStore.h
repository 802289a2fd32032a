#pragma once

#include "ui/screens/school/AttendanceStore.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace brevaro::store {
class DbService;
}
namespace brevaro::sync {
class SyncEngine;
}

namespace brevaro::screens::services {

using school::SchoolClass;

struct Pupil {
    QString id;
    QString firstName;
    QString lastName;
    QString fullName() const { return lastName + QLatin1Char(' ') + firstName; }
};

// The five bus lines, the stored text being the label itself.
const QStringList& busLines();
// The two trips (code, label), the morning first.
const QList<QPair<QString, QString>>& trips();

// Student id → whether their latest row of the roll marks them.
using RollState = QHash<QString, bool>;

struct MealTap {
    QString studentId;
    QString dateRepas;
    QString menu;
    bool aMange = true;
};
struct RideTap {
    QString studentId;
    QString ligneBus;
    QString arret;
    QString typeTrajet;
    QString dateTrajet;
    bool estPresent = true;
};

struct Loan {
    QString id;
    QString studentName;
    QString titreLivre;
    QString code;
    QString dateEmprunt;
    QString dateRetourPrevue;
    QString statut;
    bool synced = false;
    bool isOut() const { return statut == QLatin1String("en_cours"); }
};
struct NewLoan {
    QString studentId;
    QString titreLivre; // trimmed, not blank
    QString code;       // trimmed, "BIB-GEN" when none was typed
    QString dateEmprunt;
    QString dateRetourPrevue;
};
inline const QString kGeneralShelfCode = QStringLiteral("BIB-GEN");

struct SupplyItem {
    QString id;
    QString libelle;
    qint64 quantite = 1;
    bool obligatoire = true;
};
struct Distribution {
    QString studentId;
    QString supplyId;
    QString dateRemise;
    std::optional<QString> remarque; // trimmed, none when blank
};

// Reads throw host::HostError; writes put the row and its change in one
// transaction and return the new row's id, or throw with nothing written.
QList<SchoolClass> readClasses(const store::DbService& db);
QList<Pupil> readPupilsOfClass(const store::DbService& db, const QString& classId);
QList<Pupil> readAllPupils(const store::DbService& db);

// Every student with a canteen row for the date, whatever their class.
RollState readMeals(const store::DbService& db, const QString& date);
RollState readRides(const store::DbService& db, const QString& date, const QString& trip);
QString recordMeal(sync::SyncEngine& engine, const MealTap& tap);
QString recordRide(sync::SyncEngine& engine, const RideTap& tap);

QList<Loan> readLoans(const store::DbService& db);
QString recordLoan(sync::SyncEngine& engine, const NewLoan& loan);
// The book is back: the row alone changes, the server hears nothing of it.
void markReturned(const store::DbService& db, const QString& loanId, const QString& today);

QList<SupplyItem> readSupplies(const store::DbService& db, const QString& classId);
QString recordDistribution(sync::SyncEngine& engine, const Distribution& distribution);

} // namespace brevaro::screens::services
