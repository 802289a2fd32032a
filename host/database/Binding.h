#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <string>
#include <vector>

struct sqlite3_stmt;

namespace brevaro::host::sqlite_detail {

// How a parameter slot of a statement is filled: from the value at `valueIndex`
// of the list, or NULL when the list is shorter.
struct ParameterSlot {
    int sqliteIndex = 0;
    qsizetype valueIndex = 0;
};

// Maps the statement's parameters to positions in the value list. `$N` and
// `?N` take the N-th value; plain `?` takes the next one in order. Named
// parameters are refused (HostError): the interface binds by position only.
std::vector<ParameterSlot> mapParameters(sqlite3_stmt* stmt);

// Where bound text lives until the statement is reset, so SQLite can use it
// where it lies instead of copying it. Strings are encoded into buffers that
// are kept between runs, one per parameter slot, so a warm statement binds
// without allocating.
struct BoundText {
    std::vector<std::string> slotBuffers;
    std::vector<QByteArray> documents;

    // Drops the documents and any buffer grown by an unusually long text.
    // Only once SQLite no longer points into them: after the reset.
    void clear();
};

// Binds every slot from the list, each value by its JSON kind; returns
// SQLite's first failing result code, or SQLITE_OK.
int bindValues(sqlite3_stmt* stmt, const std::vector<ParameterSlot>& parameters, const QJsonArray& values,
               BoundText& keep);

} // namespace brevaro::host::sqlite_detail
