#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace devserver {
class Database;

struct DemoAccount {
    QString role;
    QString login;
    qint64 schoolId = 0;
};

struct DemoOptions {
    quint64 seed = 1;
    int studentsPerSchool = 400;
    // The day the demo school "lives" on: the school year, the month of
    // attendance and the payment deadlines are placed around it. The same seed
    // and day give the same data.
    QDate today;
};

// Fills an empty database with two demo schools. Demo accounts are created
// with `passwordHash` (an Argon2id string).
void generateDemoData(Database& db, const DemoOptions& options, const QString& passwordHash);

// The cash office's demo cases on the last students of one school.
void addCashOfficeCases(Database& db, qint64 schoolId, const QDate& today);

// One pupil per school with no class, parent phone, balance or receipt.
void addPupilsWithoutRelations(Database& db);

// The demo accounts in a stable order (role, login, school).
QList<DemoAccount> demoAccounts(Database& db);

} // namespace devserver
