#pragma once

namespace devserver {
class Database;

// Creates the server's own tables when they are missing.
void createSchema(Database& db);

// True when the file holds tables of an earlier layout of this schema.
bool holdsOlderSchema(Database& db);

} // namespace devserver
