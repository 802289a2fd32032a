/*
 * Checks address parsing, JSON text conversion and the HTTP client built on a parsed address. A
 * client test makes a ClientRig, scripts the server's replies, runs a request to its end with
 * awaitTask, then looks at the recorded requests or the exception thrown. Failures come in three
 * kinds that must stay distinct: ApiError for a refusing status, NetworkError for transport,
 * InvalidResponseError for a success whose body cannot be read.
 */
#include "ui/sync/ApiClient.h"

#include "tests/sync/ScriptedServer.h"
#include "tests/sync/SyncFixture.h"
#include "ui/runtime/JsonText.h"
#include "ui/sync/ServerAddress.h"

#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace brevaro;
using namespace brevaro::sync;
using sync::testing::ScriptedServer;

namespace {

// The client receives pointers to storage and appInfo, so api is declared last and thus destroyed
// first. It is built after listen() because its address comes from the server's url().
struct ClientRig {
    ScriptedServer server;
    runtime::MemoryKeyValueStore storage;
    sync::testing::TestAppInfo appInfo;
    std::unique_ptr<ApiClient> api;
    ClientRig() {
        // ASSERT macros cannot be used in a constructor, so a failed listen is reported here but
        // does not stop the test.
        EXPECT_TRUE(server.listen());
        api = std::make_unique<ApiClient>(&storage, &appInfo, *makeServerAddress(server.url()));
    }
};

} // namespace

TEST(ServerAddressTest, AcceptsHttpsAndLoopbackOnly) {
    struct Case {
        const char* server;
        bool accepted;
        const char* apiBase;
        const char* root;
    } cases[] = {
        {"https://api.brevaro.example", true, "https://api.brevaro.example/api/v1",
         "https://api.brevaro.example"},
        {"https://api.brevaro.example///", true, "https://api.brevaro.example/api/v1",
         "https://api.brevaro.example"},
        {"https://api.brevaro.example/api/v1/", true, "https://api.brevaro.example/api/v1",
         "https://api.brevaro.example"},
        {"http://127.0.0.1:8787", true, "http://127.0.0.1:8787/api/v1", "http://127.0.0.1:8787"},
        {"http://localhost:9000", true, "http://localhost:9000/api/v1", "http://localhost:9000"},
        {"http://[::1]:9000", true, "http://[::1]:9000/api/v1", "http://[::1]:9000"},
        {"http://api.brevaro.example", false, "", ""},
        {"http://192.168.1.10:8787", false, "", ""},
        {"ftp://127.0.0.1", false, "", ""},
        {"not a url", false, "", ""},
    };
    for (const Case& c : cases) {
        const auto made = makeServerAddress(QString::fromUtf8(c.server));
        // A mismatch ends the whole test, leaving the later rows unchecked. For refused rows the
        // empty apiBase and root are not compared.
        ASSERT_EQ(made.has_value(), c.accepted) << c.server;
        if (made) {
            EXPECT_EQ(made->apiBase.toStdString(), c.apiBase) << c.server;
            EXPECT_EQ(made->root.toStdString(), c.root) << c.server;
        }
    }
}

TEST(ServerAddressTest, EnvironmentOverridesTheBuildDefault) {
    // Read once per process: this is the first and only reader in these tests.
    qputenv("BREVARO_SERVER_URL", "http://127.0.0.1:9999/");
    EXPECT_EQ(defaultServerAddress().apiBase, QStringLiteral("http://127.0.0.1:9999/api/v1"));
    EXPECT_EQ(defaultServerAddress().root, QStringLiteral("http://127.0.0.1:9999"));
    // The second value must have no effect: port 9999 is still expected below, not port 1.
    qputenv("BREVARO_SERVER_URL", "http://127.0.0.1:1/");
    EXPECT_EQ(defaultServerAddress().apiBase, QStringLiteral("http://127.0.0.1:9999/api/v1"));
    qunsetenv("BREVARO_SERVER_URL");
}

