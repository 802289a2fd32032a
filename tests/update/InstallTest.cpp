/*
 * Runs the self-updater against a local HTTP server and real directory trees, then compares the
 * disk with a snapshot taken beforehand. A test publishes a signed archive and a manifest, lets
 * the updater check, download and install, and reads back the failure text, the download events
 * and the files beside the installation. One parameterized suite feeds in packages that must be
 * refused. The last part skips the network and calls the tree replacement directly with a mover
 * that fails at chosen calls, so each stage of swapping and putting back can be interrupted.
 */
#include "RunTask.h"
#include "TinyHttpServer.h"
#include "UpdateFixtures.h"
#include "host/ProcessControl.h"
#include "host/update/PackageInstaller.h"
#include "host/update/SelfUpdater.h"
#include "ui/shell/update/UpdateNotice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace updatetest;
using brevaro::host::DownloadEvent;
using brevaro::host::HostError;
using brevaro::host::ProcessControl;
using brevaro::host::SelfUpdater;
using brevaro::host::SelfUpdaterSettings;
using brevaro::host::UpdateInfo;
using brevaro::shell::UpdateNotice;

namespace {

// The path the endpoint template in updater() expands to for target linux, arch x86_64 and current
// version 1.2.10. It has to change together with those settings, or the check asks for a route the
// server does not have.
const QByteArray kManifestPath = "/api/v1/desktop/updater/linux/x86_64/1.2.10";

// Each test gets its own temporary directory, server and event list, while the two key pairs are
// shared by the whole suite.
class Install : public ::testing::Test {
protected:
    // gtest runs this once per suite. Refused inherits it, so that suite makes its own pairs again
    // after this one has deleted its directory.
    static void SetUpTestSuite() {
        s_keys = new QTemporaryDir;
        s_trusted = KeyPair::make(s_keys->path(), "trusted");
        s_other = KeyPair::make(s_keys->path(), "other");
    }
    static void TearDownTestSuite() {
        // Deleting the QTemporaryDir removes the key files from disk, so no signing is possible
        // after this point.
        delete s_keys;
        s_keys = nullptr;
    }

    // Builds the old installation at opt/brevaro-desktop with the marker that allows replacement.
    // The snapshot has to come after the last write, because expectUntouched() compares against
    // it.
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        m_opt = m_tmp.filePath("opt");
        m_root = m_opt + "/brevaro-desktop";
        writeFile(m_root + "/" + kMarkerFile, kMarker);
        writeFile(m_root + "/bin/brevaro-desktop", "old program");
        writeFile(m_root + "/share/notes.txt", "ancienne version");
        m_before = snapshot(m_root);
        m_package = m_tmp.filePath("package.tar.gz");
    }

    // The install root is a parameter so that tests can offer a tree without a marker, or no tree
    // at all. Platform and version are fixed here rather than read from the machine, which keeps
    // the requested manifest path and the signed release name the same everywhere.
    std::unique_ptr<SelfUpdater> updater(const QString& installRoot) {
        SelfUpdaterSettings s;
        s.endpoints = {m_server.base() + "/api/v1/desktop/updater/{{target}}/{{arch}}/{{current_version}}"};
        // Only the first key pair is configured; a package signed by s_other must therefore be
        // turned down.
        s.publicKey = s_trusted.configured();
        s.currentVersion = "1.2.10";
        s.installRoot = installRoot;
        // Paths relative to the package's top-level directory. A package lacking either one is
        // refused before the installed tree is touched.
        s.requiredEntries = {"bin/brevaro-desktop", "bin/plugins/libbrevaro_app.so"};
        s.platform = {"linux", "x86_64"};
        s.timeoutMs = 5000;
        return std::make_unique<SelfUpdater>(s);
    }
    std::unique_ptr<SelfUpdater> updater() { return updater(m_root); }

    // Publishes the package bytes under a manifest offering `version`, with the given signature text.
    void publish(const QByteArray& bytes, const QByteArray& minisig, TinyHttpServer::Response package = {},
                 const QString& version = "1.2.11") {
        package.body = bytes;
        // The caller's response keeps its status, length and cut settings; only the body is filled
        // in, so a test can spoil the transfer without changing what was signed.
        m_server.route("/package.tar.gz", package);
        // The signature travels as the base64 form of the whole minisign text, comment lines
        // included, not just of its signature line.
        const QJsonObject manifest{{"version", version},
                                   {"url", m_server.url("/package.tar.gz")},
                                   {"signature", QString::fromLatin1(minisig.toBase64())}};
        m_server.route(kManifestPath, {200, QJsonDocument(manifest).toJson()});
    }

