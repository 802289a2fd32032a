#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// The trusted comment of a release, in the form the release script writes.
inline QString releaseComment(const QString& version = "1.2.11", const QString& platform = "linux-x86_64") {
    return "brevaro-desktop " + version + " " + platform;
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

    // Signs a file with the given trusted comment and returns the .minisig text.
    QByteArray sign(const QString& file, bool legacy = false,
                    const QString& trusted = releaseComment()) const {
        const QString sig = file + ".minisig";
        QFile::remove(sig);
        QStringList args{"-S", "-s", secretFile, "-m", file, "-x", sig, "-t", trusted};
        if (legacy)
            args << "-l";
        run("minisign", args);
        return readAll(sig);
    }
};

// The marker at the root of a package's tree, as CPack writes it.
inline const QByteArray kMarkerFile = "brevaro-desktop.package";
inline const QByteArray kMarker = R"({"product": "Brevaro Desktop", "identifier": "com.brevaro.desktop"})";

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
            {top + "/" + kMarkerFile, TarEntry::File, kMarker},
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

// Every path under dir, dir itself included, with its inode and modification
// time: a tree that was moved, rewritten or had anything made in it and
// removed again does not compare equal.
inline QMap<QString, QString> identities(const QString& dir) {
    QMap<QString, QString> out;
    const auto add = [&](const QString& path) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return;
        out.insert(QDir(dir).relativeFilePath(path),
                   QStringLiteral("%1 %2.%3").arg(st.st_ino).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec));
    };
    add(dir);
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        add(it.next());
    return out;
}

// Collects what is written to the console while it lives (from any thread).
class ConsoleCapture {
public:
    ConsoleCapture() {
        s_current = this;
        m_previous = qInstallMessageHandler(&ConsoleCapture::handle);
    }
    ~ConsoleCapture() {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QString text() const {
        QMutexLocker lock(&m_mutex);
        return m_text;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        if (!s_current)
            return;
        QMutexLocker lock(&s_current->m_mutex);
        s_current->m_text += message + QLatin1Char('\n');
    }
    static inline ConsoleCapture* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QString m_text;
};

} // namespace updatetest