TEST(JsonTextTest, IdentifiersKeepTheirExactIntegerForm) {
    using runtime::idText;
    using runtime::parseJsonText;
    using runtime::toJsonText;
    // The integer, the whole double and the string must all give the same text, so that one row
    // has one identifier whatever form it arrives in.
    EXPECT_EQ(idText(QJsonValue(812)).value(), QStringLiteral("812"));
    EXPECT_EQ(idText(QJsonValue(812.0)).value(), QStringLiteral("812"));
    EXPECT_EQ(idText(QJsonValue(QStringLiteral("812"))).value(), QStringLiteral("812"));
    // As parsed from the server's text: every 64-bit integer stays itself;
    // a fraction or a number past 64 bits names no row.
    const QJsonArray parsed =
        QJsonDocument::fromJson("[9007199254740992, 9007199254740993, 9223372036854775807, "
                                "9223372036854775808, 18446744073709551616, 12.5, -7]")
            .array();
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: it would come back ending in 992,
    // the identifier of another row. 9223372036854775807 is the largest signed 64-bit integer, so
    // the next number up is already refused.
    const std::optional<QString> expected[] = {QStringLiteral("9007199254740992"),
                                               QStringLiteral("9007199254740993"),
                                               QStringLiteral("9223372036854775807"),
                                               std::nullopt,
                                               std::nullopt,
                                               std::nullopt,
                                               QStringLiteral("-7")};
    for (int i = 0; i < parsed.size(); ++i)
        EXPECT_EQ(idText(parsed[i]), expected[i]) << i;
    // A double past 2^53 stands for several ids: refused as well.
    EXPECT_FALSE(idText(QJsonValue(9007199254740994.0 * 4)).has_value());
    EXPECT_FALSE(idText(QJsonValue(true)).has_value());
    EXPECT_FALSE(idText(QJsonValue(QJsonObject{})).has_value());
    EXPECT_EQ(toJsonText(QJsonValue(QStringLiteral("a\"b"))), QByteArray(R"("a\"b")"));
    // QJsonDocument takes only an array or an object at the top level, so a bare scalar such as 42
    // needs handling of its own. Text that is not JSON, or empty text, gives no value rather than
    // a JSON null.
    EXPECT_EQ(parseJsonText("42").value().toInt(), 42);
    EXPECT_FALSE(parseJsonText("<html>").has_value());
    EXPECT_FALSE(parseJsonText("").has_value());
}

TEST(JsonTextTest, HandWrittenValuesParseBackUnchanged) {
    using runtime::appendJsonValue;
    using runtime::parseJsonText;
    // Chosen for what escaping can damage: quotes and backslashes, control characters, a character
    // outside the 16-bit range, JSON text carried inside a string, and an integer that a double
    // would round.
    const QJsonValue values[] = {QStringLiteral("guillemet \" barre \\ fin"),
                                 QStringLiteral("ligne\nretour\r\ttab\x01\x1f"),
                                 QStringLiteral("élève 😀 — ok"),
                                 QStringLiteral(R"({"score":12,"note":"a\"b"})"),
                                 QJsonValue(812),
                                 QJsonValue(qint64(9007199254740993)),
                                 QJsonValue(-3.25),
                                 QJsonValue(QJsonValue::Null),
                                 QJsonValue(true),
                                 QJsonValue(QString())};
    for (const QJsonValue& v : values) {
        // The function appends, so each value starts from an empty buffer.
        QByteArray text;
        appendJsonValue(text, v);
        const auto back = parseJsonText(text);
        // Has to be an ASSERT, since the next line dereferences the result.
        ASSERT_TRUE(back.has_value()) << text.constData();
        EXPECT_EQ(*back, v) << text.constData();
    }
}

