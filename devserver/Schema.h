#pragma once

namespace devserver {
class Database;

// Creates the server's own tables when they are missing.
void createSchema(Database& db);
// The tables of the staff and school-life records (SchoolLifeApi.cpp).
void createSchoolLifeSchema(Database& db);

} // namespace devserver
