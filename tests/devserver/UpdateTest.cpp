// The update endpoint and the package files of the releases directory.

#include "tests/devserver/Fixture.h"

#include <QDir>
#include <QFile>

using namespace devserver;
using namespace devserver::test;

// The server of these tests reads its packages from a temporary directory of its own. The tests
// put files there while the server is already running, so a manifest has to be picked up without a
// restart.
class UpdateTest : public ServerTest {
protected:
    // The server is started here with its own options, since releasesDir has to be set before
    // startServer() receives them.
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(m_releases.path()));
        ServerOptions o = testOptions(m_dir.path(), 10);
        o.releasesDir = m_releases.path();
        startServer(o);
    }

    // Truncate makes a second write under the same name replace the whole file. The QFile closes
    // on return, so the content is on disk before the next request. A failed ASSERT leaves only
    // this helper, not the calling test.
    void writeFile(const QString& name, const QByteArray& content) {
        QFile f(m_releases.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    void writeManifest(const QJsonObject& m) { writeFile("latest.json", QJsonDocument(m).toJson()); }

    // The defaults describe one Mac, so most checks vary only the installed version. The path has
    // target, architecture and version in that order.
    HttpResult check(const QString& current, const QString& target = "darwin",
                     const QString& arch = "aarch64") {
        return m_http->get(QStringLiteral("/api/v1/desktop/updater/%1/%2/%3").arg(target, arch, current));
    }

    QTemporaryDir m_releases;
};

// With an empty releases directory the answer is 204 without a body, not an error.
TEST_F(UpdateTest, NoManifestMeansNoUpdate) {
    const HttpResult r = check("1.2.10");
    EXPECT_EQ(r.status, 204);
    EXPECT_TRUE(r.body.isEmpty());
}

TEST_F(UpdateTest, SinglePlatformManifestIsServedOnlyWhenNewer) {
    const QByteArray package("not really a tarball, but bytes all the same");
    writeFile("brevaro-1.2.11.tar.gz", package);
    writeManifest({{"version", "v1.2.11"},
                   {"notes", "Corrections"},
                   {"pub_date", "2026-12-01T10:00:00Z"},
                   {"url", "brevaro-1.2.11.tar.gz"},
                   {"signature", "c2lnbmF0dXJl"}});

    struct Case {
        const char* current;
        int status;
    };
    // Versions are compared number by number: 1.2.9 is older than 1.2.11, though as text it would
    // come after it. A leading "v" makes no difference, and the beta of 1.2.11 counts as older
    // than 1.2.11 itself.
    const Case cases[] = {{"1.2.10", 200}, {"1.2.11", 204},        {"v1.2.11", 204},
                          {"1.3.0", 204},  {"1.2.11-beta.1", 200}, {"1.2.9", 200}};
    for (const Case& c : cases)
        EXPECT_EQ(check(c.current).status, c.status) << c.current;
    // A version that cannot be read is a bad request, not a silent "no update".
    EXPECT_EQ(check("pas-une-version").status, 400);

    const QJsonObject m = check("1.2.10").json();
    EXPECT_EQ(m.value("version").toString(), QStringLiteral("v1.2.11"));
    EXPECT_EQ(m.value("signature").toString(), QStringLiteral("c2lnbmF0dXJl"));
    // The manifest has a bare file name, but the client needs a full address: the server must turn
    // it into one with its own port. The download then follows the path of that address to prove
    // that it leads to the package.
    const QUrl url(m.value("url").toString());
    ASSERT_EQ(url.scheme(), QStringLiteral("http"));
    EXPECT_EQ(url.port(), m_server->port());
    const HttpResult download = m_http->get(url.path());
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.body, package);
}

TEST_F(UpdateTest, MultiPlatformManifestAnswersOnlyPlatformsItNames) {
    writeFile("mac.tar.gz", "mac");
    writeManifest(
        {{"version", "1.3.0"},
         {"platforms",
          QJsonObject{{"darwin-aarch64", QJsonObject{{"url", "mac.tar.gz"}, {"signature", "bWFj"}}},
                      {"windows-x86_64-nsis",
                       QJsonObject{{"url", "https://cdn.example.test/win.exe"}, {"signature", "d2lu"}}}}}});
    // The bare file name is completed with the releases path, while an address that is already
    // complete must come back untouched.
    const HttpResult mac = check("1.2.10");
    ASSERT_EQ(mac.status, 200);
    const QJsonObject platforms = mac.json().value("platforms").toObject();
    EXPECT_TRUE(platforms.value("darwin-aarch64")
                    .toObject()
                    .value("url")
                    .toString()
                    .endsWith("/releases/mac.tar.gz"));
    EXPECT_EQ(platforms.value("windows-x86_64-nsis").toObject().value("url").toString(),
              QStringLiteral("https://cdn.example.test/win.exe"));
    // The manifest's key ends in "-nsis", yet a request for windows and x86_64 must find it. Linux
    // has no entry and gets 204, even though 1.3.0 is newer.
    EXPECT_EQ(check("1.2.10", "windows", "x86_64").status, 200);
    EXPECT_EQ(check("1.2.10", "linux", "x86_64").status, 204);
}

TEST_F(UpdateTest, OnlyPlainFilesOfTheReleasesDirectoryAreServed) {
    writeFile("ok.bin", "ok");
    // Created in the fixture's other directory, with a content that is easy to recognise if it
    // ever appears in an answer.
    QFile secret(m_dir.filePath("outside.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    ASSERT_TRUE(QFile::link(secret.fileName(), m_releases.filePath("link.bin")));

    EXPECT_EQ(m_http->get("/releases/ok.bin").body, QByteArray("ok"));
    // The slash is sent as %2F, so the way up to the parent only appears once the path is decoded.
    // The link has a plain name inside the directory but leads outside it, and must be answered as
    // if it were missing.
    for (const char* path :
         {"/releases/..%2Foutside.txt", "/releases/link.bin", "/releases/.hidden", "/releases/missing.bin"}) {
        const HttpResult r = m_http->get(path);
        EXPECT_EQ(r.status, 404) << path;
        EXPECT_FALSE(r.body.contains("secret")) << path;
    }
}

TEST_F(UpdateTest, BrokenManifestIsAServerError) {
    // Written directly, because writeManifest() can only produce well-formed JSON.
    writeFile("latest.json", "{ not json");
    const HttpResult r = check("1.2.10");
    // A manifest that cannot be read must be reported: a 204 here would look like "no update".
    EXPECT_EQ(r.status, 500);
    EXPECT_FALSE(r.message().isEmpty());
}