TEST(ApiClientTest, SendsTheStandardHeadersAndKeepsOneDeviceId) {
    ClientRig rig;
    sync::testing::awaitTask(rig.api->get(QStringLiteral("/ping")));
    sync::testing::awaitTask(rig.api->get(QStringLiteral("ping")));
    // Written after the client was built and has already sent two requests: the token must be
    // looked up again for later requests, not kept from construction.
    rig.storage.write(QStringLiteral("oska_auth_token"), QStringLiteral("tok-1"));
    sync::testing::awaitTask(rig.api->post(QStringLiteral("/items"), QJsonObject{{QStringLiteral("a"), 1}}));
    sync::testing::awaitTask(rig.api->patch(QStringLiteral("/items/1"), QJsonArray{1, 2}));

    const auto& reqs = rig.server.requests();
    // Stops the test here if a request is missing, because the checks below index the list.
    ASSERT_EQ(reqs.size(), 4);
    const QByteArray device = reqs[0].header("x-device-id");
    EXPECT_EQ(device.size(), 36);
    // The identifier sent must be the one in storage, not a value held only in memory.
    EXPECT_EQ(rig.storage.read(QStringLiteral("oska_device_id")).value().toUtf8(), device);
    for (const auto& r : reqs) {
        EXPECT_EQ(r.header("accept"), "application/json");
        EXPECT_EQ(r.header("x-device-id"), device);
        EXPECT_EQ(r.header("user-agent"), "BrevaroDesktopTest/1.2.10");
    }
    // The path with and without its leading slash reaches the same address.
    EXPECT_EQ(reqs[0].path, "/api/v1/ping");
    EXPECT_EQ(reqs[1].path, "/api/v1/ping");
    // No token, no Authorization; GET carries no Content-Type.
    EXPECT_FALSE(reqs[0].hasHeader("authorization"));
    EXPECT_FALSE(reqs[0].hasHeader("content-type"));
    EXPECT_EQ(reqs[2].method, "POST");
    EXPECT_EQ(reqs[2].header("authorization"), "Bearer tok-1");
    EXPECT_EQ(reqs[2].header("content-type"), "application/json");
    // Compared byte for byte, so the JSON must be compact, with no spaces or line breaks.
    EXPECT_EQ(reqs[2].body, R"({"a":1})");
    EXPECT_EQ(reqs[3].method, "PATCH");
    EXPECT_EQ(reqs[3].body, "[1,2]");
}

// The rig's storage holds no token here, so nothing competes with the caller's own Authorization
// header. The case where both exist is not covered.
TEST(ApiClientTest, CallerAuthorizationStaysWithoutTokenAndFormKeepsMultipartType) {
    ClientRig rig;
    RequestOptions options;
    options.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Basic abc")));
    sync::testing::awaitTask(rig.api->get(QStringLiteral("/a"), options));

    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"photo\""));
    part.setBody("xyz");
    form->append(part);
    sync::testing::awaitTask(rig.api->postForm(QStringLiteral("/upload"), form));

    const auto& reqs = rig.server.requests();
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_EQ(reqs[0].header("authorization"), "Basic abc");
    // The boundary is generated, so only the start of the header can be compared. Without it the
    // receiver could not split the parts, which is why the JSON type used for other bodies must
    // not be set on a form.
    EXPECT_TRUE(reqs[1].header("content-type").startsWith("multipart/form-data; boundary="));
    EXPECT_TRUE(reqs[1].body.contains("xyz"));
}

// The text comes from "message", then from "error" when "message" is missing or empty, and last
// from the status. The 422 row has both and gives "Champ requis"; the 502 row is not JSON and
// gives "HTTP Error 502".
TEST(ApiClientTest, RefusalsBecomeApiErrorWithTheMessageRule) {
    struct Case {
        int status;
        QByteArray body;
        const char* message;
    } cases[] = {
        {422, R"({"message":"Champ requis","error":"validation"})", "Champ requis"},
        {400, R"({"error":"Requête invalide"})", "Requête invalide"},
        {400, R"({"message":"","error":"Vide"})", "Vide"},
        {502, "<html>Bad gateway</html>", "HTTP Error 502"},
        {500, R"({"other":1})", "HTTP Error 500"},
        {401, "", "HTTP Error 401"},
    };
    ClientRig rig;
    for (const Case& c : cases) {
        // Capturing c by reference works because the request ends within this pass, and the next
        // pass installs a new handler.
        rig.server.setHandler(
            [&](const ScriptedServer::Request&) { return ScriptedServer::Reply::json(c.status, c.body); });
        // A normal return is recorded as a failure and the loop goes on; an exception of another
        // type escapes and ends the test as failed.
        try {
            sync::testing::awaitTask(rig.api->get(QStringLiteral("/x")));
            ADD_FAILURE() << "no error for status " << c.status;
        } catch (const ApiError& e) {
            EXPECT_EQ(e.status(), c.status);
            EXPECT_EQ(e.message().toStdString(), c.message);
        }
    }
    EXPECT_EQ(ApiError::name(), QStringLiteral("ApiError"));
}