    // Signs the archive file and serves the bytes read back from that same file, so signature and
    // download agree. Tests that want them to disagree call publish() with their own pair.
    void publishSigned(const QList<TarEntry>& entries, bool legacy = false) {
        writeTarGz(m_package, entries);
        publish(readAll(m_package), s_trusted.sign(m_package, legacy));
    }

    // Check, then download and install; returns the failure text (empty on success).
    QString runUpdate(SelfUpdater& u) {
        // Only HostError becomes text; another exception type escapes and fails the test. The "no
        // update found" answer is not empty either, so a check that offers nothing cannot pass for
        // a successful install.
        try {
            const auto found = updatetest::run(u.check());
            if (!found)
                return "no update found";
            // Events are collected in m_events in the order they arrive, for the caller to inspect
            // afterwards.
            updatetest::run(
                u.downloadAndInstall(*found, [this](const DownloadEvent& e) { m_events.append(e); }));
            return {};
        } catch (const HostError& e) {
            return e.message();
        }
    }

    // Shared by both signature forms. The program text differs between them and is compared after
    // the install.
    void expectGoodInstall(bool legacy) {
        const QByteArray program = legacy ? "new program (legacy)" : "new program";
        publishSigned(appTree(program), legacy);
        auto u = updater();
        ASSERT_EQ(runUpdate(*u), "");

        EXPECT_EQ(readAll(m_root + "/bin/brevaro-desktop"), program);
        EXPECT_TRUE(QFileInfo(m_root + "/bin/brevaro-desktop").isExecutable());
        // Neither share/current nor share/program exists in the tree made by SetUp, so what is
        // read here has to come from the package.
        EXPECT_EQ(readAll(m_root + "/share/current"), "nouvelle version");
        EXPECT_EQ(readAll(m_root + "/share/program"), program);
        EXPECT_FALSE(QFileInfo::exists(m_root + "/share/notes.txt.old"));
        // The previous tree stays beside the new one, for a restart that fails, until the updater ends.
        EXPECT_EQ(QDir(m_opt).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 2);
        // Destroying the updater is what drops the kept previous tree: the directory holds two
        // entries before this line and must hold exactly one after it.
        u.reset();
        EXPECT_EQ(QDir(m_opt).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"brevaro-desktop"});

        const qint64 size = QFileInfo(m_package).size();
        // At least Started, one Progress and Finished. Stopping here otherwise also keeps first()
        // and last() off an empty list.
        ASSERT_GE(m_events.size(), 3);
        EXPECT_EQ(m_events.first().kind, DownloadEvent::Kind::Started);
        EXPECT_EQ(m_events.first().contentLength, size);
        EXPECT_EQ(m_events.last().kind, DownloadEvent::Kind::Finished);
        qint64 sum = 0;
        // Walks the events between the first and the last: with five events it visits 1, 2 and 3.
        // Their chunk lengths must add up to the archive size, so no chunk may be lost or reported
        // twice.
        for (qsizetype i = 1; i + 1 < m_events.size(); ++i) {
            EXPECT_EQ(m_events[i].kind, DownloadEvent::Kind::Progress);
            sum += m_events[i].chunkLength;
        }
        EXPECT_EQ(sum, size);
        // The manifest is requested first and the package after it, so the last request is the
        // download.
        EXPECT_EQ(m_server.requests().last().headers.value("accept"), "application/octet-stream");
    }

    // Callers run this while their updater is still alive, so a refused or undone install has to
    // clean up when it fails and not when the updater is destroyed. Hidden entries are listed too,
    // which exposes a staging directory whose name starts with a dot.
    void expectUntouched() {
        EXPECT_EQ(snapshot(m_root), m_before);
        // Nothing staged is left beside the installation.
        EXPECT_EQ(QDir(m_opt).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"brevaro-desktop"});
    }

    // Static because gtest creates a new fixture object per test; the pairs must outlive each of
    // them.
    static inline QTemporaryDir* s_keys = nullptr;
    static inline KeyPair s_trusted, s_other;
    // Declared ahead of the other instance members, so the directory is removed after they are
    // destroyed.
    QTemporaryDir m_tmp;
    QString m_opt, m_root, m_package;
    // The installation as SetUp left it, the reference for "nothing changed".
    QMap<QString, QByteArray> m_before;
    TinyHttpServer m_server;
    QList<DownloadEvent> m_events;
};

TEST_F(Install, PrehashedSignatureInstalls) {
    expectGoodInstall(false);
}
TEST_F(Install, LegacySignatureInstalls) {
    expectGoodInstall(true);
}

