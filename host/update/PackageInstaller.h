#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace brevaro::host::update {

// Unpacks a gzip-compressed tar whose entries all sit under one top-level
// directory into `destination` (an existing, empty directory), dropping that
// directory from every path. Absolute paths, ".." components, links that
// would lead outside the tree and special files are refused. Throws HostError.
void unpackPackage(const QString& archivePath, const QString& destination);

// Replaces the installation at `installRoot` with the package's tree:
// unpacks into a new temporary directory beside it (same file system, so each
// move is a single rename), checks that every one of `requiredEntries` (the
// executable and its application module, relative to the tree) is there, moves the current tree aside, moves
// the new one into place and removes the old one only once that succeeded. If the second move fails the old
// tree is put back. Throws HostError; on failure the installation is as it was, unless the message says where
// it was kept. `rename` moves a path in one step and reports success; the default is the system's rename(2).
// Tests pass one that fails on purpose.
using RenameFunction = std::function<bool(const QString& from, const QString& to)>;
void replaceInstallation(const QString& archivePath, const QString& installRoot,
                         const QStringList& requiredEntries, const RenameFunction& rename = {});

} // namespace brevaro::host::update
