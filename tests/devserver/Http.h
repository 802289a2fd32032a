/*
 * Sends requests to paths under one root URL and copies each reply into an HttpResult that
 * outlives it. get, post and postRaw go through start and then wait; a test that wants several
 * requests pending calls start for each and waits afterwards. An HTTP error status is not a
 * failure here: status and body go back for the test to judge.
 */
#pragma once

// A small synchronous HTTP client for the contract tests: it runs the event
// loop until the reply has finished, so the in-process server on the same
// thread can answer.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace devserver::test {

struct HttpResult {
    int status = 0;
    // Qt also sets this for 4xx and 5xx answers, so a 422 has both a status and an error.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QByteArray contentType;
    qint64 elapsedMs = 0;

    // Parses the body on each call. A body that is not JSON, or whose top level is an array, gives
    // an empty object, and message() is then empty.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    QString message() const { return json().value("message").toString(); }
};

// An empty field means its header is not sent at all.
struct Headers {
    QString token;
    QString deviceId;
};

class Http {
public:
    explicit Http(QUrl root)
        : m_root(std::move(root)) {}

    HttpResult get(const QString& path, const Headers& h = {}) { return send("GET", path, h, {}); }
    HttpResult post(const QString& path, const QJsonValue& body, const Headers& h = {}) {
        // Whatever is not an array goes through toObject(), so a bare string or number would be
        // sent as {}.
        const QByteArray bytes = body.isArray()
                                     ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                     : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
        return send("POST", path, h, bytes);
    }
    // The bytes go out unchanged, which allows bodies that are not valid JSON.
    HttpResult postRaw(const QString& path, const QByteArray& body, const Headers& h = {},
                       const QByteArray& contentType = "application/json") {
        return wait(start("POST", path, h, body, contentType));
    }

    // Starts a request without waiting; finish it with wait().
    QNetworkReply* start(const QByteArray& method, const QString& path, const Headers& h,
                         const QByteArray& body, const QByteArray& contentType = "application/json") {
        QNetworkRequest req(url(path));
        req.setRawHeader("Accept", "application/json");
        if (!h.deviceId.isEmpty())
            req.setRawHeader("X-Device-ID", h.deviceId.toUtf8());
        if (!h.token.isEmpty())
            req.setRawHeader("Authorization", "Bearer " + h.token.toUtf8());
        if (method != "GET")
            req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        return m_nam.sendCustomRequest(req, method, body);
    }

    // The clock starts here and not in start(), so elapsedMs covers only the time spent waiting.
    static HttpResult wait(QNetworkReply* reply, int timeoutMs = 20000) {
        QElapsedTimer clock;
        clock.start();
        // A reply may have finished while another was being awaited. Its finished signal will not
        // come again, so entering the loop would last until the timeout.
        if (!reply->isFinished()) {
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        HttpResult r;
        r.elapsedMs = clock.elapsed();
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A reply still running at the timeout reports no error yet, so the timeout is filled in
        // by hand.
        r.error = reply->isFinished() ? reply->error() : QNetworkReply::TimeoutError;
        r.body = reply->readAll();
        r.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        // The reply is given up here: it must not be read or awaited again.
        reply->deleteLater();
        return r;
    }

    QUrl url(const QString& path) const {
        QUrl u = m_root;
        // setPath would encode a question mark as part of the path, so the query is split off
        // first: "/a?b=1" gives path "/a" and query "b=1".
        const int q = path.indexOf(QLatin1Char('?'));
        u.setPath(q < 0 ? path : path.left(q));
        if (q >= 0)
            u.setQuery(path.mid(q + 1));
        return u;
    }

private:
    HttpResult send(const QByteArray& method, const QString& path, const Headers& h, const QByteArray& body) {
        return wait(start(method, path, h, body));
    }

    QUrl m_root;
    QNetworkAccessManager m_nam;
};

} // namespace devserver::test