// Without an announced length the total is unknown: Started must carry no value rather than zero,
// and the install still succeeds.
TEST_F(Install, UnknownLengthStartsWithNoLength) {
    writeTarGz(m_package, appTree("new program"));
    TinyHttpServer::Response closeDelimited;
    closeDelimited.announceLength = false;
    publish(readAll(m_package), s_trusted.sign(m_package), closeDelimited);
    auto u = updater();
    ASSERT_EQ(runUpdate(*u), "");
    ASSERT_FALSE(m_events.isEmpty());
    EXPECT_EQ(m_events.first().kind, DownloadEvent::Kind::Started);
    EXPECT_FALSE(m_events.first().contentLength.has_value());
    EXPECT_EQ(readAll(m_root + "/bin/brevaro-desktop"), "new program");
}

// Every one of these must fail and leave the installation exactly as it was.
class Refused;
// One row of the refusal table. Refused is declared ahead because the row's function takes the
// fixture, while the fixture in turn needs the complete row type as its parameter.
struct Refusal {
    const char* name;
    // Puts a spoiled package or manifest on the server; the test body runs the update afterwards.
    std::function<void(Refused&)> publish;
    const char* message; // part of the failure text
};

// gtest finds this by argument lookup and prints the row's name in failures instead of the raw
// bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

// The table's lambdas are not members of the fixture and cannot reach what Install keeps
// protected, so this class passes the needed parts on as public methods.
class Refused : public Install, public ::testing::WithParamInterface<Refusal> {
public:
    void publishSignedFor(const QList<TarEntry>& entries) { publishSigned(entries); }
    QString package() const { return m_package; }
    QString tmp(const QString& name) const { return m_tmp.filePath(name); }
    void publishRaw(const QByteArray& bytes, const QByteArray& sig, TinyHttpServer::Response r = {},
                    const QString& version = "1.2.11") {
        publish(bytes, sig, r, version);
    }
    // The package signed by the trusted key with the given trusted comment, offered as `version`.
    void publishCommented(const QString& comment, const QString& version = "1.2.11") {
        // The archive itself is fine and signed by the configured key. Only the comment inside the
        // signature and the offered version vary, so a refusal has to come from comparing those
        // two.
        writeTarGz(m_package, appTree("new program"));
        publish(readAll(m_package), s_trusted.sign(m_package, false, comment), {}, version);
    }
    static const KeyPair& trusted() { return s_trusted; }
    static const KeyPair& other() { return s_other; }
};

TEST_P(Refused, LeavesTheInstallationUntouched) {
    GetParam().publish(*this);
    auto u = updater();
    // The updater stays alive through the checks below, which is why leftovers cannot be hidden by
    // its destructor.
    const QString failure = runUpdate(*u);
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_TRUE(failure.contains(QString::fromUtf8(GetParam().message)))
        << "failure: " << failure.toStdString();
    expectUntouched();
    // Places where escaping entries would land: "outside" is the absolute name used by the
    // AbsolutePath row, and "evil" is the name that climbs out of the package's top directory in
    // the ParentComponent row.
    EXPECT_FALSE(QFileInfo::exists(m_tmp.filePath("outside")));
    EXPECT_FALSE(QFileInfo::exists(m_opt + "/evil"));
}

// A minisign file has four lines: untrusted comment, signature, trusted comment and global
// signature. Replacing index 2 leaves the signature over the package valid but breaks the global
// one, which covers the trusted comment. The input must have at least three lines.
QByteArray forgeTrustedComment(QByteArray minisig) {
    QList<QByteArray> lines = minisig.split('\n');
    lines[2] = "trusted comment: timestamp:0\tfile:brevaro-desktop-9.9.9.tar.gz";
    return lines.join('\n');
}

