#pragma once

#include <QList>
#include <QString>

namespace brevaro::store {
class DbService;
}

namespace brevaro::screens::cashier {

// A student whose last pulled balance is below zero, with the class.
struct ClassDebtor {
    QString studentId;
    QString firstName;
    QString lastName;
    QString className;
    qint64 owed = 0; // whole francs, the absolute value of the balance
    int rank = 0;    // from 1, in the list's order

    // "last_name first_name".
    QString studentName() const { return lastName + QLatin1Char(' ') + firstName; }
};

// Every negative balance joined to its student and the student's class (a
// student without a class in the local tables is left out), the largest
// debt first, ties by name. Throws host::HostError when the database fails.
QList<ClassDebtor> readClassDebtors(const store::DbService& db);
// The select behind readClassDebtors (the benchmark runs it raw as its floor).
extern const QString kClassDebtorsSelect;

} // namespace brevaro::screens::cashier
