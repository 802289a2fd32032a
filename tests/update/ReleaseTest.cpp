/*
 * Checks the release tooling end to end: a package built in a temporary directory goes through the
 * release script, a local server and the updater, until the old tree holds the new files. A second
 * test feeds the script malformed trees and expects an error and no manifest. The last one runs
 * the real cpack and cmake install on the build directory and compares how the updater classifies
 * the two results. The script tests sign with a key pair made on the spot; the last test needs
 * BREVARO_BUILD_DIR set.
 */
#include "RunTask.h"
#include "UpdateFixtures.h"
#include "devserver/DevServer.h"
#include "host/update/Manifest.h"
#include "host/update/PackageInstaller.h"
#include "host/update/SelfUpdater.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace updatetest;
using brevaro::host::SelfUpdater;
using brevaro::host::SelfUpdaterSettings;
namespace update = brevaro::host::update;

namespace {

// The release script's output, published by the reference server, is what
// the updater installs: the three agree on layout, manifest, marker and
// signature, whose trusted comment names the version and platform.
TEST(ReleaseScript, PublishedReleaseInstallsThroughTheReferenceServer) {
    QTemporaryDir tmp;
    const KeyPair key = KeyPair::make(tmp.path(), "release");
    const QString cpackPackage = tmp.filePath("brevaro-desktop-1.2.11-linux.tar.gz");
    writeTarGz(
        cpackPackage,
        {{"brevaro-desktop-1.2.11-Linux/", TarEntry::Dir},
         {"brevaro-desktop-1.2.11-Linux/" + kMarkerFile, TarEntry::File, kMarker},
         {"brevaro-desktop-1.2.11-Linux/bin/brevaro-desktop", TarEntry::File, "program 1.2.11", 0755},
         {"brevaro-desktop-1.2.11-Linux/bin/plugins/libbrevaro_app.so", TarEntry::File, "module 1.2.11"},
         {"brevaro-desktop-1.2.11-Linux/share/readme", TarEntry::File, "notes"}});
    const QString releases = tmp.filePath("releases");
    // The version is passed as "v1.2.11" while the manifest must say "1.2.11", so the leading v
    // has to be dropped. The quotes and accents in the notes check that the text survives JSON
    // escaping.
    run("bash", {QStringLiteral(BREVARO_SOURCE_DIR "/scripts/make-update-release"), "v1.2.11", cpackPackage,
                 key.secretFile, releases, "Nouvelles fiches \"élèves\""});

    const QJsonObject manifest = QJsonDocument::fromJson(readAll(releases + "/latest.json")).object();
    EXPECT_EQ(manifest.value("version").toString(), "1.2.11");
    EXPECT_EQ(manifest.value("notes").toString(), "Nouvelles fiches \"élèves\"");
    EXPECT_TRUE(update::isRfc3339(manifest.value("pub_date").toString()));
    // The entry is looked up under the key of the machine running the test, so the script must
    // have filed the package under that same key.
    const update::Platform platform = update::currentPlatform();
    const QJsonObject entry = manifest.value("platforms").toObject().value(platform.key()).toObject();
    const QString file = entry.value("url").toString();
    // Stops here on an empty name, because the existence check below would then look at the
    // releases directory itself and pass.
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(releases + "/" + file));
    EXPECT_TRUE(QFileInfo::exists(releases + "/" + file + ".minisig"));
    // minisign itself accepts the signature with the public key.
    run("minisign",
        {"-V", "-p", key.publicFile, "-m", releases + "/" + file, "-x", releases + "/" + file + ".minisig"});

    devserver::ServerOptions options;
    options.dataDir = tmp.filePath("server");
    options.studentsPerSchool = 2;
    options.minimalPasswordCost = true;
    // Pointing the server at the script's output directory is the link between the two: nothing is
    // copied or rewritten in between.
    options.releasesDir = releases;
    devserver::DevServer server(options);
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();

    const QString root = tmp.filePath("opt/brevaro-desktop");
    // The installation to be replaced is a minimal one at 1.2.10: the marker and a program, with
    // neither the plugin nor share/readme.
    writeFile(root + "/" + kMarkerFile, kMarker);
    writeFile(root + "/bin/brevaro-desktop", "program 1.2.10");
    SelfUpdaterSettings s;
    // The placeholders stay literal here; the updater fills them in for its request, as in
    // linux/x86_64/1.2.10.
    s.endpoints = {server.rootUrl().toString() +
                   "/api/v1/desktop/updater/{{target}}/{{arch}}/{{current_version}}"};
    s.publicKey = key.configured();
    s.currentVersion = "1.2.10";
    s.installRoot = root;
    s.requiredEntries = {"bin/brevaro-desktop", "bin/plugins/libbrevaro_app.so"};
    SelfUpdater updater(s);
    // This overload of run spins an event loop until the task ends and rethrows what it threw, so
    // a failed check or install fails the test.
    const auto found = run(updater.check());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->version, "1.2.11");
    run(updater.downloadAndInstall(*found, {}));
    EXPECT_EQ(readAll(root + "/bin/brevaro-desktop"), "program 1.2.11");
    // The old tree had no readme, so finding it shows that the package's other files arrived too,
    // not just the program.
    EXPECT_EQ(readAll(root + "/share/readme"), "notes");
}

