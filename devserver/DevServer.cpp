/*
 * Runs the HTTP server behind DevServer: it opens the data directory and database, fills an empty
 * one with demo data, then listens and answers requests. A parsed request goes from HttpFront to
 * onRequest, which logs it and picks up injected faults, then to dispatch, which matches a route,
 * checks the token and calls the handler; write puts the Response on the socket. Database, receipt
 * key, fault list and request log are shared by all requests through ServerCore. Routes are
 * registered in the constructor, while start must succeed before a request can arrive, and stop
 * undoes it in reverse.
 */
#include "devserver/DevServer.h"

#include "devserver/Dashboards.h"
#include "devserver/Schema.h"
#include "devserver/ServerCore.h"

#include <QAbstractHttpServer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QTcpSocket>
#include <QTimer>
#include <sodium.h>

namespace devserver {

// QAbstractHttpServer parses requests (request line, headers, body); the
// answers are written on the socket here so that a test control can also
// delay an answer or close the connection without one.
class HttpFront : public QAbstractHttpServer {
public:
    // Holds a plain reference, so the ServerCore has to outlive this object; stop, which the
    // core's destructor also calls, deletes it.
    explicit HttpFront(ServerCore& core)
        : m_core(core) {}

protected:
    // Returning true claims the request for the core, whatever the path, so the base class does
    // not go on to missingHandler. The answer may be written after this returns, when a delay is
    // injected.
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        m_core.onRequest(request, socket);
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    ServerCore& m_core;
};

namespace {

// Gives the text after the number in the status line. A code without its own case, such as 304,
// which write also handles, gets the neutral word "Status".
const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

// dispatch compares this text with the method given to route, case included, so both sides have to
// use the same upper-case spelling.
QByteArray methodName(QHttpServerRequest::Method m) {
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Connect:
        return "CONNECT";
    case QHttpServerRequest::Method::Trace:
        return "TRACE";
    default:
        return "UNKNOWN";
    }
}

// Empty parts are dropped, so "/a//b/" and "/a/b" give the same two segments, and "/" gives none.
// Route patterns and request paths both pass through here, which makes their segments comparable.
QStringList splitPath(const QString& path) {
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Replaces the whole file and reports a short write as failure, so a truncated key or password is
// not taken as stored.
bool writeSecretFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The rights are narrowed while the file is still empty, before the content goes in.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return f.write(content) == content.size();
}

// A missing or unreadable file gives an empty array, the same as an empty file. start relies on
// this: in either case it generates a new value.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Readable and unambiguous: no 0/O, 1/l/I.
QString randomPassword() {
    // The array ends with a NUL, hence the "- 1" where it is indexed. That leaves 56 characters,
    // and 14 independent draws give about 81 bits. randombytes_uniform avoids the bias a plain
    // modulo would add.
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    for (int i = 0; i < 14; ++i)
        out += QLatin1Char(alphabet[randombytes_uniform(sizeof(alphabet) - 1)]);
    return out;
}

} // namespace

// ---- shared helpers ----

