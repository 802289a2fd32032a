/*
 * Sends HTTP requests to one configured server as coroutines and turns each outcome into a body or
 * an exception. The verb helpers only set the method and body; all of them end in send(), which
 * adds the headers, limits time and redirects, and checks the status. JSON parsing sits on top of
 * it, and fetchRaw() skips that step. A transfer that fails throws NetworkError, a status outside
 * 200 to 299 ApiError, and a body that does not parse InvalidResponseError.
 */
#include "ui/sync/ApiClient.h"

#include "host/api/AppInfo.h"
#include "ui/runtime/KeyValueStore.h"
#include "ui/runtime/JsonText.h"

#include <QHttpMultiPart>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <memory>
#include <qcoro/qcoronetworkreply.h>

namespace brevaro::sync {

// Prefers a non-empty "message", then a non-empty "error", then the bare status, such as "HTTP
// Error 502" for an HTML error page. A value that is not a string, such as a list of messages, is
// given as its JSON text.
QString apiErrorMessage(int status, const QByteArray& body) {
    QString message = QStringLiteral("HTTP Error %1").arg(status);
    if (auto parsed = runtime::parseJsonText(body); parsed && parsed->isObject()) {
        const QJsonObject object = parsed->toObject();
        const auto textOf = [&](const char* key) {
            const QJsonValue v = object.value(QLatin1String(key));
            if (v.isString())
                return v.toString();
            // Null counts as absent, so {"message": null, "error": "Refus"} gives "Refus".
            if (v.isUndefined() || v.isNull())
                return QString();
            return QString::fromUtf8(runtime::toJsonText(v));
        };
        const QString fromMessage = textOf("message");
        const QString fromError = textOf("error");
        if (!fromMessage.isEmpty())
            message = fromMessage;
        else if (!fromError.isEmpty())
            message = fromError;
    }
    return message;
}

// storage and appInfo are borrowed and may be null: requests then go out without a token and
// device id, or without the user agent set here.
ApiClient::ApiClient(runtime::KeyValueStore* storage, const host::AppInfo* appInfo, ServerAddress address,
                     QObject* parent)
    : QObject(parent)
    , m_storage(storage)
    , m_appInfo(appInfo)
    , m_address(std::move(address))
    , m_nam(new QNetworkAccessManager(this)) {
    // Each redirect is checked by send(): only those that stay on the server are followed.
    m_nam->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

ApiClient::~ApiClient() = default;

// "eleves" and "/eleves" give the same address. The base is joined as it stands, so it should not
// end in a slash.
QString ApiClient::urlFor(const QString& path) const {
    QString p = path;
    if (!p.startsWith(QLatin1Char('/')))
        p.prepend(QLatin1Char('/'));
    return m_address.apiBase + p;
}

// Created at the first request that needs it and then stored, so later requests carry the same id.
// An empty stored value is replaced; without storage the result is empty.
QString ApiClient::deviceId() {
    if (!m_storage)
        return {};
    if (auto stored = m_storage->read(deviceIdKey); stored && !stored->isEmpty())
        return *stored;
    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_storage->write(deviceIdKey, created);
    return created;
}

QCoro::Task<QByteArray> ApiClient::fetchRaw(QString path, RequestOptions options) {
    auto sending = send(std::move(path), std::move(options), nullptr);
    co_return co_await std::move(sending);
}

QCoro::Task<QJsonValue> ApiClient::fetch(QString path, RequestOptions options) {
    auto sending = send(std::move(path), std::move(options), nullptr);
    const QByteArray body = co_await std::move(sending);
    QString error;
    auto parsed = runtime::parseJsonText(body, &error);
    if (!parsed)
        throw InvalidResponseError(QStringLiteral("Réponse du serveur illisible : %1").arg(error));
    co_return *parsed;
}

QCoro::Task<QJsonValue> ApiClient::get(QString path, RequestOptions options) {
    options.method = "GET";
    auto fetching = fetch(std::move(path), std::move(options));
    co_return co_await std::move(fetching);
}

namespace {
// The request options of a JSON body sent with a method.
RequestOptions withJsonBody(RequestOptions options, QByteArray method, const QJsonValue& body) {
    options.method = std::move(method);
    options.body = runtime::toJsonText(body);
    // Makes send() add the JSON Content-Type.
    options.textBody = true;
    return options;
}
} // namespace

QCoro::Task<QJsonValue> ApiClient::post(QString path, QJsonValue body, RequestOptions options) {
    auto fetching = fetch(std::move(path), withJsonBody(std::move(options), "POST", body));
    co_return co_await std::move(fetching);
}

QCoro::Task<QJsonValue> ApiClient::patch(QString path, QJsonValue body, RequestOptions options) {
    auto fetching = fetch(std::move(path), withJsonBody(std::move(options), "PATCH", body));
    co_return co_await std::move(fetching);
}

// Takes ownership of the form through send(). textBody is cleared so that Qt can supply the
// multipart Content-Type, whose boundary the server needs to split the parts.
QCoro::Task<QJsonValue> ApiClient::postForm(QString path, QHttpMultiPart* form, RequestOptions options) {
    options.method = "POST";
    options.body.reset();
    options.textBody = false;
    auto sending = send(std::move(path), std::move(options), form);
    const QByteArray body = co_await std::move(sending);
    QString error;
    auto parsed = runtime::parseJsonText(body, &error);
    if (!parsed)
        throw InvalidResponseError(QStringLiteral("Réponse du serveur illisible : %1").arg(error));
    co_return *parsed;
}

QCoro::Task<QByteArray> ApiClient::send(QString path, RequestOptions options, QHttpMultiPart* form) {
    // Owned from the first line, so a throw before the request is sent still deletes the form.
    // Once sent, it becomes a child of the reply, because the upload reads from it until the
    // transfer ends.
    std::unique_ptr<QHttpMultiPart> ownedForm(form);
    if (m_address.apiBase.isEmpty())
        throw NetworkError(QStringLiteral("Adresse du serveur non configurée."));

    // The token is read afresh for every request so that a sign-in or a
    // sign-out takes effect at once.
    const std::optional<QString> token = m_storage ? m_storage->read(tokenKey) : std::nullopt;

    QNetworkRequest request(QUrl(urlFor(path)));
    // The caller's headers go in first: those set below replace any of the same name, so a stored
    // token wins over an Authorization header in the options.
    for (const auto& [name, value] : options.headers)
        request.setRawHeader(name, value);
    // bearerOnly leaves out these two headers only; the token and the user agent are still sent.
    if (!options.bearerOnly) {
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("X-Device-ID", deviceId().toUtf8());
    }
    if (token && !token->isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    if (options.textBody)
        request.setRawHeader("Content-Type", "application/json");
    if (m_appInfo)
        request.setHeader(QNetworkRequest::UserAgentHeader, m_appInfo->userAgent());
    // This limit is on silence, and starts again whenever bytes move. The deadline further down
    // bounds the whole exchange, however steadily it trickles.
    request.setTransferTimeout(int(m_timeout.count()));
    const QUrl origin = request.url();

    QNetworkReply* reply = nullptr;
    if (form) {
        reply = m_nam->sendCustomRequest(request, options.method, form);
        ownedForm.release()->setParent(reply);
    } else if (options.body) {
        reply = m_nam->sendCustomRequest(request, options.method, *options.body);
    } else {
        reply = m_nam->sendCustomRequest(request, options.method);
    }
    // The reply can be destroyed while the coroutine is suspended, for instance together with the
    // client that owns the network manager. The guarded pointer reveals that, and the scope guard
    // releases a surviving reply on every way out, exceptions included.
    QPointer<QNetworkReply> watched(reply);
    const auto release = qScopeGuard([watched] {
        if (watched)
            watched->deleteLater();
    });

    // What ended the transfer early, if the client did.
    struct Stop {
        QString refusedHost;
        bool deadlinePassed = false;
    };
    // Shared, because the handlers belong to the reply and the coroutine reads the result after
    // them; neither has to outlive the other.
    auto stop = std::make_shared<Stop>();
    // A Wi-Fi login portal or a proxy answers API calls with a redirect to
    // its own page, which may well say 200: only a redirect that stays on the
    // server's scheme, host and port is followed.
    connect(reply, &QNetworkReply::redirected, reply, [reply, origin, stop](const QUrl& target) {
        const QUrl next = origin.resolved(target);
        if (next.scheme() == origin.scheme() && next.host() == origin.host() &&
            next.port(-1) == origin.port(-1)) {
            emit reply->redirectAllowed();
            return;
        }
        // Falls back to the whole address when there is no host, as a non-empty text is what marks
        // the refusal after the wait.
        stop->refusedHost = next.host().isEmpty() ? next.toString() : next.host();
        reply->abort();
    });
    const std::chrono::milliseconds deadline = options.longTransfer ? m_longDeadline : m_deadline;
    // With the reply as its context, the timer does not fire once the reply is gone.
    QTimer::singleShot(deadline, reply, [reply, stop] {
        stop->deadlinePassed = true;
        reply->abort();
    });

    co_await reply;
    // Has to come before any other use of reply, which may be dangling by now.
    if (!watched)
        throw NetworkError(QStringLiteral("Requête interrompue."));
    // The client's own reasons are tested before the reply's error, since both end in abort() and
    // would otherwise look like a plain timeout.
    if (!stop->refusedHost.isEmpty())
        throw NetworkError(QStringLiteral("Réponse redirigée vers %1 : le réseau demande peut-être une "
                                          "connexion (portail Wi-Fi).")
                               .arg(stop->refusedHost));
    if (stop->deadlinePassed)
        throw NetworkError(QStringLiteral("Le serveur n'a pas terminé sa réponse dans le délai imparti (%1 s).")
                               .arg(std::max<qint64>(1, deadline.count() / 1000)));

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer arrived. Qt reports an expired transfer timeout as a
    // cancelled operation, hence the two codes tested together.
    if (!statusAttr.isValid() || statusAttr.toInt() == 0) {
        if (reply->error() == QNetworkReply::OperationCanceledError ||
            reply->error() == QNetworkReply::TimeoutError)
            throw NetworkError(QStringLiteral("Le serveur n'a pas répondu dans les %1 secondes.")
                                   .arg(std::max<qint64>(1, m_timeout.count() / 1000)));
        throw NetworkError(reply->errorString());
    }
    const int status = statusAttr.toInt();
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    // Tested before reply->error(), because Qt also sets an error for 4xx and 5xx answers; the
    // other order would lose the server's own message.
    if (status < 200 || status > 299)
        throw ApiError(status, apiErrorMessage(status, body));
    if (reply->error() != QNetworkReply::NoError) {
        // A success status whose transfer broke off midway: the body is not whole.
        throw NetworkError(reply->errorString());
    }
    co_return body;
}

} // namespace brevaro::sync
