#pragma once

#include <QMap>
#include <QString>

namespace devserver {
class Database;

// Creates the server's own tables when they are missing.
void createSchema(Database& db);
// The tables of the calendar, notices, delegations and pupil services
// (ServicesApi.cpp), and text ids for events and canteen marks of older files.
void createServicesSchema(Database& db);

// A delegation of the direction to a member of staff over a period (ISO
// dates): pushed from the governance screen, written by the demo data and
// the test controls, read by the screens it opens.
struct Delegation {
    QString id;
    qint64 schoolId = 0;
    qint64 employeeId = 0;
    QString type;
    QString start;
    QString end;
    QString reason;
    qint64 grantedBy = 0;
};
void grantDelegation(Database& db, const Delegation& delegation);
// The tables of the staff and school-life records (SchoolLifeApi.cpp).
void createSchoolLifeSchema(Database& db);
// The tables of the teaching changes (grades, logbook, exams, councils).
void createTeachingSchema(Database& db);
// The subjects a pushed grade may name, code → the name the dashboards show.
const QMap<QString, QString>& gradeSubjects();
// Photos and deactivated accounts (AccountApi.cpp).
void createAccountSchema(Database& db);

// True when the file holds tables of an earlier layout of this schema.
bool holdsOlderSchema(Database& db);

} // namespace devserver
