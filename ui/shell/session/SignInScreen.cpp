/*
 * Builds the sign-in form and turns one submission into either a server login or an offline check
 * against data kept on the device. submit() filters the input and starts runSubmission(), which
 * picks the path by the network flag and awaits a string, where empty means success. The online
 * path stores the token, the user record and a derived credential; the offline path later reads
 * that token and credential from the same key-value store. m_busy spans the whole attempt. The
 * screen may be destroyed while a coroutine is suspended, so resumed code tests a QPointer before
 * touching members.
 */
#include "ui/shell/session/SignInScreen.h"

#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Style.h"
#include "ui/runtime/KeyValueStore.h"
#include "ui/runtime/NetworkFlag.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/portal/PortalBridge.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/sync/ApiClient.h"

#include <QAction>
#include <QFrame>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSvgRenderer>
#include <QUuid>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

namespace brevaro::shell {

namespace {

// Used when the offline path lacks the store, a saved token or a saved credential. A credential
// that exists but does not match gives wrongCredential instead.
const QString noCachedProfile =
    QStringLiteral("Aucune connexion Internet et aucun profil mis en cache. Impossible de se connecter.");
const QString wrongCredential = QStringLiteral("Identifiant ou mot de passe incorrect.");
const QString noToken = QStringLiteral("Jeton de connexion non fourni par le serveur.");
const QString connectionErrorPrefix = QStringLiteral("Erreur de connexion : ");
const QString connectionErrorFallback = QStringLiteral("Serveur indisponible ou identifiants incorrects.");
const QString credentialNotKept =
    QStringLiteral("Impossible d'enregistrer l'identification locale sur ce poste.");
const QString sessionNotKept = QStringLiteral("Impossible d'enregistrer la session sur ce poste.");

const QString submitText = QStringLiteral("Se connecter");
const QString busyText = QStringLiteral("Vérification...");

// Outline eye icons (24×24, stroke 2, round caps) in the given colour.
QIcon eyeIcon(bool crossed, const QColor& colour) {
    // QColor::name() yields the #rrggbb form, which the SVG stroke attribute accepts; an alpha
    // value would be dropped.
    const QString stroke = colour.name();
    QString body = QStringLiteral("<path d='M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z'/>"
                                  "<circle cx='12' cy='12' r='3'/>");
    if (crossed)
        body += QStringLiteral("<line x1='3' y1='3' x2='21' y2='21'/>");
    const QString svg =
        QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' "
                       "stroke='%1' stroke-width='2' stroke-linecap='round' "
                       "stroke-linejoin='round'>%2</svg>")
            .arg(stroke, body);
    QSvgRenderer renderer(svg.toUtf8());
    // render() scales the 24-unit view box to this 40-pixel square. A new QPixmap has undefined
    // content, hence the transparent fill before painting.
    QPixmap pixmap(QSize(40, 40));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    // Painting ends before the pixmap is copied into the icon, so the icon receives the finished
    // drawing.
    painter.end();
    return QIcon(pixmap);
}

// An empty message is replaced by the general sentence: failureText({}) gives "Erreur de connexion
// : Serveur indisponible ou identifiants incorrects."
QString failureText(const QString& message) {
    return connectionErrorPrefix + (message.isEmpty() ? connectionErrorFallback : message);
}

// The user record: the answer's `user`, with four members of `data` over it.
QJsonObject buildUserRecord(const QJsonObject& data) {
    // A missing or non-object `user` turns into an empty object here; signInOnline() tests
    // isObject() first, so such a record is not written over the stored one.
    QJsonObject user = data.value(QStringLiteral("user")).toObject();
    for (const auto* key : {"role", "etablissement", "profiles", "ecoles_enseignant"}) {
        const QString name = QLatin1String(key);
        // The test is for the key, not its value, so a member that is present but null still
        // replaces the one in `user`. With role "a" in `user` and role "b" in `data` the result is
        // "b"; with no role in `data` it stays "a".
        if (data.contains(name))
            user.insert(name, data.value(name));
    }
    return user;
}

QString compactJson(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// The context is held by reference and must outlive the screen. The limits are kept for
// writeLocalCredential(), which hands them to the key derivation.
SignInScreen::SignInScreen(AppContext& context, QWidget* parent, PwhashLimits limits)
    : QWidget(parent)
    , m_context(context)
    , m_limits(limits) {
    setObjectName(QStringLiteral("signInScreen"));

    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);

    auto* card = new kit::Card({}, this);
    card->setObjectName(QStringLiteral("signInCard"));
    card->setFixedWidth(400);
    outer->addWidget(card, 0, Qt::AlignCenter);

    QVBoxLayout* layout = card->body();
    layout->setContentsMargins(32, 32, 32, 28);
    layout->setSpacing(12);

    auto* logo = new QLabel(card);
    logo->setObjectName(QStringLiteral("signInLogo"));
    logo->setAccessibleName(QStringLiteral("Brevaro Logo"));
    logo->setFixedSize(80, 80);
    {
        QSvgRenderer renderer(QStringLiteral(":/brevaro/logo.svg"));
        // 160 pixels at a ratio of 2 make 80 logical units, the label's fixed size, and the
        // painter below works in those logical units. If the SVG cannot be loaded the pixmap stays
        // transparent and the layout keeps its shape.
        QPixmap pixmap(QSize(160, 160));
        pixmap.setDevicePixelRatio(2.0);
        pixmap.fill(Qt::transparent);
        if (renderer.isValid()) {
            QPainter painter(&pixmap);
            renderer.render(&painter, QRectF(0, 0, 80, 80));
        }
        logo->setPixmap(pixmap);
    }
    layout->addWidget(logo, 0, Qt::AlignHCenter);

    auto* title = new QLabel(QStringLiteral("Oska Desktop"), card);
    title->setObjectName(QStringLiteral("signInTitle"));
    title->setProperty("kitRole", QStringLiteral("display"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    auto* subtitle = new QLabel(QStringLiteral("Authentification requise"), card);
    subtitle->setObjectName(QStringLiteral("signInSubtitle"));
    subtitle->setProperty("kitRole", QStringLiteral("secondary"));
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(subtitle);

    m_offlineBox = new QFrame(card);
    m_offlineBox->setObjectName(QStringLiteral("signInOfflineBox"));
    m_offlineBox->setProperty("kitRole", QStringLiteral("sunken"));
    auto* boxLayout = new QVBoxLayout(m_offlineBox);
    boxLayout->setContentsMargins(12, 10, 12, 10);
    auto* boxTitle = new QLabel(QStringLiteral("⚠️ Mode Hors-Ligne"), m_offlineBox);
    QFont bold = boxTitle->font();
    bold.setBold(true);
    boxTitle->setFont(bold);
    boxLayout->addWidget(boxTitle);
    auto* boxText =
        new QLabel(QStringLiteral("Connexion possible uniquement via le cache local."), m_offlineBox);
    boxText->setWordWrap(true);
    boxLayout->addWidget(boxText);
    layout->addWidget(m_offlineBox);

    m_error = new QLabel(card);
    m_error->setObjectName(QStringLiteral("signInError"));
    m_error->setProperty("kitRole", QStringLiteral("fieldError"));
    m_error->setWordWrap(true);
    // A hidden widget takes no room in the layout, so the form closes up until setError() supplies
    // a text.
    m_error->setVisible(false);
    layout->addWidget(m_error);

    auto* identifierLabel = new QLabel(QStringLiteral("Email ou Téléphone"), card);
    identifierLabel->setProperty("kitRole", QStringLiteral("fieldLabel"));
    layout->addWidget(identifierLabel);
    m_identifier = new QLineEdit(card);
    m_identifier->setObjectName(QStringLiteral("signInIdentifier"));
    m_identifier->setAccessibleName(identifierLabel->text());
    identifierLabel->setBuddy(m_identifier);
    layout->addWidget(m_identifier);

    auto* passwordLabel = new QLabel(QStringLiteral("Mot de passe"), card);
    passwordLabel->setProperty("kitRole", QStringLiteral("fieldLabel"));
    layout->addWidget(passwordLabel);
    m_password = new QLineEdit(card);
    m_password->setObjectName(QStringLiteral("signInPassword"));
    m_password->setAccessibleName(passwordLabel->text());
    m_password->setEchoMode(QLineEdit::Password);
    passwordLabel->setBuddy(m_password);
    // The open eye goes with a masked password; togglePasswordVisibility() swaps icon, text and
    // echo mode together.
    m_eye = m_password->addAction(eyeIcon(false, QColor(kit::color::secondary)), QLineEdit::TrailingPosition);
    m_eye->setObjectName(QStringLiteral("signInEye"));
    m_eye->setText(QStringLiteral("Afficher le mot de passe"));
    connect(m_eye, &QAction::triggered, this, &SignInScreen::togglePasswordVisibility);
    layout->addWidget(m_password);

    m_submit = kit::makeButton(submitText, kit::ButtonKind::Gold, {}, card);
    m_submit->setObjectName(QStringLiteral("signInSubmit"));
    m_submit->setDefault(true);
    m_submit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addSpacing(6);
    layout->addWidget(m_submit);

    m_version = new QLabel(card);
    m_version->setObjectName(QStringLiteral("signInVersion"));
    m_version->setProperty("kitRole", QStringLiteral("tertiary"));
    m_version->setAlignment(Qt::AlignCenter);
    m_version->setVisible(false);
    if (m_context.host.appInfo) {
        const QString version = m_context.host.appInfo->version();
        if (!version.isEmpty()) {
            m_version->setText(QStringLiteral("Version ") + version);
            m_version->setVisible(true);
        }
    }
    layout->addWidget(m_version);

    // The button and Enter in either field lead to the same slot. Enter still arrives while the
    // button is disabled, which is why submit() tests m_busy itself.
    connect(m_submit, &QPushButton::clicked, this, &SignInScreen::submit);
    connect(m_identifier, &QLineEdit::returnPressed, this, &SignInScreen::submit);
    connect(m_password, &QLineEdit::returnPressed, this, &SignInScreen::submit);
    if (m_context.network)
        connect(m_context.network, &runtime::NetworkFlag::onlineChanged, this,
                &SignInScreen::updateOfflineBox);
    // The signal reports later changes, so the state at construction has to be read once here.
    updateOfflineBox();
}

SignInScreen::~SignInScreen() = default;

QString SignInScreen::errorText() const {
    return m_error->text();
}

void SignInScreen::updateOfflineBox() {
    // Without a network flag the screen counts as online. runSubmission() uses the same rule, so
    // the box and the chosen path agree.
    const bool online = m_context.network ? m_context.network->isOnline() : true;
    m_offlineBox->setVisible(!online);
}

void SignInScreen::togglePasswordVisibility() {
    // This is the state before the click: when true, the password becomes readable, the eye is
    // drawn crossed and the text offers to mask it again.
    const bool hidden = m_password->echoMode() == QLineEdit::Password;
    m_password->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
    m_eye->setIcon(eyeIcon(hidden, QColor(kit::color::secondary)));
    m_eye->setText(hidden ? QStringLiteral("Masquer le mot de passe")
                          : QStringLiteral("Afficher le mot de passe"));
}

// The two fields stay editable during an attempt; what is typed then has no effect on it, because
// runSubmission() holds its own copies.
void SignInScreen::setBusy(bool busy) {
    m_busy = busy;
    m_submit->setEnabled(!busy);
    m_submit->setText(busy ? busyText : submitText);
}

// An empty message clears and hides the label. runSubmission() uses this both to wipe the previous
// error at the start and to show nothing after a success.
void SignInScreen::setError(const QString& message) {
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}

void SignInScreen::submit() {
    if (m_busy)
        return;
    // Both fields are required, as in a form that refuses to submit.
    if (m_identifier->text().isEmpty()) {
        m_identifier->setFocus();
        return;
    }
    if (m_password->text().isEmpty()) {
        m_password->setFocus();
        return;
    }
    // The texts are passed as typed, without trimming. The returned task is not kept: a QCoro task
    // starts at once and runs on by itself, so m_busy is already true when this call returns and a
    // second submit is refused.
    runSubmission(m_identifier->text(), m_password->text());
}

// The strings are taken by value so that the coroutine frame owns them. submit() passes
// temporaries, and references to those would dangle after the first suspension.
QCoro::Task<void> SignInScreen::runSubmission(QString identifier, QString password) {
    QPointer<SignInScreen> self(this);
    setBusy(true);
    setError({});

    // Read once per attempt: the same value selects the path and is later given to
    // notifySignedIn(), even if the connection changes in between.
    const bool online = m_context.network ? m_context.network->isOnline() : true;
    QString error;
    auto attempt = online ? signInOnline(identifier, password) : signInOffline(identifier, password);
    error = co_await std::move(attempt);
    // With the screen gone there is no button to re-enable and no one to signal, and the returned
    // text, empty in that case, must not be taken for a success.
    if (!self)
        co_return;

    setBusy(false);
    setError(error);
    // Copied to a local before the signal is emitted. After the emit only locals are used, so a
    // slot that destroys the screen does not leave this code reading m_context through a dead
    // object.
    AuthSession* auth = m_context.auth;
    emit submissionFinished();
    // Last: the gate may replace this screen as soon as it hears of the session.
    if (error.isEmpty() && auth)
        auth->notifySignedIn(online);
}

// Checks run from cheap to costly: first that a token and a credential are stored, then that the
// identifier matches, and last the password hash. The token is tested for presence only; the
// password is checked against the local credential.
QCoro::Task<QString> SignInScreen::signInOffline(QString identifier, QString password) {
    runtime::KeyValueStore* storage = m_context.storage;
    if (!storage)
        co_return noCachedProfile;
    if (storage->read(keys::authToken).value_or(QString()).isEmpty())
        co_return noCachedProfile;
    const auto stored = storage->read(keys::localSecret);
    if (!stored)
        co_return noCachedProfile;

    const auto credential = parseCredential(stored);
    const auto salt = storage->read(keys::localSalt);
    // The stored identifier was normalised by writeLocalCredential() too, so both sides of the
    // comparison below have the same form.
    const QString normalised = normaliseIdentifier(identifier);
    // An unreadable credential, a missing salt and another person's identifier all give the same
    // message as a wrong password, and none of them starts the hash computation.
    if (!credential || !salt || credential->identifiant != normalised)
        co_return wrongCredential;

    QPointer<SignInScreen> self(this);
    // The hash is computed on a worker thread to keep the interface responsive. QtConcurrent::run
    // copies its arguments, so the worker does not depend on the screen.
    QFuture<bool> check = QtConcurrent::run(verifyCredential, credential->hash, *salt, normalised, password);
    const bool match = co_await check;
    if (!self)
        co_return QString();
    co_return match ? QString() : wrongCredential;
}

// Succeeds when the server's token and the local credential have both been stored; each earlier
// exit returns a text for the error label, except when the screen has gone.
QCoro::Task<QString> SignInScreen::signInOnline(QString identifier, QString password) {
    QPointer<SignInScreen> self(this);
    sync::ApiClient* api = m_context.api;
    runtime::KeyValueStore* storage = m_context.storage;
    if (!api || !storage)
        co_return failureText({});

    const QJsonObject body{{QStringLiteral("login"), identifier},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("device_name"), deviceName}};
    QJsonValue answer;
    try {
        // Arguments and the task are named locals: GCC 12 destroys temporaries
        // of a co_await expression twice.
        const sync::RequestOptions options;
        auto request = api->post(QStringLiteral("/auth/login"), body, options);
        answer = co_await std::move(request);
    } catch (const sync::RequestFailure& failure) {
        // The server's or transport's own message follows the common prefix; an empty one is
        // replaced by the general sentence.
        co_return failureText(failure.message());
    } catch (const std::exception& failure) {
        co_return failureText(QString::fromUtf8(failure.what()));
    }
    if (!self)
        co_return QString();

    // toObject() and toString() give empty values for a wrong type, so an answer of any unexpected
    // shape falls through to the noToken case without a check of its own.
    const QJsonObject reply = answer.toObject();
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    const QString token = data.value(QStringLiteral("token")).toString();
    // Both conditions are needed: {"success": true, "data": {"token": ""}} is refused, and so is a
    // token sent with `success` missing or not a boolean.
    if (reply.value(QStringLiteral("success")).toBool(false) != true || token.isEmpty())
        co_return noToken;

    storage->write(keys::authToken, token);
    // Reading the value back is how a failed write is noticed here; the sign-in must not be
    // reported if the session was not kept.
    if (storage->read(keys::authToken) != token)
        co_return failureText(sessionNotKept);
    // Without a `user` in the answer, the record already kept stays.
    if (data.value(QStringLiteral("user")).isObject())
        storage->write(keys::user, compactJson(buildUserRecord(data)));

    auto writing = writeLocalCredential(identifier, password);
    const bool kept = co_await std::move(writing);
    // Tested before `kept`, because writeLocalCredential() also returns false when the screen has
    // gone, and that is not a storage failure.
    if (!self)
        co_return QString();
    if (!kept)
        co_return failureText(credentialNotKept);

    // Sent last, once everything is stored. It is not awaited and cannot change the result.
    markClient(token);
    co_return QString();
}

// Derives a verifier from salt, identifier and password and stores it for signInOffline(). It
// needs a non-null m_context.storage, which signInOnline() has checked. False means nothing was
// confirmed as stored.
QCoro::Task<bool> SignInScreen::writeLocalCredential(QString identifier, QString password) {
    runtime::KeyValueStore* storage = m_context.storage;
    // The salt is made once per device and never replaced.
    QString salt = storage->read(keys::localSalt).value_or(QString());
    // signInOffline() verifies with this same salt, so a new one would make the credential already
    // stored unusable. A missing and an empty salt are treated alike.
    if (salt.isEmpty()) {
        salt = QUuid::createUuid().toString(QUuid::WithoutBraces);
        storage->write(keys::localSalt, salt);
    }
    const QString normalised = normaliseIdentifier(identifier);
    QPointer<SignInScreen> self(this);
    // The derivation runs on a worker thread with copies of the salt, strings and limits, so it
    // does not hold up the interface or reach back into the screen.
    QFuture<std::optional<QString>> derivation =
        QtConcurrent::run(deriveCredential, salt, normalised, password, m_limits);
    const std::optional<QString> verifier = co_await derivation;
    // On a failed derivation the function leaves before the write, so the previously stored
    // credential stays as it was.
    if (!self || !verifier)
        co_return false;
    const QString json = credentialJson(normalised, *verifier);
    storage->write(keys::localSecret, json);
    co_return storage->read(keys::localSecret) == json;
}

// Tells the server that this token belongs to the desktop client. The api pointer is used
// unchecked, so call this only after signInOnline() has found it non-null.
void SignInScreen::markClient(const QString& token) {
    sync::ApiClient* api = m_context.api;
    QNetworkAccessManager* network = api->network();
    if (!network || api->rootUrl().isEmpty())
        return;
    QNetworkRequest request(QUrl(api->rootUrl() + QStringLiteral("/api/v1/desktop/mark-client")));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("Accept", "application/json");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (m_context.host.appInfo)
        request.setHeader(QNetworkRequest::UserAgentHeader, m_context.host.appInfo->userAgent());
    // The server's cookies go along: the request uses the client's own
    // network manager and therefore its cookie jar.
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Automatic);
    // Qt aborts a transfer that stalls for 15 seconds and still emits finished(), so the reply is
    // released in that case as well.
    request.setTransferTimeout(15000);
    const QJsonObject body{{QStringLiteral("return_url"), appAddress(QStringLiteral("/finances"))}};
    QNetworkReply* reply = network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The answer is not read and a failure changes nothing.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

} // namespace brevaro::shell