// Each tree is paired with a fragment of the error expected on stderr, so a refusal for some other
// reason doesn't pass. The first tree lacks the marker and the module as well, yet the complaint
// must name its two top directories, a and b.
TEST(ReleaseScript, RefusesAPackageThatCouldNotStart) {
    struct Case {
        const char* what;
        QList<TarEntry> tree;
        const char* message;
    };
    const QList<Case> cases = {
        {"two top directories",
         {{"a/bin/brevaro-desktop", TarEntry::File, "p", 0755}, {"b/x", TarEntry::File, "x"}},
         "single top-level directory"},
        {"no application module",
         {{"a/" + kMarkerFile, TarEntry::File, kMarker},
          {"a/bin/brevaro-desktop", TarEntry::File, "p", 0755}},
         "has no bin/plugins/libbrevaro_app.so"},
        {"no package marker",
         {{"a/bin/brevaro-desktop", TarEntry::File, "p", 0755},
          {"a/bin/plugins/libbrevaro_app.so", TarEntry::File, "m"}},
         "has no brevaro-desktop.package at its root"},
    };
    for (const Case& c : cases) {
        // A fresh directory per case keeps a manifest written by one case from being seen by the
        // next.
        QTemporaryDir tmp;
        const KeyPair key = KeyPair::make(tmp.path(), "release");
        const QString package = tmp.filePath("package.tar.gz");
        writeTarGz(package, c.tree);
        // The process is driven directly because failure is the expected outcome and both its exit
        // code and its stderr are examined.
        QProcess p;
        p.start("bash", {QStringLiteral(BREVARO_SOURCE_DIR "/scripts/make-update-release"), "1.2.11", package,
                         key.secretFile, tmp.filePath("out")});
        ASSERT_TRUE(p.waitForFinished(30000)) << c.what;
        EXPECT_NE(p.exitCode(), 0) << c.what;
        EXPECT_TRUE(p.readAllStandardError().contains(c.message)) << c.what;
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath("out/latest.json"))) << c.what;
    }
}

// CPack writes the marker at the package tree's root; a plain `cmake --install`
// leaves it out, so a program installed into a prefix never replaces it.
TEST(Package, OnlyTheCPackTreeCarriesTheMarker) {
    const QString build = qEnvironmentVariable("BREVARO_BUILD_DIR");
    ASSERT_FALSE(build.isEmpty()) << "run under ctest, which names the build directory";
    QTemporaryDir tmp;
    run("cpack", {"--config", build + "/CPackConfig.cmake", "-B", tmp.filePath("cpack")});
    const QStringList packages = QDir(tmp.filePath("cpack")).entryList({"*.tar.gz"}, QDir::Files);
    // Exactly one archive is required, since its name is used below to find the unpacked tree.
    ASSERT_EQ(packages.size(), 1);
    QDir().mkpath(tmp.filePath("opt"));
    run("tar", {"-xzf", tmp.filePath("cpack/" + packages.first()), "-C", tmp.filePath("opt")});
    // The archive's top directory is its file name without .tar.gz. The name is copied first
    // because remove edits the string in place and the list is const.
    const QString tree = tmp.filePath("opt/" + QString(packages.first()).remove(".tar.gz"));
    const QString program = tree + "/bin/brevaro-desktop";
    EXPECT_EQ(SelfUpdater::installRootFor(program), tree);
    EXPECT_TRUE(update::isPackageTree(tree));

    run("cmake", {"--install", build, "--prefix", tmp.filePath("usr/local")});
    const QString installed = tmp.filePath("usr/local/bin/brevaro-desktop");
    ASSERT_TRUE(QFileInfo(installed).isExecutable());
    // An install root is found for the plain prefix as well, so the path alone doesn't tell the
    // two apart; the marker decides.
    EXPECT_EQ(SelfUpdater::installRootFor(installed), tmp.filePath("usr/local"));
    EXPECT_FALSE(update::isPackageTree(tmp.filePath("usr/local")));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("usr/local/") + kMarkerFile));
}

} // namespace