QByteArray Request::header(const QByteArray& name) const {
    // Header names are compared without regard to case, and the first match wins when a name is
    // repeated. An absent header and an empty one both come back as an empty array.
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

Response Response::json(const QJsonObject& object, int status) {
    Response r;
    r.status = status;
    r.contentType = "application/json";
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return r;
}

// The common shape of JSON failures: success is false, message is for people, and the
// machine-readable "error" key is left out entirely when no code is given.
Response Response::error(int status, const QString& message, const QString& code) {
    QJsonObject o{{"success", false}, {"message", message}};
    if (!code.isEmpty())
        o.insert("error", code);
    return json(o, status);
}

Response Response::html(const QString& page, int status) {
    Response r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    r.body = page.toUtf8();
    // The pages carry no script and load nothing from elsewhere.
    r.headers.append(std::pair<QByteArray, QByteArray>("Content-Security-Policy",
                                                       "default-src 'none'; style-src 'unsafe-inline'"));
    return r;
}

Response Response::empty(int status) {
    Response r;
    r.status = status;
    return r;
}

// UTC with milliseconds gives a fixed-width text, so stored timestamps sort in time order when
// compared as strings.
QString nowIso() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Lower-case hex, 64 characters. authenticate looks tokens up by this digest and record logs it,
// so both must keep the same form.
QByteArray sha256Hex(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// Accepts positive whole numbers only. "12" and " 12 " give 12; "0", "-3", "abc" and an empty text
// give nothing.
std::optional<qint64> idFromText(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    // A text that parses as an integer is decided here, so "-3" is refused at once and does not
    // reach the floating-point attempt.
    if (ok)
        return v > 0 ? std::optional<qint64>(v) : std::nullopt;
    // Ids that went through a real-typed binding come back as "12.0".
    const double d = t.toDouble(&ok);
    // "12.0" becomes 12, while "12.5" is refused because converting to qint64 and back gives 12.
    // The bound 9e15 lies below 2^53, where doubles still represent each integer exactly, and it
    // keeps the cast within the range of qint64.
    if (ok && d > 0 && d < 9e15 && double(qint64(d)) == d)
        return qint64(d);
    return std::nullopt;
}

// Takes an id sent either as a JSON number or as a string, under the same limits as idFromText.
// Other types, null included, give no id.
std::optional<qint64> idFromJson(const QJsonValue& value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (d > 0 && d < 9e15 && double(qint64(d)) == d)
            return qint64(d);
        return std::nullopt;
    }
    if (value.isString())
        return idFromText(value.toString());
    return std::nullopt;
}

// ---- DevServer ----

DevServer::DevServer(ServerOptions options, QObject* parent)
    : QObject(parent)
    , m_core(std::make_unique<ServerCore>(std::move(options))) {}

// Defined here rather than in the header because the unique_ptr needs the complete ServerCore type
// to delete it.
DevServer::~DevServer() = default;

bool DevServer::start(QString* error) {
    return m_core->start(error);
}
void DevServer::stop() {
    m_core->stop();
}
quint16 DevServer::port() const {
    return m_core->port();
}
QUrl DevServer::rootUrl() const {
    return m_core->rootUrl();
}

QUrl DevServer::apiUrl() const {
    QUrl u = rootUrl();
    u.setPath(QStringLiteral("/api/v1"));
    return u;
}

QString DevServer::demoPassword() const {
    return m_core->demoPassword();
}
QList<DemoAccount> DevServer::accounts() const {
    return m_core->accounts();
}
void DevServer::setDeviceRevoked(const QString& deviceId, bool revoked) {
    m_core->setDeviceRevoked(deviceId, revoked);
}

// ---- ServerCore: start-up ----

ServerCore::ServerCore(ServerOptions options)
    : m_opt(std::move(options)) {
    addRoutes();
}

ServerCore::~ServerCore() {
    stop();
}

bool ServerCore::start(QString* error) {
    // Every failure exit goes through this, so a failed start leaves no listener and no open
    // database behind. error may be null.
    auto failWith = [&](const QString& msg) {
        if (error)
            *error = msg;
        stop();
        return false;
    };
    // Must come before the random bytes and password hashing further down, which rely on an
    // initialised libsodium. A repeated call returns 1, not a negative value, so starting again is
    // accepted.
    if (sodium_init() < 0)
        return failWith(QStringLiteral("libsodium n'a pas pu être initialisée."));
    if (m_opt.dataDir.isEmpty())
        return failWith(QStringLiteral("Aucun dossier de données indiqué."));
    QDir dir(m_opt.dataDir);
    if (!dir.exists() && !QDir().mkpath(m_opt.dataDir))
        return failWith(QStringLiteral("Impossible de créer le dossier de données %1.").arg(m_opt.dataDir));
    QFile::setPermissions(m_opt.dataDir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    try {
        const QString dbPath = dir.filePath(QStringLiteral("devserver.sqlite"));
        m_db.open(dbPath);
        // A database with an older schema is thrown away, not migrated. The side files go with it
        // because a leftover WAL or journal would belong to the deleted database. The new one has
        // no schools, so the demo data is generated again below.
        if (holdsOlderSchema(m_db)) {
            m_db.close();
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(dbPath + QLatin1String(suffix));
            m_db.open(dbPath);
        }
        createSchema(m_db);

        // The receipt-book key and a generated demo password live in files
        // readable by the owner only; the database holds only hashes.
        const QString secretPath = dir.filePath(QStringLiteral("receipt-book.key"));
        m_receiptSecret = QByteArray::fromHex(readFile(secretPath).trimmed());
        // The key is kept as hex, so 32 bytes are 64 digits in the file. A missing or too short
        // key is replaced, after which receiptSignature gives different values for the same
        // ranges; deleting the file therefore invalidates earlier signatures.
        if (m_receiptSecret.size() < 32) {
            m_receiptSecret.resize(32);
            randombytes_buf(m_receiptSecret.data(), size_t(m_receiptSecret.size()));
            if (!writeSecretFile(secretPath, m_receiptSecret.toHex() + '\n'))
                return failWith(QStringLiteral("Impossible d'écrire %1.").arg(secretPath));
        }

        // A password from the options wins and is not written to disk. A generated one has to be
        // kept, since the database holds just its hash and the next start could not recover it.
        m_demoPassword = m_opt.demoPassword;
        if (m_demoPassword.isEmpty()) {
            const QString pwPath = dir.filePath(QStringLiteral("demo-password"));
            m_demoPassword = QString::fromUtf8(readFile(pwPath)).trimmed();
            if (m_demoPassword.isEmpty()) {
                m_demoPassword = randomPassword();
                if (!writeSecretFile(pwPath, m_demoPassword.toUtf8() + '\n'))
                    return failWith(QStringLiteral("Impossible d'écrire %1.").arg(pwPath));
            }
        }

        // Seed, school size and reference day take effect only while there are no schools.
        // Changing them later has no effect on an existing data directory; the password is the
        // exception, handled by ensureDemoPasswords.
        if (m_db.scalar("SELECT COUNT(*) FROM schools") == 0) {
            DemoOptions demo;
            demo.seed = m_opt.seed;
            demo.studentsPerSchool = m_opt.studentsPerSchool;
            demo.today = m_opt.today;
            generateDemoData(m_db, demo, hashPassword(m_demoPassword));
            m_db.prepare("INSERT OR REPLACE INTO meta (key, value) VALUES ('seed', ?1)")
                .bind(1, QString::number(m_opt.seed))
                .run();
        } else {
            ensureDemoPasswords();
        }
        // Continues numbering after the highest stored sequence, or from 0 when no mutation has
        // been applied, so a restart does not begin again at numbers already used.
        m_mutationSeq = m_db.scalar("SELECT COALESCE(MAX(seq), 0) FROM applied_mutations");
    } catch (const std::exception& e) {
        return failWith(QStringLiteral("Base de données du serveur : %1").arg(QString::fromUtf8(e.what())));
    }

    // Listening comes last, so no request can arrive before the schema, key and accounts are
    // ready. listen returns the port actually bound, which matters when port 0 was asked for, and
    // 0 on failure.
    m_front = new HttpFront(*this);
    m_port = m_front->listen(m_opt.address, m_opt.port);
    if (m_port == 0)
        return failWith(
            QStringLiteral("Impossible d'écouter sur %1:%2.").arg(m_opt.address.toString()).arg(m_opt.port));
    return true;
}

// The front goes first so that no request can reach a closed database; answers still waiting on a
// timer use it as context and are dropped with it. This also runs after early failures in start,
// before a database was opened, and again from the destructor.
void ServerCore::stop() {
    delete m_front;
    m_front = nullptr;
    m_port = 0;
    m_db.close();
}

QUrl ServerCore::rootUrl() const {
    QUrl u;
    u.setScheme(QStringLiteral("http"));
    u.setHost(m_opt.address.toString());
    // This is the bound port, not the requested one, so the URL is usable only between a
    // successful start and stop.
    u.setPort(m_port);
    return u;
}

QList<DemoAccount> ServerCore::accounts() {
    return m_db.isOpen() ? demoAccounts(m_db) : QList<DemoAccount>{};
}

// The result carries its own random salt and cost settings, so hashing one password twice gives
// two different strings; compare with crypto_pwhash_str_verify, not by equality. Throws when
// libsodium fails, typically for lack of memory, and start turns that into an error message.
QString ServerCore::hashPassword(const QString& password) const {
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const auto ops =
        m_opt.minimalPasswordCost ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const auto mem =
        m_opt.minimalPasswordCost ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (crypto_pwhash_str_alg(out, pw.constData(), quint64(pw.size()), ops, mem,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("crypto_pwhash_str failed");
    return QString::fromLatin1(out);
}

// The demo password is a setting: when it (or the chosen cost) differs from
// the one the accounts were hashed with, the demo accounts are hashed again.
// They share one password, so one hash serves them all.
void ServerCore::ensureDemoPasswords() {
    // One account stands for all of them, which holds as long as demo accounts are updated
    // together, as below.
    Statement st = m_db.prepare("SELECT password_hash FROM users WHERE is_demo = 1 LIMIT 1");
    if (!st.next())
        return;
    const QByteArray stored = st.text(0).toLatin1();
    const QByteArray pw = m_demoPassword.toUtf8();
    const auto ops =
        m_opt.minimalPasswordCost ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const auto mem =
        m_opt.minimalPasswordCost ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    const bool matches =
        crypto_pwhash_str_verify(stored.constData(), pw.constData(), quint64(pw.size())) == 0;
    // Both checks are needed: the password can be right while the hash was made with the other
    // cost setting. If both agree the stored hash stays, which avoids a costly Argon2id run at
    // this start.
    if (matches && crypto_pwhash_str_needs_rehash(stored.constData(), ops, mem) == 0)
        return;
    m_db.prepare("UPDATE users SET password_hash = ?1 WHERE is_demo = 1")
        .bind(1, hashPassword(m_demoPassword))
        .run();
}

// HMAC-SHA256, in hex, over the text "device|start|end". Device abc with range 101 to 150 signs
// "abc|101|150"; the separators keep 1 and 23 apart from 12 and 3. Changing the layout or the key
// breaks comparison with signatures already given out.
QString ServerCore::receiptSignature(const QString& deviceId, qint64 start, qint64 end) const {
    const QByteArray message =
        deviceId.toUtf8() + '|' + QByteArray::number(start) + '|' + QByteArray::number(end);
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(message, m_receiptSecret, QCryptographicHash::Sha256).toHex());
}

// ---- routing ----

void ServerCore::route(const char* method, const char* pattern, bool needsToken, Handler handler) {
    m_routes.append(
        {QByteArray(method), splitPath(QString::fromUtf8(pattern)), needsToken, std::move(handler)});
}

// Order matters: dispatch takes the first route whose path and method fit, so a literal path that
// overlaps a "{}" pattern has to be registered before it.
void ServerCore::addRoutes() {
    // Wraps a member function as a Handler. The result captures this, so the routes are valid only
    // for this ServerCore object.
    auto bind = [this](Response (ServerCore::*fn)(Context&)) {
        return [this, fn](Context& c) { return (this->*fn)(c); };
    };

    route("POST", "/api/v1/auth/login", false, bind(&ServerCore::login));
    route("POST", "/api/v1/desktop/mark-client", true, bind(&ServerCore::markClient));
    route("GET", "/api/v1/desktop/navigation", true, bind(&ServerCore::navigation));
    route("POST", "/api/v1/desktop/sync/push", true, bind(&ServerCore::push));
    route("GET", "/api/v1/desktop/sync/pull", true, bind(&ServerCore::pull));
    route("POST", "/api/v1/desktop/finance/receipt-book/allocate", true,
          bind(&ServerCore::allocateReceiptBook));
    // The host's update check carries no session token.
    route("GET", "/api/v1/director/dashboard/pilotage", true,
          [this](Context& c) { return directionDashboard(c, pilotageView); });
    route("GET", "/api/v1/director/dashboard/strategique", true,
          [this](Context& c) { return directionDashboard(c, strategiqueView); });
    route("GET", "/api/v1/director/dashboard/pedagogie-suivi", true,
          [this](Context& c) { return directionDashboard(c, pedagogieView); });
    route("GET", "/api/v1/me/today", true, bind(&ServerCore::meToday));
    route("GET", "/api/v1/desktop/updater/{}/{}/{}", false, bind(&ServerCore::updater));
    route("GET", "/releases/{}", false, bind(&ServerCore::releaseFile));

    route("GET", "/desktop-bridge", false, bind(&ServerCore::bridgePage));
    route("GET", "/telecharger/mac", false, [this](Context& c) { return downloadPage(c, true); });
    route("GET", "/telecharger/windows", false, [this](Context& c) { return downloadPage(c, false); });
    for (const char* page : {"/confidentialite", "/conditions-utilisation", "/supprimer-compte"}) {
        // Drops the leading slash, so "/confidentialite" becomes "confidentialite". The handler
        // keeps its own copy of the name.
        const QString which = QString::fromLatin1(page).mid(1);
        route("GET", page, false, [this, which](Context&) { return legalPage(which); });
    }

    addCashierRoutes();
    addStudentRecordRoutes();

    // Without this option the control paths are not registered, and dispatch answers them with its
    // JSON 404.
    if (m_opt.testControls) {
        route("POST", "/__control/revoke", false, [this](Context& c) { return controlRevoke(c, true); });
        route("POST", "/__control/unrevoke", false, [this](Context& c) { return controlRevoke(c, false); });
        route("POST", "/__control/fail", false, bind(&ServerCore::controlFail));
        route("GET", "/__control/mutations", false, bind(&ServerCore::controlMutations));
        route("GET", "/__control/requests", false, bind(&ServerCore::controlRequests));
        route("POST", "/__control/reset", false, bind(&ServerCore::controlReset));
        route("GET", "/__control/records/{}", false, bind(&ServerCore::controlRecords));
    }
}

// Looks for a route with the same number of segments, collecting the ones under "{}" in order:
// "/releases/a.zip" yields the single parameter "a.zip". Authentication happens only once path and
// method both fit, so a wrong method gets 405 even without a token.
Response ServerCore::dispatch(const Request& request) {
    const QStringList segments = splitPath(request.path);
    const bool api = request.path.startsWith(QLatin1String("/api/"));
    bool pathKnown = false;
    for (const Route& r : m_routes) {
        if (r.segments.size() != segments.size())
            continue;
        QStringList params;
        bool match = true;
        for (int i = 0; i < segments.size() && match; ++i) {
            if (r.segments[i] == QLatin1String("{}"))
                params << segments[i];
            else
                match = r.segments[i] == segments[i];
        }
        if (!match)
            continue;
        // Remembered so that a path found under another method ends as 405 instead of 404. The
        // search goes on, because the same path may be registered again with the right method.
        pathKnown = true;
        if (r.method != request.method)
            continue;
        Context ctx{request, params, {}};
        if (r.needsToken) {
            const std::optional<Caller> caller = authenticate(request);
            if (!caller)
                return Response::error(401,
                                       QStringLiteral("Non authentifié : jeton absent, invalide ou expiré."),
                                       QStringLiteral("unauthenticated"));
            ctx.caller = *caller;
            // Done before the handler, so a device row exists by the time the handler runs.
            seeDevice(caller->deviceId);
        }
        // A handler's exception becomes a plain 500; its text goes to the log and not to the
        // client. Authentication above is outside this block.
        try {
            return r.handler(ctx);
        } catch (const std::exception& e) {
            qWarning("[devserver] %s %s: %s", request.method.constData(), qPrintable(request.path), e.what());
            return Response::error(500, QStringLiteral("Erreur interne du serveur."),
                                   QStringLiteral("server_error"));
        }
    }
    if (pathKnown)
        return Response::error(405, QStringLiteral("Méthode non autorisée."),
                               QStringLiteral("method_not_allowed"));
    if (api || request.path.startsWith(QLatin1String("/__control/")))
        return Response::error(404, QStringLiteral("Ressource introuvable."), QStringLiteral("not_found"));
    return Response::html(htmlPage(QStringLiteral("Page introuvable"),
                                   QStringLiteral("<h1>Page introuvable</h1><p>Cette adresse ne correspond à "
                                                  "aucune page du service.</p>")),
                          404);
}

void ServerCore::onRequest(const QHttpServerRequest& hr, QTcpSocket* socket) {
    Request req;
    req.method = methodName(hr.method());
    req.path = hr.url().path();
    req.query = hr.query();
    req.headers = hr.headers();
    req.body = hr.body();

    // Control requests are neither logged nor subject to faults, so a test can inspect or reset
    // the server without disturbing what it measures.
    const bool control = req.path.startsWith(QLatin1String("/__control/"));
    if (!control)
        record(req);

    // A delay and a failure are separate entries, and one request can use up both: a 200 ms delay
    // plus a 503 answers 503 after 200 ms. They are taken on arrival, so a second request arriving
    // during the delay sees the reduced counts.
    std::optional<Fault> delay = control ? std::nullopt : takeFault(req.path, true);
    std::optional<Fault> fault = control ? std::nullopt : takeFault(req.path, false);

    // The client may disconnect during a delay and the socket be destroyed; the guard then turns
    // null. The handler still runs and its changes stay, only the answer is lost.
    QPointer<QTcpSocket> guard(socket);
    // The request is captured by copy because this may run from a timer, after onRequest has
    // returned.
    auto answer = [this, guard, req, fault]() {
        if (fault && fault->drop) {
            if (guard)
                guard->abort();
            return;
        }
        const Response response =
            fault ? Response::error(fault->status, fault->message, QStringLiteral("injected_fault"))
                  : dispatch(req);
        if (guard)
            write(guard, req, response);
    };
    if (delay && delay->delayMs > 0)
        QTimer::singleShot(delay->delayMs, m_front, answer);
    else if (fault && fault->drop)
        QTimer::singleShot(0, m_front, answer); // never abort the socket inside its own read handler
    else
        answer();
}

void ServerCore::write(QTcpSocket* socket, const Request& request, const Response& r) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reason(r.status) + "\r\n";
    // 204 and 304 have no body by definition, so they also get no type or length here.
    if (r.status != 204 && r.status != 304) {
        if (!r.contentType.isEmpty())
            out += "Content-Type: " + r.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    }
    for (const auto& h : r.headers)
        out += h.first + ": " + h.second + "\r\n";
    const bool close = request.header("connection").compare("close", Qt::CaseInsensitive) == 0;
    out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    // A HEAD answer keeps the Content-Length of the body it leaves out.
    if (r.status != 204 && r.status != 304 && request.method != "HEAD")
        out += r.body;
    socket->write(out);
    // disconnectFromHost closes after pending bytes are written, so the answer is not cut short.
    if (close)
        socket->disconnectFromHost();
}

// ---- test controls: faults and the request log ----

std::optional<Fault> ServerCore::takeFault(const QString& path, bool wantDelay) {
    for (int i = 0; i < m_faults.size(); ++i) {
        Fault& f = m_faults[i];
        if (f.path != path || (f.delayMs > 0) != wantDelay)
            continue;
        // Copied before the count changes, because removal would leave f dangling. With remaining
        // at 2, the first call leaves 1 and the second removes the entry; an entry that starts at
        // 0 is not counted down and stays.
        Fault copy = f;
        if (f.remaining > 0 && --f.remaining == 0)
            m_faults.removeAt(i);
        return copy;
    }
    return std::nullopt;
}

// Keeps the latest 500 requests for tests, dropping the oldest first.
void ServerCore::record(const Request& request) {
    RequestRecord rec;
    rec.method = QString::fromLatin1(request.method);
    // The bridge page carries the session token in its query; it is masked.
    QUrlQuery q = request.query;
    if (q.hasQueryItem(QStringLiteral("token"))) {
        q.removeAllQueryItems(QStringLiteral("token"));
        q.addQueryItem(QStringLiteral("token"), QStringLiteral("***"));
    }
    rec.path = q.isEmpty() ? request.path : request.path + QLatin1Char('?') + q.toString(QUrl::FullyEncoded);
    for (const auto& h : request.headers) {
        const QString name = QString::fromLatin1(h.first).toLower();
        QString value = QString::fromUtf8(h.second);
        // Bearer tokens are not kept: only their scheme and SHA-256, which is
        // enough for a test to tell which session sent the request.
        if (name == QLatin1String("authorization")) {
            const int space = value.indexOf(QLatin1Char(' '));
            const QString scheme = space > 0 ? value.left(space) : value;
            const QString secret = space > 0 ? value.mid(space + 1).trimmed() : QString();
            rec.headers.insert(QStringLiteral("authorization_sha256"),
                               QString::fromLatin1(sha256Hex(secret.toUtf8())));
            value = scheme + QStringLiteral(" ***");
        }
        rec.headers.insert(name, value);
    }
    rec.at = nowIso();
    m_requests.append(rec);
    while (m_requests.size() > 500)
        m_requests.removeFirst();
}

// ---- authentication and terminals ----

std::optional<Caller> ServerCore::authenticate(const Request& request) {
    // The token must be non-empty after "Bearer " or "bearer ", whose 7 characters mid skips. The
    // table is searched by the token's SHA-256, so the raw token is not needed in the database.
    const QByteArray auth = request.header("authorization").trimmed();
    if (!auth.startsWith("Bearer ") && !auth.startsWith("bearer "))
        return std::nullopt;
    const QByteArray token = auth.mid(7).trimmed();
    if (token.isEmpty())
        return std::nullopt;
    Statement st =
        m_db.prepare("SELECT u.id, t.school_id, u.role FROM tokens t JOIN users u ON u.id = t.user_id "
                     "WHERE t.token_hash = ?1");
    st.bind(1, QString::fromLatin1(sha256Hex(token)));
    if (!st.next())
        return std::nullopt;
    Caller c;
    c.userId = st.integer(0);
    // The school comes from the token, not from the user, so the session decides which school the
    // caller acts for.
    c.schoolId = st.integer(1);
    c.role = st.text(2);
    c.deviceId = request.deviceId();
    return c;
}

bool ServerCore::isRevoked(const QString& deviceId) {
    if (deviceId.isEmpty())
        return false;
    return m_db.scalar("SELECT revoked FROM devices WHERE device_id = ?1", {deviceId}) != 0;
}

// INSERT OR IGNORE leaves a known device untouched, so its first-seen time and a revocation
// survive later requests.
void ServerCore::seeDevice(const QString& deviceId) {
    if (deviceId.isEmpty())
        return;
    m_db.prepare("INSERT OR IGNORE INTO devices (device_id, revoked, first_seen) VALUES (?1, 0, ?2)")
        .bindAll({deviceId, nowIso()})
        .run();
}

void ServerCore::setDeviceRevoked(const QString& deviceId, bool revoked) {
    // A device can be revoked before its first request: without this row the UPDATE would match
    // nothing. Lifting a revocation also clears its time.
    seeDevice(deviceId);
    m_db.prepare("UPDATE devices SET revoked = ?2, revoked_at = ?3 WHERE device_id = ?1")
        .bindAll({deviceId, revoked ? 1 : 0, revoked ? QVariant(nowIso()) : QVariant()})
        .run();
}

} // namespace devserver
