// The test controls: injected failures, dropped connections, delays, the
// request log, and their absence without the flag.

#include "devserver/DevServerThread.h"
#include "tests/devserver/Fixture.h"

#include <QTcpSocket>

using namespace devserver;
using namespace devserver::test;

namespace {
// Exercises the server's fault injection from the outside: a test installs a fault on a path
// through a control endpoint, calls that path and checks the answer, then checks that normal
// service returns. Faults with a count wear off by themselves, the others last until a reset. The
// remaining tests cover what the request log reveals, a server started without the controls, and a
// server running on its own thread.
const QString kPull = QStringLiteral("/api/v1/desktop/sync/pull");
const QString kPush = QStringLiteral("/api/v1/desktop/sync/push");
} // namespace

class ControlTest : public ServerTest {
protected:
    // Starts the server with options of its own instead of calling the base set-up, and stops the
    // test at once if the login gave no token.
    void SetUp() override {
        startServer(testOptions(m_dir.path(), 10));
        m_h = {login("directeur@demo.brevaro.test", "device-T"), "device-T"};
        ASSERT_FALSE(m_h.token.isEmpty());
    }
    Headers m_h;
};

TEST_F(ControlTest, FailAnswersTheNextRequestsWithTheGivenStatusAndMessage) {
    ASSERT_EQ(m_http
                  ->post("/__control/fail", QJsonObject{{"path", kPush},
                                                        {"count", 2},
                                                        {"status", 503},
                                                        {"message", "Maintenance en cours"}})
                  .status,
              200);
    // The fault was installed with a count of 2, so exactly these two pushes fail and the third
    // one goes through.
    for (int i = 0; i < 2; ++i) {
        const HttpResult r = m_http->post(kPush, QJsonArray{}, m_h);
        EXPECT_EQ(r.status, 503);
        EXPECT_EQ(r.message(), QStringLiteral("Maintenance en cours"));
    }
    EXPECT_EQ(m_http->post(kPush, QJsonArray{}, m_h).status, 200);
    // Other paths were never affected.
    EXPECT_EQ(m_http->get(kPull, m_h).status, 200);
}

TEST_F(ControlTest, FailWithoutCountLastsUntilReset) {
    m_http->post("/__control/fail", QJsonObject{{"path", kPull}, {"status", 500}});
    // Three failures in a row show that a fault without a count is not used up by being served.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_http->get(kPull, m_h).status, 500);
    ASSERT_EQ(m_http->post("/__control/reset", QJsonObject{}).status, 200);
    EXPECT_EQ(m_http->get(kPull, m_h).status, 200);
}

TEST_F(ControlTest, DropClosesTheConnectionWithoutAnAnswer) {
    // Without a count: the client's own retry on a fresh connection is dropped too.
    m_http->post("/__control/fail", QJsonObject{{"path", kPush}, {"drop", true}});
    const HttpResult dropped = m_http->post(kPush, QJsonArray{}, m_h);
    // Status 0 means that no HTTP answer arrived. The error must also differ from a timeout, which
    // tells a closed connection from one left hanging.
    EXPECT_EQ(dropped.status, 0);
    EXPECT_NE(dropped.error, QNetworkReply::NoError);
    EXPECT_NE(dropped.error, QNetworkReply::TimeoutError);
    EXPECT_EQ(m_http->get(kPull, m_h).status, 200);
    m_http->post("/__control/reset", QJsonObject{});
    EXPECT_EQ(m_http->post(kPush, QJsonArray{}, m_h).status, 200);
}

TEST_F(ControlTest, DelayHoldsTheAnswerBack) {
    m_http->post("/__control/fail", QJsonObject{{"path", kPull}, {"delay_ms", 400}, {"count", 1}});
    const HttpResult slow = m_http->get(kPull, m_h);
    EXPECT_EQ(slow.status, 200);
    // The delay holds back the normal answer without replacing it: the status is still 200 and the
    // data is there.
    EXPECT_GE(slow.elapsedMs, 400);
    EXPECT_TRUE(slow.json().value("data").toObject().contains("students"));
}

TEST_F(ControlTest, RequestLogShowsHeadersWithoutTheToken) {
    // Empties the log of what the set-up sent, such as the login. The single entry expected below
    // also shows that the control calls themselves are not logged.
    m_http->post("/__control/reset", QJsonObject{{"requests", true}});
    m_http->get(kPull, m_h);
    const QJsonArray log = m_http->get("/__control/requests").json().value("data").toArray();
    ASSERT_EQ(log.size(), 1);
    const QJsonObject r = log.at(0).toObject();
    EXPECT_EQ(r.value("method").toString(), QStringLiteral("GET"));
    EXPECT_EQ(r.value("path").toString(), kPull);
    const QJsonObject headers = r.value("headers").toObject();
    EXPECT_EQ(headers.value("x-device-id").toString(), QStringLiteral("device-T"));
    EXPECT_EQ(headers.value("accept").toString(), QStringLiteral("application/json"));
    EXPECT_EQ(headers.value("authorization").toString(), QStringLiteral("Bearer ***"));
    // The hash lets a test recognise which token was sent although the log masks the token itself.
    EXPECT_EQ(headers.value("authorization_sha256").toString(),
              QString::fromLatin1(
                  QCryptographicHash::hash(m_h.token.toUtf8(), QCryptographicHash::Sha256).toHex()));
    // Searches the whole log as text, so the token would be found in any field, not just in the
    // header.
    EXPECT_FALSE(QJsonDocument(log).toJson().contains(m_h.token.toUtf8()));
}

TEST_F(ControlTest, ControlsDoNotExistWithoutTheFlag) {
    ServerOptions o = testOptions(m_dir.path(), 10);
    // The set-up's server had the controls on, so a second one is started with the flag off, and a
    // new login is made on it below.
    o.testControls = false;
    startServer(o);
    for (const char* path : {"/__control/revoke", "/__control/fail", "/__control/reset"})
        EXPECT_EQ(m_http->post(path, QJsonObject{{"device_id", "x"}, {"path", kPull}}).status, 404) << path;
    for (const char* path : {"/__control/mutations", "/__control/requests"})
        EXPECT_EQ(m_http->get(path).status, 404) << path;
    // No fault was installed by the refused calls.
    const QString token = login("directeur@demo.brevaro.test", "device-T");
    EXPECT_EQ(m_http->get(kPull, {token, "device-T"}).status, 200);
}

TEST(DevServerThreadTest, AnswersWhileTheCallingThreadBlocks) {
    QTemporaryDir dir;
    // The server gets a thread of its own because the blocking waits below never run this thread's
    // event loop.
    DevServerThread server(testOptions(dir.path(), 5));
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    ASSERT_NE(server.port(), 0);

    // A blocking socket on this thread: only a server on another thread can answer it.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    const QByteArray body =
        QJsonDocument(QJsonObject{{"login", "directeur@demo.brevaro.test"}, {"password", kPassword}})
            .toJson(QJsonDocument::Compact);
    socket.write("POST /api/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                 "Connection: close\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray answer;
    // The request asks for the connection to be closed after the answer, so the loop normally ends
    // when the server disconnects, or else after five seconds without data.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    // Takes the bytes that arrived together with the disconnection, after the loop condition had
    // already turned false.
    answer += socket.readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.left(200).toStdString();
    EXPECT_TRUE(answer.contains("\"token\""));
}