TEST(ApiClientTest, TransportFailuresAreNotApiErrors) {
    ClientRig rig;
    // Keeps the silent-server case below short.
    rig.api->setInactivityTimeout(std::chrono::milliseconds(300));

    rig.server.setHandler([](const ScriptedServer::Request&) { return ScriptedServer::Reply::drop(); });
    EXPECT_THROW(sync::testing::awaitTask(rig.api->get(QStringLiteral("/x"))), NetworkError);

    // An answer that never comes fails after the inactivity limit.
    rig.server.setHandler([](const ScriptedServer::Request&) { return ScriptedServer::Reply::hang(); });
    try {
        sync::testing::awaitTask(rig.api->get(QStringLiteral("/x")));
        ADD_FAILURE() << "a silent server must fail";
    } catch (const ApiError&) {
        ADD_FAILURE() << "a timeout is not an ApiError";
    } catch (const NetworkError& e) {
        // The wording tells a timeout from other NetworkErrors, such as the dropped connection
        // above, so changing that message means changing this check.
        EXPECT_TRUE(e.message().contains(QStringLiteral("n'a pas répondu"))) << e.message().toStdString();
    }

    // The status is a success and the transfer completes, so the unreadable body needs an error
    // type of its own.
    rig.server.setHandler(
        [](const ScriptedServer::Request&) { return ScriptedServer::Reply::json(200, "not json"); });
    EXPECT_THROW(sync::testing::awaitTask(rig.api->get(QStringLiteral("/x"))), InvalidResponseError);

    // Refused connection: a port nobody listens on.
    QTcpServer probe;
    // Listening on port 0 and then closing yields a port number that was free a moment ago, with
    // no fixed number to clash with another program.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    ApiClient closed(&rig.storage, &rig.appInfo,
                     *makeServerAddress(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)));
    EXPECT_THROW(sync::testing::awaitTask(closed.get(QStringLiteral("/x"))), NetworkError);
}

TEST(ApiClientTest, DeadlinesAndRedirectsKeepToTheServer) {
    using Reply = ScriptedServer::Reply;
    ClientRig rig;
    // A steady trickle never trips the inactivity limit: the deadline ends it,
    // and a large transfer has the longer one.
    rig.api->setDeadlines(std::chrono::milliseconds(300), std::chrono::milliseconds(20000));
    // The same slow reply serves both requests: get() is cut off at 300 ms, while the fetch below
    // completes because longTransfer selects the 20-second deadline.
    rig.server.setHandler([](const ScriptedServer::Request&) { return Reply::drip(R"({"ok":true})", 80); });
    EXPECT_THROW(sync::testing::awaitTask(rig.api->get(QStringLiteral("/x"))), NetworkError);
    RequestOptions large;
    large.longTransfer = true;
    EXPECT_EQ(sync::testing::awaitTask(rig.api->fetch(QStringLiteral("/x"), large)).toObject().value("ok"),
              QJsonValue(true));

    // A redirect within the server is followed; one elsewhere is a failure,
    // and the other address is never asked.
    ScriptedServer elsewhere;
    ASSERT_TRUE(elsewhere.listen());
    const QByteArray away = elsewhere.url().toUtf8() + "/portail";
    // Asking for /old leads to /new and its "moved" answer. Any other path, such as /x below, is
    // sent to the second server.
    rig.server.setHandler([away](const ScriptedServer::Request& r) {
        if (r.path == "/api/v1/old")
            return Reply::redirect("/api/v1/new");
        if (r.path == "/api/v1/new")
            return Reply::json(200, R"({"moved":true})");
        return Reply::redirect(away);
    });
    EXPECT_EQ(sync::testing::awaitTask(rig.api->get(QStringLiteral("/old"))).toObject().value("moved"),
              QJsonValue(true));
    try {
        sync::testing::awaitTask(rig.api->get(QStringLiteral("/x")));
        ADD_FAILURE() << "a redirect away from the server must fail";
    } catch (const NetworkError& e) {
        // The 300 ms deadline still applies and also throws NetworkError, so the message is what
        // shows that the redirect caused this failure.
        EXPECT_TRUE(e.message().contains(QStringLiteral("portail Wi-Fi"))) << e.message().toStdString();
    }
    // The exception alone would not prove this: a client could follow the redirect first and fail
    // afterwards.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}