// The function at the end turns each row's name into the test's suffix, so names must be unique
// and usable inside a test name.
INSTANTIATE_TEST_SUITE_P(
    Packages, Refused,
    ::testing::Values(
        Refusal{"SignatureOfOtherBytes",
                [](Refused& r) {
                    // Both files are signed or served with the right key, so the key lookup
                    // succeeds and the mismatch shows only when the signature is verified over the
                    // downloaded bytes.
                    writeTarGz(r.package(), appTree("new program"));
                    writeFile(r.tmp("other.tar.gz"), "something else");
                    r.publishRaw(readAll(r.package()), Refused::trusted().sign(r.tmp("other.tar.gz")));
                },
                "does not match"},
        Refusal{"LegacySignatureOfOtherBytes",
                [](Refused& r) {
                    writeTarGz(r.package(), appTree("new program"));
                    writeFile(r.tmp("other.tar.gz"), "something else");
                    // The same mismatch in the legacy form, chosen by the second argument, because
                    // the two forms are verified differently: one over a hash of the file, the
                    // other over the file itself.
                    r.publishRaw(readAll(r.package()), Refused::trusted().sign(r.tmp("other.tar.gz"), true));
                },
                "does not match"},
        Refusal{"SignatureOfAnotherKey",
                [](Refused& r) {
                    writeTarGz(r.package(), appTree("new program"));
                    // The signature does fit these bytes. It is refused for who made it, and the
                    // message says so instead of reporting a mismatch.
                    r.publishRaw(readAll(r.package()), Refused::other().sign(r.package()));
                },
                "different key"},
        Refusal{"ModifiedTrustedComment",
                [](Refused& r) {
                    writeTarGz(r.package(), appTree("new program"));
                    // The signature is made first and altered afterwards, so the package part
                    // still verifies and the comment is the one thing wrong.
                    r.publishRaw(readAll(r.package()),
                                 forgeTrustedComment(Refused::trusted().sign(r.package())));
                },
                "trusted comment"},
        // The signature must name exactly the offered version and this platform.
        Refusal{"SignedFor1_2_11OfferedAs1_2_12",
                [](Refused& r) { r.publishCommented(releaseComment("1.2.11"), "1.2.12"); },
                "the signature was made for \"brevaro-desktop 1.2.11 linux-x86_64\", not for "
                "\"brevaro-desktop 1.2.12 linux-x86_64\""},
        Refusal{"OldReleaseOfferedAsNew",
                [](Refused& r) { r.publishCommented(releaseComment("1.2.9"), "1.2.11"); },
                "the signature was made for \"brevaro-desktop 1.2.9 linux-x86_64\""},
        Refusal{"SignedForAnotherPlatform",
                [](Refused& r) { r.publishCommented(releaseComment("1.2.11", "darwin-aarch64")); },
                "the signature was made for \"brevaro-desktop 1.2.11 darwin-aarch64\""},
        Refusal{"MinisignDefaultComment",
                [](Refused& r) { r.publishCommented("timestamp:1766000000\tfile:package.tar.gz\thashed"); },
                "the signature was made for"},
        Refusal{"TruncatedDownload",
                [](Refused& r) {
                    writeTarGz(r.package(), appTree(QByteArray(20000, 'x')));
                    TinyHttpServer::Response cut;
                    // Half of the compressed size, rounded down: an archive of 1001 bytes is cut
                    // after 500. The length is still announced, so the transfer itself can be seen
                    // to end early.
                    cut.cutAfter = QFileInfo(r.package()).size() / 2;
                    r.publishRaw(readAll(r.package()), Refused::trusted().sign(r.package()), cut);
                },
                ""},
        Refusal{"TruncatedWithoutLength",
                [](Refused& r) {
                    writeTarGz(r.package(), appTree(QByteArray(20000, 'x')));
                    TinyHttpServer::Response cut;
                    // With no announced length a cut body looks like a complete one. The signature
                    // is then what catches it, hence the different message from the row above.
                    cut.announceLength = false;
                    cut.cutAfter = QFileInfo(r.package()).size() / 2;
                    r.publishRaw(readAll(r.package()), Refused::trusted().sign(r.package()), cut);
                },
                "does not match"},
        Refusal{"DownloadStatus",
                [](Refused& r) {
                    TinyHttpServer::Response missing;
                    missing.status = 404;
                    // Body and signature are meaningless on purpose: the reported failure must be
                    // the HTTP status, not a complaint about the signature.
                    r.publishRaw("gone", "sig", missing);
                },
                "Download request failed with status: 404"},
        Refusal{"ParentComponent",
                [](Refused& r) {
                    auto tree = appTree("new program");
                    // From here on most rows are correctly signed, so they pass the signature
                    // check and must be stopped while the archive is examined. This name starts
                    // inside the top directory, but ".." leads to "evil" beside it.
                    tree.append({"brevaro-desktop-1.2.11/../evil", TarEntry::File, "x"});
                    r.publishSignedFor(tree);
                },
                "path leaving the tree"},
        Refusal{"AbsolutePath",
                [](Refused& r) {
                    auto tree = appTree("new program");
                    // An absolute name within this test's own temporary directory, so an extractor
                    // that followed it would write to a place the test can look at.
                    tree.append({QFile::encodeName(r.tmp("outside")), TarEntry::File, "x"});
                    r.publishSignedFor(tree);
                },
                "absolute path"},
        Refusal{"SymlinkLeavingTheTree",
                [](Refused& r) {
                    auto tree = appTree("new program");
                    // Counted from share/, the first ".." reaches the top directory and the second
                    // leaves it.
                    tree.append({"brevaro-desktop-1.2.11/share/out", TarEntry::Symlink, "../../outside"});
                    r.publishSignedFor(tree);
                },
                "link leaving the tree"},
        Refusal{"AbsoluteSymlink",
                [](Refused& r) {
                    auto tree = appTree("new program");
                    // An absolute target is reported with the same message as one that climbs out,
                    // unlike absolute entry names and hard links.
                    tree.append({"brevaro-desktop-1.2.11/share/etc", TarEntry::Symlink, "/etc"});
                    r.publishSignedFor(tree);
                },
                "link leaving the tree"},
        Refusal{"SymlinkClimbingAfterALink",
                [](Refused& r) {
                    // "up" resolves to the tree's root, so "up/.." would leave it.
                    auto tree = appTree("new program");
                    tree.append({"brevaro-desktop-1.2.11/share/up", TarEntry::Symlink, ".."});
                    // Read as plain text, share/up/../.. ends at the top directory and seems
                    // harmless. Followed on disk, share/up already is the top directory, so the
                    // two further steps end above it. The check has to resolve links that came
                    // earlier in the archive, which is why "up" is appended first.
                    tree.append({"brevaro-desktop-1.2.11/share/away", TarEntry::Symlink, "up/../.."});
                    r.publishSignedFor(tree);
                },
                "link leaving the tree"},
        Refusal{"HardlinkLeavingTheTree",
                [](Refused& r) {
                    auto tree = appTree("new program");
                    // A hard link names another archive entry, so its target falls under the rule
                    // for entry names and gets the absolute path message, not the one for symbolic
                    // links.
                    tree.append({"brevaro-desktop-1.2.11/share/passwd", TarEntry::Hardlink, "/etc/passwd"});
                    r.publishSignedFor(tree);
                },
                "absolute path"},
        Refusal{"TwoTopLevelDirectories",
                [](Refused& r) {
                    auto tree = appTree("new program");
                    // The package's single top directory becomes the new installation; with two of
                    // them there is no single tree to move into place.
                    tree.append({"other-top/file", TarEntry::File, "x"});
                    r.publishSignedFor(tree);
                },
                "more than one top-level directory"},
        Refusal{
            "ProgramMissing",
            [](Refused& r) {
                // This tree lacks the module and the marker as well, yet the program is what the
                // message must name. The unusual top directory name draws no complaint.
                r.publishSignedFor({{"top/", TarEntry::Dir}, {"top/share/notes.txt", TarEntry::File, "x"}});
            },
            "bin/brevaro-desktop is missing"},
        // A program without its application module could not start.
        Refusal{"ModuleMissing",
                [](Refused& r) {
                    auto tree = appTree("new program");
                    // Matches by the end of the name, so the row does not depend on how appTree()
                    // calls the top directory.
                    tree.removeIf([](const TarEntry& e) { return e.name.endsWith("libbrevaro_app.so"); });
                    r.publishSignedFor(tree);
                },
                "bin/plugins/libbrevaro_app.so is missing"},
        // A tree installed from it could never update itself again.
        Refusal{"MarkerMissing",
                [](Refused& r) {
                    auto tree = appTree("new program");
                    tree.removeIf([](const TarEntry& e) { return e.name.endsWith(kMarkerFile); });
                    r.publishSignedFor(tree);
                },
                "invalid update package: brevaro-desktop.package is missing or names another product"},
        Refusal{"MarkerOfAnotherProduct",
                [](Refused& r) {
                    auto tree = appTree("new program");
                    // Edits the entry in place. The marker is present and well formed but names
                    // something else, so a check for mere existence would let it through.
                    for (TarEntry& e : tree)
                        if (e.name.endsWith(kMarkerFile))
                            e.content = R"({"product": "Autre", "identifier": "org.example.other"})";
                    r.publishSignedFor(tree);
                },
                "brevaro-desktop.package is missing or names another product"},
        Refusal{"NotAnArchive",
                [](Refused& r) {
                    writeFile(r.package(), "this is not gzip");
                    // Signed by the configured key as it stands, so the refusal must come from
                    // unpacking and not from the signature.
                    r.publishRaw(readAll(r.package()), Refused::trusted().sign(r.package()));
                },
                "invalid update package"}),
    [](const auto& info) { return std::string(info.param.name); });

