#pragma once

#include <QString>

namespace brevaro::host::update {

// Unpacks a gzip-compressed tar whose entries all sit under one top-level
// directory into `destination` (an existing, empty directory), dropping that
// directory from every path. Absolute paths, ".." components, links that
// would lead outside the tree and special files are refused. Throws HostError.
void unpackPackage(const QString& archivePath, const QString& destination);

// Replaces the installation at `installRoot` with the package's tree:
// unpacks into a new temporary directory beside it (same file system, so each
// move is a single rename), checks that `requiredEntry` (the executable,
// relative to the tree) is there, moves the current tree aside, moves the new
// one into place and removes the old one only once that succeeded. If the
// second move fails the old tree is put back. Throws HostError; on failure the
// installation is as it was, unless the message says where it was kept.
void replaceInstallation(const QString& archivePath, const QString& installRoot,
                         const QString& requiredEntry);

} // namespace brevaro::host::update
