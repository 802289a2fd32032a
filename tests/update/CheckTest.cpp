/*
 * Checks how the self-updater reads the answers of its release endpoints: what counts as an
 * update, which failure text comes out, and what happens when there are several endpoints. The
 * updater cases run the real SelfUpdater against small local HTTP servers, with settings fixed at
 * version 1.2.10 on linux/x86_64. A table covers the answers of a single endpoint, and separate
 * tests cover the download, the fallback between endpoints and a network failure. The last two
 * tests call the template and version code directly, without a server.
 */
#include "RunTask.h"
#include "TinyHttpServer.h"
#include "host/update/Manifest.h"
#include "host/update/SelfUpdater.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using brevaro::host::HostError;
using brevaro::host::SelfUpdater;
using brevaro::host::SelfUpdaterSettings;
using brevaro::host::UpdateInfo;
namespace update = brevaro::host::update;

namespace {

// With the values of settingsFor() this template expands to kPath, the path the servers route. A
// change to the version or the platform there must be made in kPath as well.
const char* const kTemplate = "/api/v1/desktop/updater/{{target}}/{{arch}}/{{current_version}}";
const QByteArray kPath = "/api/v1/desktop/updater/linux/x86_64/1.2.10";

SelfUpdaterSettings settingsFor(const QStringList& endpoints) {
    SelfUpdaterSettings s;
    s.endpoints = endpoints;
    s.currentVersion = QStringLiteral("1.2.10");
    s.platform = {QStringLiteral("linux"), QStringLiteral("x86_64")};
    s.userAgent = QStringLiteral("brevaro-desktop-updater/1.2.10");
    s.timeoutMs = 5000;
    return s;
}

QByteArray json(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QJsonObject single(const QString& version) {
    return {{"version", version},
            {"notes", "Corrections"},
            {"pub_date", "2026-12-01T08:30:00Z"},
            {"url", "https://updates.example/brevaro-1.2.11.tar.gz"},
            {"signature", "c2ln"}};
}

struct CheckCase {
    const char* name;
    int status;
    QByteArray body;
    // Expected: no update, an update of this version, or a failure text.
    enum { None, Update, Fails } outcome;
    QString expected; // version for Update, message for Fails
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of a dump of its bytes.
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class CheckTable : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTable, AnswersAsTheReleaseRulesSay) {
    const CheckCase& c = GetParam();
    TinyHttpServer server;
    server.route(kPath, {c.status, c.body});
    SelfUpdater updater(settingsFor({server.base() + kTemplate}));

    // The two variables tell the outcomes apart: a version in found is an update, a text in
    // failure is an error, and neither means there is no update.
    std::optional<UpdateInfo> found;
    QString failure;
    try {
        found = updatetest::run(updater.check());
    } catch (const HostError& e) {
        failure = e.message();
    }

    // One endpoint gets one request, also when its answer is an error. This is an ASSERT because
    // first() below needs an entry.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().headers.value("accept"), "application/json");
    EXPECT_EQ(server.requests().first().headers.value("user-agent"), "brevaro-desktop-updater/1.2.10");
    switch (c.outcome) {
    case CheckCase::None:
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        EXPECT_FALSE(found.has_value());
        break;
    case CheckCase::Update:
        ASSERT_TRUE(found.has_value()) << failure.toStdString();
        // The version comes out normalised: a manifest that says v1.3.0 is expected here as 1.3.0.
        EXPECT_EQ(found->version, c.expected);
        EXPECT_EQ(found->currentVersion, "1.2.10");
        EXPECT_FALSE(found->rid.isEmpty());
        // The record keeps the manifest as it was received, byte for byte, not a version written
        // out again.
        EXPECT_EQ(found->rawJson.toUtf8(), c.body);
        break;
    case CheckCase::Fails:
        EXPECT_FALSE(found.has_value());
        EXPECT_TRUE(failure.contains(c.expected)) << failure.toStdString();
        break;
    }
}

QJsonObject without(QJsonObject o, const char* key) {
    o.remove(QLatin1String(key));
    return o;
}

// The manifest also has an entry for another platform, so a lookup that took just any entry would
// not be enough. The url can be replaced so that a test can serve the package itself.
QJsonObject multi(const QString& key, const QString& url = "https://u.example/linux.tar.gz") {
    return {{"version", "1.2.11"},
            {"platforms", QJsonObject{{"darwin-aarch64", QJsonObject{{"url", "https://u.example/mac.tar.gz"},
                                                                     {"signature", "bWFj"}}},
                                      {key, QJsonObject{{"url", url}, {"signature", "bGlu"}}}}}};
}

QJsonObject withDate(const char* date) {
    QJsonObject o = single("1.2.11");
    o["pub_date"] = date;
    return o;
}

// Versions are compared with the running 1.2.10. The release candidate 1.2.10-rc.1 precedes it and
// is no update, while 1.10.0 is one because 10 is greater than 2, although as text it would sort
// first. A platform key may carry an installer kind after the architecture, as in
// linux-x86_64-tgz. The case names become part of the test names, so they must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Releases, CheckTable,
    ::testing::Values(
        CheckCase{"NoContent", 204, {}, CheckCase::None, {}},
        CheckCase{"SameVersionWithV", 200, json(single("v1.2.10")), CheckCase::None, {}},
        CheckCase{"Older", 200, json(single("1.2.9")), CheckCase::None, {}},
        CheckCase{"OlderPreRelease", 200, json(single("1.2.10-rc.1")), CheckCase::None, {}},
        CheckCase{"Newer", 200, json(single("1.2.11")), CheckCase::Update, "1.2.11"},
        CheckCase{"NewerWithV", 200, json(single("v1.3.0")), CheckCase::Update, "1.3.0"},
        CheckCase{"NumericNotLexical", 200, json(single("1.10.0")), CheckCase::Update, "1.10.0"},
        CheckCase{"NameInsteadOfVersion", 200,
                  json(QJsonObject{
                      {"name", "1.2.11"}, {"url", "https://u.example/p.tar.gz"}, {"signature", "c2ln"}}),
                  CheckCase::Update, "1.2.11"},
        CheckCase{"NoSignature", 200, json(without(single("1.2.11"), "signature")), CheckCase::Fails,
                  "the `signature` field was not set on the updater response"},
        CheckCase{"NoUrl", 200, json(without(single("1.2.11"), "url")), CheckCase::Fails,
                  "the `url` field was not set on the updater response"},
        CheckCase{"DateNotRfc3339", 200, json(withDate("01/12/2026 08:30")), CheckCase::Fails, "pub_date"},
        CheckCase{"DateWithoutOffset", 200, json(withDate("2026-12-01T08:30:00")), CheckCase::Fails,
                  "pub_date"},
        CheckCase{"DateWithOffset", 200, json(withDate("2026-12-01T08:30:00.250+01:00")), CheckCase::Update,
                  "1.2.11"},
        CheckCase{"MultiPlatform", 200, json(multi("linux-x86_64")), CheckCase::Update, "1.2.11"},
        CheckCase{"MultiPlatformInstallerKind", 200, json(multi("linux-x86_64-tgz")), CheckCase::Update,
                  "1.2.11"},
        CheckCase{"MultiPlatformNotOurs", 200, json(multi("windows-x86_64")), CheckCase::Fails,
                  "the platform `linux-x86_64` was not found"},
        CheckCase{"NotJson", 200, "<html>", CheckCase::Fails, "not a JSON object"},
        CheckCase{"ServerError", 500, "boom", CheckCase::Fails,
                  "Could not fetch a valid release JSON from the remote"},
        CheckCase{"NotFound", 404, "", CheckCase::Fails,
                  "Could not fetch a valid release JSON from the remote"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Check, MultiPlatformFormDownloadsThisPlatformsPackage) {
    TinyHttpServer server;
    // The package url points back to this server, so the manifest request and the download land in
    // one list and their order can be checked.
    server.route(kPath, {200, json(multi("linux-x86_64", server.url("/linux.tar.gz")))});
    server.route("/linux.tar.gz", {200, "package bytes"});
    SelfUpdater updater(settingsFor({server.base() + kTemplate}));
    const auto found = updatetest::run(updater.check());
    ASSERT_TRUE(found.has_value());
    const QString bytes = updatetest::run(updater.download(*found, {}));
    EXPECT_FALSE(bytes.isEmpty());
    // Entry 0 is the manifest and entry 1 the package, which is asked for with a different accept
    // header.
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests().at(1).path, "/linux.tar.gz");
    EXPECT_EQ(server.requests().at(1).headers.value("accept"), "application/octet-stream");
}

TEST(Check, RecordCarriesNotesAndDate) {
    TinyHttpServer server;
    server.route(kPath, {200, json(single("1.2.11"))});
    SelfUpdater updater(settingsFor({server.base() + kTemplate}));
    const auto found = updatetest::run(updater.check());
    ASSERT_TRUE(found.has_value());
    // The manifest's notes arrive as body and its pub_date as date, with the text of the date
    // unchanged.
    EXPECT_EQ(found->body, "Corrections");
    EXPECT_EQ(found->date, "2026-12-01T08:30:00Z");
}

TEST(Check, ServerErrorThenAGoodEndpointFindsTheUpdate) {
    TinyHttpServer failing, good;
    failing.route(kPath, {503, "busy"});
    good.route(kPath, {200, json(single("1.2.11"))});
    SelfUpdater updater(settingsFor({failing.base() + kTemplate, good.base() + kTemplate}));
    const auto found = updatetest::run(updater.check());
    ASSERT_TRUE(found.has_value());
    // A 503 is not retried: the failing endpoint is asked once and the check moves on to the next.
    EXPECT_EQ(failing.requests().size(), 1);
    EXPECT_EQ(good.requests().size(), 1);
}

TEST(Check, BadManifestIsReportedEvenWhenALaterEndpointFails) {
    TinyHttpServer bad, failing;
    // A manifest that arrives but lacks a field is a more useful finding than the 500 after it.
    // Its message must survive and not give way to the general one about fetching a release.
    bad.route(kPath, {200, json(without(single("1.2.11"), "signature"))});
    failing.route(kPath, {500, ""});
    SelfUpdater updater(settingsFor({bad.base() + kTemplate, failing.base() + kTemplate}));
    try {
        updatetest::run(updater.check());
        FAIL() << "the check should fail";
    } catch (const HostError& e) {
        EXPECT_EQ(e.message(), "the `signature` field was not set on the updater response");
    }
}

TEST(Check, NetworkFailureFailsTheCheck) {
    quint16 closedPort = 0;
    {
        // The server only reserves a port: it is destroyed at the end of the block, so nothing
        // listens there when the updater connects.
        TinyHttpServer gone;
        closedPort = QUrl(gone.base()).port();
    }
    SelfUpdater updater(settingsFor({QStringLiteral("http://127.0.0.1:%1").arg(closedPort) + kTemplate}));
    try {
        updatetest::run(updater.check());
        FAIL() << "the check should fail";
    } catch (const HostError& e) {
        EXPECT_FALSE(e.message().isEmpty());
        // The general text belongs to answers with a bad status, such as 404 or 500. When no
        // answer comes at all, the check has to report the network's own error.
        EXPECT_NE(e.message(), "Could not fetch a valid release JSON from the remote");
    }
}

TEST(Endpoint, VariablesAreReplacedPlainAndPercentEncoded) {
    const update::Platform p{"darwin", "aarch64"};
    // The placeholders are also recognised with their braces percent-encoded, in upper or lower
    // case. Inserted values are encoded in turn: in 1.2.10+build 7 the plus becomes %2B and the
    // space %20.
    struct Row {
        QString templ, version, expected;
    } rows[] = {
        {"https://s/api/v1/desktop/updater/{{target}}/{{arch}}/{{current_version}}", "1.2.10",
         "https://s/api/v1/desktop/updater/darwin/aarch64/1.2.10"},
        {"https://s/u/%7B%7Btarget%7D%7D/%7b%7barch%7d%7d/%7B%7Bcurrent_version%7D%7D", "1.2.10",
         "https://s/u/darwin/aarch64/1.2.10"},
        {"https://s/u/{{current_version}}?t={{target}}", "1.2.10+build 7",
         "https://s/u/1.2.10%2Bbuild%207?t=darwin"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(update::buildEndpoint(r.templ, p, r.version), r.expected) << r.templ.toStdString();
}

TEST(SemVer, OrdersByPrecedence) {
    const char* ascending[] = {"0.9.9",        "1.0.0-alpha",   "1.0.0-alpha.1", "1.0.0-alpha.beta",
                               "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",    "1.0.0",
                               "1.2.9",        "1.2.10",        "1.2.11",        "1.10.0",
                               "2.0.0"};
    // Comparing neighbours is enough to check the order, and doing it both ways catches a
    // compare() whose sign depends on the side. Among the pairs, alpha.1 comes before alpha.beta
    // because numeric parts rank below words, and beta.2 before beta.11 because numbers compare by
    // value.
    for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
        const auto a = update::SemVer::parse(ascending[i]);
        const auto b = update::SemVer::parse(ascending[i + 1]);
        ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
        EXPECT_LT(a->compare(*b), 0) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(b->compare(*a), 0) << ascending[i + 1] << " > " << ascending[i];
    }
    // A leading v and the build part after the plus have no effect on precedence.
    EXPECT_EQ(update::SemVer::parse("v1.2.10")->compare(*update::SemVer::parse("1.2.10+linux")), 0);
    // Among these are a missing third number, a part that is no number, leading zeros in the core
    // and in the pre-release, and a prefix longer than the single v.
    for (const char* bad : {"1.2", "1.2.x", "01.2.3", "1.2.3-01", "", "version 1.2.3"})
        EXPECT_FALSE(update::SemVer::parse(bad).has_value()) << bad;
}

} // namespace