// install() accepts only the handle that download() returned. A null handle and an unknown one
// fail alike, even though the update itself was found and is valid.
TEST_F(Install, InstallBeforeDownloadIsRefused) {
    publishSigned(appTree("new program"));
    auto u = updater();
    const auto found = updatetest::run(u->check());
    ASSERT_TRUE(found.has_value());
    for (const QString& handle : {QString(), QStringLiteral("not-a-download")}) {
        try {
            updatetest::run(u->install(*found, handle));
            ADD_FAILURE() << "install without download went through";
        } catch (const HostError& e) {
            EXPECT_EQ(e.message(), "Update.install called before Update.download");
        }
    }
    expectUntouched();
}

// download() returns a handle to the fetched bytes and install() consumes it, so using the same
// handle a second time must throw.
TEST_F(Install, TwoStepFormInstallsOnceAndSpendsTheBytes) {
    publishSigned(appTree("new program"));
    auto u = updater();
    const auto found = updatetest::run(u->check());
    ASSERT_TRUE(found.has_value());
    const QString bytes = updatetest::run(u->download(*found, {}));
    EXPECT_EQ(snapshot(m_root), m_before); // a download alone changes nothing
    updatetest::run(u->install(*found, bytes));
    EXPECT_EQ(readAll(m_root + "/bin/brevaro-desktop"), "new program");
    EXPECT_THROW(updatetest::run(u->install(*found, bytes)), HostError);
}

