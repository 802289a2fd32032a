#pragma once

namespace devserver {
class Database;

// Creates the server's own tables when they are missing.
void createSchema(Database& db);
// The tables of the calendar, notices, delegations and pupil services
// (ServicesApi.cpp), and text ids for events and canteen marks of older files.
void createServicesSchema(Database& db);

} // namespace devserver
