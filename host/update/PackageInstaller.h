#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace brevaro::host::update {

// Unpacks a gzip-compressed tar whose entries all sit under one top-level
// directory into `destination` (an existing, empty directory), dropping that
// directory from every path. Absolute paths, ".." components, links that
// would lead outside the tree and special files are refused. Throws HostError.
void unpackPackage(const QString& archivePath, const QString& destination);

// Whether `root` is a tree this program may replace: a directory that carries
// the package marker (written into the package by CPack, never by a plain
// `cmake --install`) naming this product and its identifier.
bool isPackageTree(const QString& root);

// `rename` moves a path in one step and reports success; the default is the
// system's rename(2). Tests pass one that fails on purpose.
using RenameFunction = std::function<bool(const QString& from, const QString& to)>;

// The tree an install replaced, kept beside the new one until the new
// program has started, so that the replacement can be undone with a rename.
// Destroying it removes the previous tree (after restore(), the new one),
// except after a failed restore(), which keeps both where its message says.
class PreviousInstallation {
public:
    PreviousInstallation(std::unique_ptr<QTemporaryDir> stage, QString installRoot, RenameFunction rename);

    // Moves the new tree aside and the previous one back into place, once.
    // Throws HostError when it cannot; the message then says what is where.
    void restore();

private:
    std::unique_ptr<QTemporaryDir> m_stage;
    QString m_root;
    RenameFunction m_rename;
    bool m_restored = false;
};

// Replaces the installation at `installRoot` with the package's tree. Only a
// package tree (isPackageTree) is replaced: any other root is refused with a
// console line before anything is created beside it. The package is unpacked
// into a new temporary directory beside the root (same file system, so each
// move is a single rename) and must carry the marker and every one of
// `requiredEntries` (the executable and its application module, relative to
// the tree); the current tree is moved aside and the new one into its place.
// If the second move fails the old tree is put back. Throws HostError; on
// failure the installation is as it was, unless the message says where it was
// kept. Returns the previous tree, or null when it could not be kept (an
// install made with administrator rights on macOS).
std::unique_ptr<PreviousInstallation> replaceInstallation(const QString& archivePath,
                                                          const QString& installRoot,
                                                          const QStringList& requiredEntries,
                                                          const RenameFunction& rename = {});

} // namespace brevaro::host::update