// A good package is on offer, so the refusal can come only from the updater having no installation
// to replace.
TEST_F(Install, ProgramOutsideAnInstalledTreeIsNotReplaced) {
    publishSigned(appTree("new program"));
    auto u = updater(QString());
    EXPECT_TRUE(runUpdate(*u).contains("could not be found"));
    expectUntouched();
}

// A root without our marker is never replaced: it and everything beside it
// stay as they were, down to inodes and times, and the console says why.
TEST_F(Install, OnlyATreeCarryingTheMarkerIsReplaced) {
    struct Case {
        const char* what;
        std::function<QString(const QString& base)> make; // builds the tree, returns its root
    };
    // Marker handling depends on null against empty: QByteArray() is null and writes no file,
    // while any text, even text that is not a marker, creates one. The neighbouring directory
    // shows whether anything beside the root was disturbed.
    const auto fixtureTree = [](const QString& base, const QByteArray& marker) {
        const QString root = base + "/opt/brevaro-desktop";
        writeFile(root + "/bin/brevaro-desktop", "old program");
        writeFile(root + "/bin/plugins/libbrevaro_app.so", "module");
        if (!marker.isNull())
            writeFile(root + "/" + kMarkerFile, marker);
        writeFile(base + "/opt/other-application/data", "not ours");
        return root;
    };
    const QList<Case> cases = {
        {"no marker", [&](const QString& base) { return fixtureTree(base, QByteArray()); }},
        {"marker of another product",
         [&](const QString& base) {
             return fixtureTree(base, R"({"product": "Autre", "identifier": "org.example.other"})");
         }},
        {"marker that is not one", [&](const QString& base) { return fixtureTree(base, "brevaro"); }},
        // What `cmake --install --prefix <base>/usr/local` leaves, among what others installed there.
        {"plain prefix with siblings",
         [](const QString& base) {
             const QString prefix = base + "/usr/local";
             writeFile(prefix + "/bin/brevaro-desktop", "old program");
             writeFile(prefix + "/bin/plugins/libbrevaro_app.so", "module");
             writeFile(prefix + "/bin/other-tool", "someone else's");
             writeFile(prefix + "/lib/libother.so", "someone else's");
             writeFile(prefix + "/share/doc/other/README", "someone else's");
             writeFile(base + "/usr/bin/tool", "the system's");
             // The root is derived from the program's path here. A shared prefix has the same bin/
             // layout as a package tree, so it does yield a root, and the missing marker is what
             // keeps it from being replaced.
             return SelfUpdater::installRootFor(prefix + "/bin/brevaro-desktop");
         }},
    };
    // Published once and used for all cases; each of them builds a new updater and a new tree.
    publishSigned(appTree("new program"));
    for (const Case& c : cases) {
        QTemporaryDir base;
        const QString root = c.make(base.path());
        ASSERT_FALSE(root.isEmpty()) << c.what;
        // Looks one level higher than the root, for instance <base>/usr when the root is
        // <base>/usr/local, so changes to siblings and stray staging directories are seen too.
        const QString above = QFileInfo(root).absolutePath();
        const auto contents = snapshot(above);
        // Contents alone would not show a tree that was copied away and rebuilt identically;
        // identities do.
        const auto ids = identities(above);

        // Starts capturing before the updater exists, so messages from its construction are caught
        // as well as those from the run.
        ConsoleCapture console;
        auto u = updater(root);
        const QString failure = runUpdate(*u);
        EXPECT_TRUE(failure.contains("is not a package tree and is not replaced"))
            << c.what << ": " << failure.toStdString();
        EXPECT_TRUE(console.text().contains("[Update] " + root +
                                            " is not replaced: it has no "
                                            "brevaro-desktop.package naming com.brevaro.desktop at its root"))
            << c.what << ": " << console.text().toStdString();
        EXPECT_EQ(snapshot(above), contents) << c.what;
        EXPECT_EQ(identities(above), ids) << c.what;
    }
}

