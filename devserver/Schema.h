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
