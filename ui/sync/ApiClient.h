#pragma once

#include "ui/sync/ServerAddress.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <chrono>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
class QHttpMultiPart;

namespace brevaro::host {
class AppInfo;
}
namespace brevaro::runtime {
class KeyValueStore;
}

namespace brevaro::sync {

// Base of the client's failures; what() and message() give the same text.
class RequestFailure : public std::exception {
public:
    explicit RequestFailure(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8()) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The server answered with a status outside 200..299.
class ApiError : public RequestFailure {
public:
    ApiError(int status, QString message)
        : RequestFailure(std::move(message))
        , m_status(status) {}
    static QString name() { return QStringLiteral("ApiError"); }
    int status() const noexcept { return m_status; }

private:
    int m_status;
};

// No usable answer: offline, refused, reset, name resolution, nothing
// received for the client's inactivity limit, an answer not finished by its
// deadline, or a redirection away from the server (a Wi-Fi login portal).
class NetworkError : public RequestFailure {
public:
    using RequestFailure::RequestFailure;
};

// A success answer whose body is empty or not JSON.
class InvalidResponseError : public RequestFailure {
public:
    using RequestFailure::RequestFailure;
};

struct RequestOptions {
    QByteArray method = "GET";
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
    // A text body gets Content-Type application/json.
    bool textBody = false;
    // A transfer that may be large (the pull of a whole school) gets the
    // long deadline instead of the standard one.
    bool longTransfer = false;
    // Sends the session token and nothing else of the client (no device
    // identifier, no JSON Accept): for binary files such as a photo.
    bool bearerOnly = false;
};

// The one client of the server's REST interface: prefixes the API base,
// attaches the device identifier and, when signed in, the session token;
// turns refusals into ApiError. No retry and no cache.
class ApiClient : public QObject {
    Q_OBJECT
public:
    static inline const QString deviceIdKey = QStringLiteral("oska_device_id");
    static inline const QString tokenKey = QStringLiteral("oska_auth_token");
    static constexpr std::chrono::milliseconds defaultInactivityTimeout{30000};
    static constexpr std::chrono::milliseconds defaultDeadline{std::chrono::seconds(90)};
    static constexpr std::chrono::milliseconds defaultLongDeadline{std::chrono::minutes(5)};

    ApiClient(runtime::KeyValueStore* storage, const host::AppInfo* appInfo,
              ServerAddress address = defaultServerAddress(), QObject* parent = nullptr);
    ~ApiClient() override;

    const QString& baseUrl() const { return m_address.apiBase; }
    const QString& rootUrl() const { return m_address.root; }
    QString urlFor(const QString& path) const;

    // The device identifier, created on first use.
    QString deviceId();

    // A request that receives nothing for this long fails as a NetworkError;
    // otherwise one lost answer would hold the single synchronisation run forever.
    void setInactivityTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds inactivityTimeout() const { return m_timeout; }
    // Every request must be whole by its deadline, however steadily it
    // trickles in: a server that drips its answer would otherwise hold the
    // single synchronisation run for as long as it likes.
    void setDeadlines(std::chrono::milliseconds standard, std::chrono::milliseconds longTransfer) {
        m_deadline = standard;
        m_longDeadline = longTransfer;
    }

    QCoro::Task<QJsonValue> fetch(QString path, RequestOptions options = {});
    QCoro::Task<QJsonValue> get(QString path, RequestOptions options = {});
    QCoro::Task<QJsonValue> post(QString path, QJsonValue body, RequestOptions options = {});
    QCoro::Task<QJsonValue> patch(QString path, QJsonValue body, RequestOptions options = {});
    // Multipart form; the client takes ownership of the parts and sets no
    // Content-Type of its own beyond the multipart one Qt writes.
    QCoro::Task<QJsonValue> postForm(QString path, QHttpMultiPart* form, RequestOptions options = {});

    // As fetch, but returns the success body unparsed, so that large answers
    // can be parsed away from the GUI thread.
    QCoro::Task<QByteArray> fetchRaw(QString path, RequestOptions options = {});

    QNetworkAccessManager* network() const { return m_nam; }

private:
    QCoro::Task<QByteArray> send(QString path, RequestOptions options, QHttpMultiPart* form);

    runtime::KeyValueStore* m_storage;
    const host::AppInfo* m_appInfo;
    ServerAddress m_address;
    QNetworkAccessManager* m_nam;
    std::chrono::milliseconds m_timeout = defaultInactivityTimeout;
    std::chrono::milliseconds m_deadline = defaultDeadline;
    std::chrono::milliseconds m_longDeadline = defaultLongDeadline;
};

// The message rule for a refusal: the body's "message", else its "error",
// else "HTTP Error <status>".
QString apiErrorMessage(int status, const QByteArray& body);

} // namespace brevaro::sync
