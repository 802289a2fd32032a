#pragma once

#include <QString>

namespace brevaro::host {

// The configuration directory and the files in it hold pupils' data,
// balances and the session: they are the user's alone (0700 / 0600), and
// what an older build or a copy left more open is tightened.

// Creates the directory with any missing parents; the directory itself ends
// owner-only. false when it cannot be created.
bool makeOwnerOnlyDirectory(const QString& path);
// Creates an empty owner-only file where none exists; false when it cannot.
bool createOwnerOnlyFile(const QString& path);
// Narrows an existing file to 0600 when it is more open; a missing one is left missing.
void tightenToOwner(const QString& path);

} // namespace brevaro::host