// The installed program cannot start (here it is not executable): the
// restart puts the previous tree back and the notice ends on its failed state.
TEST_F(Install, RestartThatCannotStartPutsThePreviousTreeBack) {
    auto tree = appTree("new program");
    // Mode 0644 has no execute bit. The package is otherwise complete and correctly signed, so the
    // install succeeds and the trouble first appears at the restart.
    for (TarEntry& e : tree)
        if (e.name.endsWith("bin/brevaro-desktop"))
            e.mode = 0644;
    publishSigned(tree);
    auto u = updater();
    // The callback is what ProcessControl uses to undo the install when the program will not
    // start. It holds the updater by reference, so the updater is declared first and outlives it.
    ProcessControl process(m_root + "/bin/brevaro-desktop",
                           [&u] { return u->restorePreviousInstallation(); });
    QWidget window;
    window.resize(1280, 800);
    window.show();
    // The update flow runs once per process. Without the reset, a notice mounted earlier in this
    // test program would leave this one idle.
    UpdateNotice::resetStartedFlagForTesting();
    ConsoleCapture console;
    // Application info and opener are left null: the test looks at the manual download button but
    // does not click it.
    UpdateNotice notice({u.get(), nullptr, nullptr, &process}, "http://srv.example/", &window);
    // Check, download, install and the failed restart all pass through the event loop, so the test
    // waits up to 20 seconds for the final state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice.state() == UpdateNotice::State::Failed; }, 20000))
        << console.text().toStdString();

    expectUntouched();
    EXPECT_TRUE(notice.findChild<QPushButton*>("updateManualDownload")->isVisible());
    const QString logged = console.text();
    EXPECT_TRUE(
        logged.contains("Échec de la mise à jour silencieuse : the new version could not be started (" +
                        m_root + "/bin/brevaro-desktop"))
        << logged.toStdString();
    EXPECT_TRUE(logged.contains("; the previous version is back in place")) << logged.toStdString();
    EXPECT_FALSE(u->restorePreviousInstallation()); // put back once
}

// The root is the directory above bin/, and the program has to exist: opt/app/bin/brevaro-desktop
// gives opt/app, build/host/ is refused because its directory is not bin, and missing/bin/ has the
// right shape but no file. The marker plays no part at this stage.
TEST(InstallRoot, OnlyAnInstalledTreeCounts) {
    QTemporaryDir tmp;
    writeFile(tmp.filePath("opt/app/bin/brevaro-desktop"), "p");
    writeFile(tmp.filePath("build/host/brevaro-desktop"), "p");
    EXPECT_EQ(SelfUpdater::installRootFor(tmp.filePath("opt/app/bin/brevaro-desktop")),
              tmp.filePath("opt/app"));
    EXPECT_EQ(SelfUpdater::requiredEntriesFor(tmp.filePath("opt/app/bin/brevaro-desktop")),
              QStringList({"bin/brevaro-desktop", "bin/plugins/libbrevaro_app.so"}));
    EXPECT_EQ(SelfUpdater::requiredEntriesFor(tmp.filePath("build/host/brevaro-desktop")), QStringList());
    EXPECT_EQ(SelfUpdater::installRootFor(tmp.filePath("build/host/brevaro-desktop")), "");
    EXPECT_EQ(SelfUpdater::installRootFor(tmp.filePath("missing/bin/brevaro-desktop")), "");
}

} // namespace

