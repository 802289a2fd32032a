#pragma once

namespace devserver {
class Database;

// Creates the server's own tables when they are missing.
void createSchema(Database& db);

} // namespace devserver
