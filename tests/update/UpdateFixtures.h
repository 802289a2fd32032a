#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

namespace updatetest {

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Runs a tool to completion; the test fails when it does not succeed.
inline QByteArray run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool finished = p.waitForFinished(30000);
    const QByteArray out = p.readAll();
    EXPECT_TRUE(finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        << program.toStdString() << " " << args.join(' ').toStdString() << ": " << out.toStdString();
    return out;
}

// A minisign key pair made with Debian's minisign tool, unencrypted.
struct KeyPair {
    QString publicFile;
    QString secretFile;

    static KeyPair make(const QString& dir, const QString& name) {
        KeyPair k{dir + "/" + name + ".pub", dir + "/" + name + ".key"};
        run("minisign", {"-G", "-W", "-f", "-p", k.publicFile, "-s", k.secretFile});
        return k;
    }
    // The form compiled into the application: Base64 of the key file's text.
    QString configured() const { return QString::fromLatin1(readAll(publicFile).toBase64()); }

    // Signs a file and returns the .minisig text.
    QByteArray sign(const QString& file, bool legacy = false, const QString& trusted = {}) const {
        const QString sig = file + ".minisig";
        QFile::remove(sig);
        QStringList args{"-S", "-s", secretFile, "-m", file, "-x", sig};
        if (legacy)
            args << "-l";
        if (!trusted.isEmpty())
            args << "-t" << trusted;
        run("minisign", args);
        return readAll(sig);
    }
};

struct TarEntry {
    enum Kind { File, Dir, Symlink, Hardlink };
    QByteArray name;
    Kind kind = File;
    QByteArray content; // file bytes, or the link's target
    int mode = 0644;
};

// Writes a gzip-compressed tar with exactly the given entries (names as given,
// so hostile ones can be made too).
inline void writeTarGz(const QString& path, const QList<TarEntry>& entries) {
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const TarEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        archive_entry_set_perm(entry, e.mode);
        switch (e.kind) {
        case TarEntry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, e.content.size());
            break;
        case TarEntry::Dir:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case TarEntry::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.content.constData());
            break;
        case TarEntry::Hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.content.constData());
            break;
        }
        ASSERT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << archive_error_string(a);
        if (e.kind == TarEntry::File && !e.content.isEmpty())
            archive_write_data(a, e.content.constData(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// The package of a release: the application tree under one top directory.
inline QList<TarEntry> appTree(const QByteArray& programBytes,
                               const QByteArray& top = "brevaro-desktop-1.2.11") {
    return {{top + "/", TarEntry::Dir},
            {top + "/bin/", TarEntry::Dir},
            {top + "/bin/brevaro-desktop", TarEntry::File, programBytes, 0755},
            {top + "/bin/plugins/", TarEntry::Dir},
            {top + "/bin/plugins/libbrevaro_app.so", TarEntry::File, "module"},
            {top + "/share/notes.txt", TarEntry::File, "nouvelle version"},
            {top + "/share/current", TarEntry::Symlink, "notes.txt"},
            {top + "/share/program", TarEntry::Symlink, "../bin/brevaro-desktop"}};
}

// Every path under dir with its content (links by target), to compare trees.
inline QMap<QString, QByteArray> snapshot(const QString& dir) {
    QMap<QString, QByteArray> out;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString rel = QDir(dir).relativeFilePath(path);
        if (info.isSymLink())
            out.insert(rel, "-> " + QFile::encodeName(info.symLinkTarget()));
        else if (info.isDir())
            out.insert(rel, "<dir>");
        else
            out.insert(rel, readAll(path));
    }
    return out;
}

} // namespace updatetest
