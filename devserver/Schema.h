#pragma once

namespace devserver {
class Database;

// Creates the server's own tables when they are missing.
void createSchema(Database& db);
// The tables of the teaching changes (grades, logbook, exams, councils).
void createTeachingSchema(Database& db);

} // namespace devserver