namespace {

// The moves of an install, where the calls with the given numbers fail.
struct FailingMoves {
    // Numbers count from 1, since the counter is raised before the lookup. With {2}, call 1
    // renames, call 2 returns false without touching the disk, and call 3 renames again.
    QList<int> failing;
    int calls = 0;
    bool operator()(const QString& from, const QString& to) {
        if (failing.contains(++calls))
            return false;
        return QDir().rename(from, to);
    }
};

// Tests the replacement alone, with no server or signature: an old tree with a marker, a package
// on disk and a controllable mover.
class Swap : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = m_tmp.filePath("opt/brevaro-desktop");
        writeFile(m_root + "/" + kMarkerFile, kMarker);
        writeFile(m_root + "/bin/brevaro-desktop", "old program");
        m_before = snapshot(m_root);
        m_package = m_tmp.filePath("p.tar.gz");
        writeTarGz(m_package, appTree("new program"));
    }
    // Passing the mover by reference keeps one counter across the install and a later restore(),
    // and lets the test read it. The mover must therefore outlive the last restore(). If the
    // install throws, m_previous is not assigned.
    QString install(FailingMoves& moves) {
        try {
            m_previous = brevaro::host::update::replaceInstallation(m_package, m_root,
                                                                    {"bin/brevaro-desktop"}, std::ref(moves));
            return {};
        } catch (const HostError& e) {
            return e.message();
        }
    }
    QStringList besideTheInstallation() const {
        return QDir(m_tmp.filePath("opt")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir m_tmp;
    QString m_root, m_package;
    QMap<QString, QByteArray> m_before;
    // Keeps the replaced tree. Declared after m_tmp, it is destroyed first, while the directory it
    // works in still exists.
    std::unique_ptr<brevaro::host::update::PreviousInstallation> m_previous;
};

TEST_F(Swap, FailedMoveIntoPlacePutsThePreviousTreeBack) {
    FailingMoves moves{{2}}; // moving aside works, moving the new tree in does not
    const QString failure = install(moves);
    EXPECT_TRUE(failure.startsWith("Failed to move the new app into place")) << failure.toStdString();
    EXPECT_EQ(moves.calls, 3); // aside, in (refused), back
    EXPECT_EQ(snapshot(m_root), m_before);
    // The new tree that could not be moved in must be gone as well, not just the old one restored.
    EXPECT_EQ(besideTheInstallation(), QStringList{"brevaro-desktop"});
}

TEST_F(Swap, PreviousTreeIsKeptWhenItCannotBePutBack) {
    FailingMoves moves{{2, 3}}; // the move back fails too
    const QString failure = install(moves);
    ASSERT_TRUE(failure.contains("the previous installation is kept at ")) << failure.toStdString();
    // " kept at " is 9 characters long, so the path starts 9 past its position and runs to the end
    // of the message.
    const QString kept = failure.mid(failure.indexOf(" kept at ") + 9);
    // Nothing is deleted: the only working copy stays where the message says.
    EXPECT_EQ(snapshot(kept), m_before);
    // Both moves into this place failed, so nothing stands here and the message is the way to find
    // the old tree.
    EXPECT_FALSE(QFileInfo::exists(m_root));
}

// Failing at the first move means the old tree has not left its place, so nothing needs putting
// back and only the staged files have to be cleared.
TEST_F(Swap, FailedMoveAsideChangesNothing) {
    FailingMoves moves{{1}};
    EXPECT_TRUE(install(moves).contains("could not move the current installation aside"));
    EXPECT_EQ(snapshot(m_root), m_before);
    EXPECT_EQ(besideTheInstallation(), QStringList{"brevaro-desktop"});
}

TEST_F(Swap, PreviousTreeIsPutBackOnceAndGoesWithItsKeeper) {
    FailingMoves moves;
    ASSERT_EQ(install(moves), "");
    ASSERT_TRUE(m_previous);
    EXPECT_EQ(readAll(m_root + "/bin/brevaro-desktop"), "new program");
    m_previous->restore();
    EXPECT_EQ(snapshot(m_root), m_before);
    // The first restore() used up the kept tree; a second one has nothing to put back and must say
    // so.
    EXPECT_THROW(m_previous->restore(), HostError);
    // After a successful restore the keeper must not delete anything, because the tree it kept is
    // now the installation itself.
    m_previous.reset();
    EXPECT_EQ(snapshot(m_root), m_before);
    EXPECT_EQ(besideTheInstallation(), QStringList{"brevaro-desktop"});
}

// A put-back that fails keeps the previous tree on disk, where the message
// says, and loses neither tree. Install: aside (1), in (2). Put back: new
// aside (3), previous in (4), new back (5).
TEST_F(Swap, FailedPutBackKeepsThePreviousTree) {
    struct Case {
        // With {3} the new tree does not leave its place. With {4} it is moved aside and then back
        // by call 5. With {4, 5} that return fails too, and the root is left without a tree.
        QList<int> failing;
        bool newTreeBackInPlace;
    } cases[] = {{{3}, true}, {{4}, true}, {{4, 5}, false}};
    for (const Case& c : cases) {
        // A fresh directory per case, since the failed restores leave trees behind. Only m_root is
        // redirected; the package from SetUp is used again.
        QTemporaryDir tmp;
        m_root = tmp.filePath("opt/brevaro-desktop");
        writeFile(m_root + "/" + kMarkerFile, kMarker);
        writeFile(m_root + "/bin/brevaro-desktop", "old program");
        m_before = snapshot(m_root);
        FailingMoves moves{c.failing};
        ASSERT_EQ(install(moves), "");
        QString failure;
        try {
            m_previous->restore();
        } catch (const HostError& e) {
            failure = e.message();
        }
        ASSERT_TRUE(failure.contains(" kept at ")) << failure.toStdString();
        // Takes the text after " kept at " and cuts it at the first space, so the temporary path
        // must not contain one.
        const QString kept = failure.section(" kept at ", 1).section(' ', 0, 0);
        // Destroying the keeper comes before the comparison on purpose: after a failed restore it
        // must leave the old tree on disk.
        m_previous.reset();
        EXPECT_EQ(snapshot(kept), m_before) << failure.toStdString();
        // When the new tree could not return either, its location is read from the end of the
        // message.
        const QString newTree = c.newTreeBackInPlace ? m_root : failure.section(" the new one at ", 1);
        EXPECT_EQ(readAll(newTree + "/bin/brevaro-desktop"), "new program") << failure.toStdString();
    }
}

} // namespace
