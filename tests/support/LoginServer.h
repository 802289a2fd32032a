/*
 * Answers two POST routes through one shared handler, which records a request before it replies
 * from public fields. A test sets those fields, points the code under test at url(), then reads
 * the record with count() and last(). Replies go out only while the event loop of the thread that
 * built the server runs. The application-information double returns fixed values.
 */
#pragma once

// For the sign-in tests: a small HTTP double of the server on 127.0.0.1:0
// whose answers each test sets, and an application-information double.

#include "host/api/AppInfo.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTcpServer>
#include <memory>

namespace brevaro::support {

struct SeenRequest {
    QString path;
    QByteArray authorization;
    QByteArray contentType;
    QByteArray accept;
    QJsonObject body;
};

class LoginServer {
public:
    LoginServer() {
        auto handler = [this](const QString& path, const QHttpServerRequest& request) {
            SeenRequest seen;
            seen.path = path;
            seen.authorization = request.value("Authorization");
            seen.contentType = request.value("Content-Type");
            seen.accept = request.value("Accept");
            // A body that is missing, malformed or not a JSON object is recorded as an empty
            // object.
            seen.body = QJsonDocument::fromJson(request.body()).object();
            // Recorded before the answer is chosen, so requests that get an error status count
            // too.
            requests.append(seen);
            // One flag drives both status and body: false gives a 500 with "success" false.
            if (path.endsWith(QLatin1String("/mark-client")))
                return QHttpServerResponse(QJsonObject{{"success", markSucceeds}},
                                           markSucceeds
                                               ? QHttpServerResponse::StatusCode::Ok
                                               : QHttpServerResponse::StatusCode::InternalServerError);
            // A non-empty raw body wins over loginAnswer and goes out as HTML; loginStatus applies
            // to both.
            if (!rawLoginBody.isEmpty())
                return QHttpServerResponse("text/html", rawLoginBody, loginStatus);
            return QHttpServerResponse(loginAnswer, loginStatus);
        };
        server.route("/api/v1/auth/login", QHttpServerRequest::Method::Post,
                     [handler](const QHttpServerRequest& r) { return handler("/api/v1/auth/login", r); });
        server.route(
            "/api/v1/desktop/mark-client", QHttpServerRequest::Method::Post,
            [handler](const QHttpServerRequest& r) { return handler("/api/v1/desktop/mark-client", r); });
        // Port 0 lets the system pick a free port, which url() then needs.
        port = server.listen(QHostAddress::LocalHost, 0);
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

    int count(const QString& suffix) const {
        int n = 0;
        for (const auto& r : requests)
            n += r.path.endsWith(suffix) ? 1 : 0;
        return n;
    }
    // Searches from the newest request back. The pointer refers into requests, so read it before
    // another request is appended.
    const SeenRequest* last(const QString& suffix) const {
        for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
            if (it->path.endsWith(suffix))
                return &*it;
        }
        return nullptr;
    }

    // The entries of extra land inside data, beside the token; a "token" key in extra replaces the
    // first argument.
    static QJsonObject success(const QString& token, const QJsonObject& extra = {}) {
        QJsonObject data{{"token", token}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            data.insert(it.key(), it.value());
        return QJsonObject{{"success", true}, {"data", data}};
    }

    QHttpServer server;
    quint16 port = 0;
    QJsonObject loginAnswer = success("tok-1");
    QByteArray rawLoginBody;
    QHttpServerResponse::StatusCode loginStatus = QHttpServerResponse::StatusCode::Ok;
    bool markSucceeds = true;
    QList<SeenRequest> requests;
};

class FakeAppInfo final : public host::AppInfo {
public:
    QString version() const override { return QStringLiteral("1.2.10"); }
    QString name() const override { return QStringLiteral("Brevaro Desktop"); }
    QString identifier() const override { return QStringLiteral("com.brevaro.desktop"); }
    QString frameworkVersion() const override { return QStringLiteral("6.4"); }
    QString bundleType() const override { return QString(); }
    QString userAgent() const override { return QStringLiteral("BrevaroDesktop/1.2.10"); }
};

} // namespace brevaro::support
