/*
 * Builds the account page and runs its server calls. The constructor lays out three cards and
 * starts the first load, which shows either a placeholder or the editable content. Each action
 * claims the shared busy flag, clears both banners and starts a coroutine that sends one request
 * through a common helper; that helper reports failures, so the callers deal with success alone. A
 * saved profile or photo redraws the page from the server's answer and updates the stored user
 * record, while a password change also rewrites the offline credential. Coroutines can outlive the
 * screen, so they check a weak pointer after waiting before they touch a widget.
 */
#include "ui/screens/profile/ProfileScreen.h"

#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Form.h"
#include "ui/kit/Icon.h"
#include "ui/kit/Style.h"
#include "ui/runtime/Dialogs.h"
#include "ui/runtime/JsonText.h"
#include "ui/runtime/KeyValueStore.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/shell/session/Roles.h"
#include "ui/sync/ApiClient.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

namespace brevaro::screens::profile {

namespace {

// Shared by the constructor and load(), so a reload shows the same line as the first opening.
const QString loadingText = QStringLiteral("Chargement du profil...");
// The 2 Mo in this text stands for maxPhotoBytes (2 * 1024 * 1024 = 2,097,152 bytes); change both
// together.
const QString photoRefused = QStringLiteral("La photo doit être une image PNG, JPEG ou WebP de 2 Mo au plus.");
// A camera, 24 x 24, outline.
const QString kCamera = QStringLiteral("M4 8h3l2-3h6l2 3h3v11H4zM12 17a4 4 0 1 0 0-8 4 4 0 0 0 0 8z");
// Side in pixels of both the initials label and the round photo, so that swapping one for the
// other does not move the layout.
constexpr int kPhotoSize = 64;

using runtime::idTextOrEmpty;

// Compact form without line breaks, used for the user record kept in the key-value storage.
QString compactJson(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The failure's own text, or the action's fixed one.
QString messageOf(const std::exception& error, const QString& fallback) {
    // A RequestFailure gives its text as a QString; for other exceptions what() is read as UTF-8.
    // As long as the fallback is not empty the result is not empty either, and awaitAction()
    // relies on that to tell a failure from a success.
    const auto* failure = dynamic_cast<const sync::RequestFailure*>(&error);
    const QString message = failure ? failure->message() : QString::fromUtf8(error.what());
    return message.isEmpty() ? fallback : message;
}

QLineEdit* passwordField() {
    auto* field = new QLineEdit;
    field->setEchoMode(QLineEdit::Password);
    return field;
}

// 24 x 24 outlines of a padlock and a shield.
const QString kLock = QStringLiteral("M6 11h12v10H6zM8 11V7a4 4 0 0 1 8 0v4");
const QString kShield = QStringLiteral("M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z");

// The icon goes into the header and the explanatory line becomes the first thing in the card, so
// what the caller adds afterwards stands below it.
kit::Card* titledCard(const QString& title, const QString& iconPath, const QString& line) {
    auto* card = new kit::Card(title);
    auto* icon = new kit::IconView({}, 18);
    icon->setPathData(iconPath);
    card->headerActions()->addWidget(icon);
    QLabel* text = kit::plainLabel(line);
    text->setProperty("kitRole", "secondary");
    text->setWordWrap(true);
    card->addWidget(text);
    return card;
}

} // namespace

// The fields and labels are created here without a parent and get one when they are placed in the
// layouts below. The initialisers follow the order of the member declarations in the header, which
// is the order C++ runs them in.
ProfileScreen::ProfileScreen(shell::AppContext& context, QWidget* parent, shell::PwhashLimits limits)
    : common::Screen(context,
                     {.title = QStringLiteral("Mon profil"),
                      .subtitle = QStringLiteral("Gérer vos informations personnelles et la sécurité du compte."),
                      .loadFailureLine = QStringLiteral("Erreur chargement profil:")},
                     parent)
    , m_limits(limits)
    , m_states(new QStackedWidget)
    , m_placeholder(kit::plainLabel(loadingText))
    , m_success(new kit::Banner)
    , m_error(new kit::Banner)
    , m_initials(kit::plainLabel())
    , m_photo(kit::makeButton(QStringLiteral("Changer la photo")))
    , m_name(kit::plainLabel())
    , m_role(kit::plainLabel())
    , m_school(kit::plainLabel())
    , m_prenom(new QLineEdit)
    , m_nom(new QLineEdit)
    , m_email(new QLineEdit)
    , m_telephone(new QLineEdit)
    , m_current(passwordField())
    , m_password(passwordField())
    , m_confirmation(passwordField())
    , m_deactivationPassword(passwordField())
    , m_personal(new kit::Form)
    , m_security(new kit::Form)
    , m_deactivation(new kit::Form) {
    m_success->setTimers(context.timers);
    m_placeholder->setWordWrap(true);
    // Page 0 of the stack; the content added at the end is page 1, the index load() switches to.
    m_states->addWidget(m_placeholder);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(m_success);
    column->addWidget(m_error);
    auto* cards = new QGridLayout;
    cards->setSpacing(18);

    // Personal information.
    auto* personal = new kit::Card;
    auto* identity = new QHBoxLayout;
    m_initials->setObjectName(QStringLiteral("profileInitials"));
    m_initials->setAlignment(Qt::AlignCenter);
    // Fixed, so the row keeps its size whether the label holds text or the picture.
    m_initials->setFixedSize(kPhotoSize, kPhotoSize);
    identity->addWidget(m_initials);
    auto* who = new QVBoxLayout;
    m_name->setProperty("kitRole", "sectionTitle");
    m_role->setProperty("kitRole", "secondary");
    m_school->setProperty("kitRole", "tertiary");
    who->addWidget(m_name);
    who->addWidget(m_role);
    who->addWidget(m_school);
    identity->addLayout(who, 1);
    personal->body()->addLayout(identity);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_personal->addRowPair(QStringLiteral("Prénom"), m_prenom, false, QStringLiteral("Nom"), m_nom, false);
    m_personal->addRow(QStringLiteral("E-mail"), m_email);
    m_personal->addRow(QStringLiteral("Téléphone"), m_telephone);
    m_personal->setSubmitButton(kit::makeButton(QStringLiteral("Enregistrer"), kit::ButtonKind::Primary,
                                                QStringLiteral("check")));
    // The photo button sits under the submit button but is not part of the form's submission: it
    // has its own handler, and setBusy() has to disable it separately.
    m_photo->setIcon(kit::iconFromPath(kCamera, QColor(kit::color::ink)));
    m_personal->addUnderSubmit(m_photo);
    personal->addWidget(m_personal);
    cards->addWidget(personal, 0, 0);

    // Password.
    kit::Card* security = titledCard(QStringLiteral("Sécurité"), kLock,
                                     QStringLiteral("Le changement de mot de passe révoque les sessions API existantes."));
    // The order here is the order on screen; the label serves both as row title and as
    // placeholder.
    const QList<std::pair<QString, QLineEdit*>> passwords = {{QStringLiteral("Mot de passe actuel"), m_current},
                                                            {QStringLiteral("Nouveau mot de passe"), m_password},
                                                            {QStringLiteral("Confirmation"), m_confirmation}};
    for (const auto& [label, field] : passwords) {
        field->setPlaceholderText(label);
        m_security->addRow(label, field, true);
    }
    m_security->setSubmitButton(kit::makeButton(QStringLiteral("Modifier le mot de passe"), kit::ButtonKind::Primary));
    security->addWidget(m_security);
    cards->addWidget(security, 0, 1);

    // The service's rules and the deactivation.
    kit::Card* account = titledCard(QStringLiteral("Confidentialité et compte"), kShield,
                                    QStringLiteral("Consultez les règles du service ou contrôlez votre accès."));
    auto* links = new QHBoxLayout;
    // The labels hold accented characters and are read as UTF-8, the paths are plain ASCII. Each
    // path starts with a slash because openPage() appends it directly to the root address.
    const struct {
        const char* label;
        const char* path;
        kit::ButtonKind kind;
    } pages[] = {{"Confidentialité ", "/confidentialite", kit::ButtonKind::Gold},
                 {"Conditions d'utilisation ", "/conditions-utilisation", kit::ButtonKind::Gold},
                 {"Supprimer mon compte ", "/supprimer-compte", kit::ButtonKind::Danger}};
    for (const auto& page : pages) {
        QPushButton* link = kit::makeButton(QString::fromUtf8(page.label), page.kind, QStringLiteral("chevron"));
        // The trailing space of the visible label is trimmed first: "Confidentialité " is
        // announced as "Confidentialité (nouvelle fenêtre)", with a single space.
        link->setAccessibleName(QString::fromUtf8(page.label).trimmed() + QStringLiteral(" (nouvelle fenêtre)"));
        const QString path = QString::fromLatin1(page.path);
        // The path is captured by value, since the loop's variables are gone by the time of a
        // click.
        connect(link, &QPushButton::clicked, this, [this, path] { openPage(path); });
        links->addWidget(link);
    }
    links->addStretch(1);
    account->body()->addLayout(links);
    m_deactivation->addRow(QStringLiteral("Mot de passe pour désactiver l'accès"), m_deactivationPassword, true);
    m_deactivation->setSubmitButton(kit::makeButton(QStringLiteral("Désactiver mon compte"), kit::ButtonKind::Danger));
    account->addWidget(m_deactivation);
    // Second row, spanning both columns under the two cards above.
    cards->addWidget(account, 1, 0, 1, 2);
    column->addLayout(cards);
    column->addStretch(1);
    // Must be the second widget added to the stack: load() selects it by index 1.
    m_states->addWidget(content);
    body()->addWidget(m_states);

    connect(m_personal, &kit::Form::submitted, this, &ProfileScreen::save);
    connect(m_photo, &QPushButton::clicked, this, &ProfileScreen::changePhoto);
    connect(m_security, &kit::Form::submitted, this, &ProfileScreen::changePassword);
    connect(m_deactivation, &kit::Form::submitted, this, &ProfileScreen::deactivate);
    // Comes last because load() switches the stack and fills the fields built above.
    reload();
}

ProfileScreen::~ProfileScreen() = default;

QString ProfileScreen::successText() const {
    return m_success->text();
}
QString ProfileScreen::errorText() const {
    return m_error->text();
}
// Empty as soon as the content page shows, even though the label still holds its last text.
QString ProfileScreen::placeholderText() const {
    return m_states->currentWidget() == m_placeholder ? m_placeholder->text() : QString();
}

// Keys the profile lacks keep their stored value, and other keys are replaced whole. With a stored
// school {id: 3, nom: "A"} and a given one {nom: "B"}, the result is {id: 3, nom: "B"}.
QJsonObject ProfileScreen::mergedUser(const QJsonObject& stored, const QJsonObject& profile) {
    QJsonObject user = stored;
    for (auto it = profile.begin(); it != profile.end(); ++it) {
        const QJsonValue old = user.value(it.key());
        // Members are merged when both sides are objects; otherwise, for instance when the profile
        // sends null for the school, the new value replaces the old one.
        if (it.key() == QLatin1String("etablissement") && it.value().isObject() && old.isObject()) {
            QJsonObject school = old.toObject();
            const QJsonObject given = it.value().toObject();
            for (auto member = given.begin(); member != given.end(); ++member)
                school.insert(member.key(), member.value());
            user.insert(it.key(), school);
        } else {
            user.insert(it.key(), it.value());
        }
    }
    return user;
}

// "awa" and "Diop" give "AD"; without a first name "Diop" gives "UD", and with both missing the
// result is "U". Trimming comes first, so a leading space is not taken for an initial.
QString ProfileScreen::initialsOf(const QJsonObject& profile) {
    const QString prenom = idTextOrEmpty(profile, "prenom").trimmed();
    const QString nom = idTextOrEmpty(profile, "nom").trimmed();
    return (prenom.isEmpty() ? QStringLiteral("U") : prenom.left(1).toUpper()) + nom.left(1).toUpper();
}

// Goes back to the placeholder at each call, so a reload hides the earlier content until the new
// profile has arrived.
QCoro::Task<> ProfileScreen::load() {
    m_states->setCurrentWidget(m_placeholder);
    m_placeholder->setText(loadingText);
    // Removes the error look that a previous failed load may have left on the label.
    kit::setStyleProperty(m_placeholder, "kitRole", QVariant());
    QJsonObject profile;
    try {
        // A missing client is thrown as a network error, so it ends in the same catch block as a
        // failed request.
        sync::ApiClient* api = context().api;
        if (!api)
            throw sync::NetworkError(QString());
        auto request = api->get(QStringLiteral("/me"));
        auto answer = co_await guard(std::move(request));
        if (!answer)
            co_return;
        profile = answer->toObject().value(QStringLiteral("data")).toObject();
    } catch (const std::exception& error) {
        // Only the failure shows: there is nothing to edit.
        m_placeholder->setText(messageOf(error, QStringLiteral("Profil indisponible.")));
        kit::setStyleProperty(m_placeholder, "kitRole", QStringLiteral("fieldError"));
        co_return;
    }
    // The fields are filled before the page is switched, so the old or empty values are not seen.
    showProfile(profile);
    m_states->setCurrentIndex(1);
}

// Overwrites the four editable fields, including text typed but not yet saved. It runs after a
// load and after a successful save or photo change, not after a failure.
void ProfileScreen::showProfile(const QJsonObject& profile) {
    // Set before loadPhoto() starts, because that coroutine compares its address with the one in
    // m_profile when the download ends.
    m_profile = profile;
    // Starts again from the initials: a photo shown earlier is dropped, and the new one replaces
    // the text if its download succeeds.
    m_initials->setPixmap({});
    m_initials->setText(initialsOf(profile));
    const QString avatar = idTextOrEmpty(profile, "avatar_url");
    if (!avatar.isEmpty())
        loadPhoto(avatar);
    // Trimmed after joining, so that a missing first or last name leaves no stray space.
    m_name->setText(
        (idTextOrEmpty(profile, "prenom") + QLatin1Char(' ') + idTextOrEmpty(profile, "nom")).trimmed());
    m_role->setText(shell::profileRoleLabel(idTextOrEmpty(profile, "role")));
    m_school->setText(idTextOrEmpty(profile.value(QStringLiteral("etablissement")).toObject(), "nom"));
    m_prenom->setText(idTextOrEmpty(profile, "prenom"));
    m_nom->setText(idTextOrEmpty(profile, "nom"));
    m_email->setText(idTextOrEmpty(profile, "email"));
    m_telephone->setText(idTextOrEmpty(profile, "telephone"));
}

// One flag locks all three forms and the photo button, so two actions cannot run at once. The flag
// is kept besides the disabled widgets because the action methods are public and test it
// themselves.
void ProfileScreen::setBusy(bool busy) {
    m_busy = busy;
    for (kit::Form* form : {m_personal, m_security, m_deactivation})
        form->setBusy(busy);
    m_photo->setEnabled(!busy);
}

// Common end of an action; callers pass one text and leave the other empty. The banner is set and
// the lock released before the signal, so a receiver sees the final texts and may start the next
// action at once.
void ProfileScreen::finish(const QString& success, const QString& error) {
    if (!success.isEmpty())
        m_success->showSuccess(success);
    if (!error.isEmpty())
        m_error->showError(error);
    setBusy(false);
    emit actionFinished();
}

// The lock is taken before the coroutine starts; finish() releases it on both outcomes. The values
// go out as typed, without trimming.
void ProfileScreen::save() {
    if (m_busy)
        return;
    setBusy(true);
    m_success->clear();
    m_error->clear();
    runSave(QJsonObject{{QStringLiteral("prenom"), m_prenom->text()},
                        {QStringLiteral("nom"), m_nom->text()},
                        {QStringLiteral("email"), m_email->text()},
                        {QStringLiteral("telephone"), m_telephone->text()}});
}

// The body is taken by value, so it lives in the coroutine's own frame while the request is
// pending.
QCoro::Task<> ProfileScreen::runSave(QJsonObject body) {
    QPointer<ProfileScreen> self(this);
    const sync::RequestOptions options;
    auto request = context().api->patch(QStringLiteral("/me"), body, options);
    auto answer = awaitAction(std::move(request), QStringLiteral("Impossible de mettre à jour le profil."));
    const std::optional<QJsonObject> reply = co_await std::move(answer);
    if (!self || !reply)
        co_return;
    // The page shows what the server returned, not what was typed, so any change the server made
    // to a value becomes visible.
    keepProfile(reply->value(QStringLiteral("data")).toObject());
    finish(QStringLiteral("Informations personnelles mises à jour."), {});
}

// On failure this has already called finish(), so a caller that gets nullopt must return without
// calling it again. On success the lock stays held and the caller has to end the action.
QCoro::Task<std::optional<QJsonObject>> ProfileScreen::awaitAction(QCoro::Task<QJsonValue> request,
                                                                   QString fallback) {
    QPointer<ProfileScreen> self(this);
    QString failure;
    QJsonObject reply;
    try {
        // An answer that is not a JSON object becomes an empty object and still counts as a
        // success; it is the exception that marks a failure.
        reply = (co_await std::move(request)).toObject();
    } catch (const std::exception& error) {
        failure = messageOf(error, fallback);
    }
    // Tested before finish(), which touches the banners and forms of a screen that may have been
    // destroyed during the wait.
    if (!self)
        co_return std::nullopt;
    if (!failure.isEmpty()) {
        // The form keeps what was typed.
        finish({}, failure);
        co_return std::nullopt;
    }
    co_return reply;
}

void ProfileScreen::keepProfile(const QJsonObject& profile) {
    showProfile(profile);
    runtime::KeyValueStore* storage = context().storage;
    // Without a readable stored user the merge starts from an empty object, and the record then
    // holds just the profile's fields.
    const std::optional<QJsonObject> stored = shell::AuthSession::parseUser(storage->read(shell::keys::user));
    storage->write(shell::keys::user, compactJson(mergedUser(stored.value_or(QJsonObject()), profile)));
}

// Chooses and checks the file before taking the lock. The early returns therefore leave the screen
// usable and do not emit actionFinished().
void ProfileScreen::changePhoto() {
    host::FileChooser* chooser = context().host.files;
    if (m_busy || !chooser)
        return;
    std::optional<host::ChosenFile> file;
    try {
        file = chooser->chooseFile(host::FileFilter::Images);
    } catch (const host::HostError& error) {
        m_success->clear();
        m_error->showError(error.message().isEmpty() ? QStringLiteral("Impossible de mettre à jour la photo.")
                                                     : error.message());
        return;
    }
    // Cancelling the chooser leaves the banners as they were, which is why they are cleared after
    // this test.
    if (!file)
        return;
    m_success->clear();
    m_error->clear();
    // Refused before sending: the server would refuse it after the upload.
    if (file->content.size() > maxPhotoBytes) {
        m_error->showError(photoRefused);
        return;
    }
    // From here on runPhotoChange() owns the end of the action.
    setBusy(true);
    runPhotoChange(std::move(*file));
}

QCoro::Task<> ProfileScreen::runPhotoChange(host::ChosenFile file) {
    QPointer<ProfileScreen> self(this);
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    // The file name is the user's: only characters that cannot break the header stay.
    QString name = file.name;
    // Each other character becomes one underscore, so the length stays the same: "ma photo(1).png"
    // is sent as "ma_photo_1_.png".
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"avatar\"; filename=\"%1\"").arg(name));
    part.setHeader(QNetworkRequest::ContentTypeHeader, file.type);
    part.setBody(file.content);
    form->append(part);
    const sync::RequestOptions options;
    auto request = context().api->postForm(QStringLiteral("/me/avatar"), form, options);
    auto answer = awaitAction(std::move(request), QStringLiteral("Impossible de mettre à jour la photo."));
    const std::optional<QJsonObject> reply = co_await std::move(answer);
    if (!self || !reply)
        co_return;
    // The answer carries the whole profile, so the new avatar address arrives with it and
    // showProfile() fetches the picture.
    keepProfile(reply->value(QStringLiteral("data")).toObject());
    finish(QStringLiteral("Photo de profil mise à jour."), {});
}

// A QLabel holds either text or a pixmap, and setting one drops the other; a non-null pixmap thus
// means that the initials are hidden.
bool ProfileScreen::showsPhoto() const {
    return !m_initials->pixmap().isNull();
}

// The photo is an outside address: fetched without the session token, and
// given up beyond 2 MiB; the initials stay whenever it cannot be shown.
QCoro::Task<> ProfileScreen::loadPhoto(QString address) {
    // Anything but http and https is ignored, which includes relative addresses and local files.
    const QUrl url(address);
    sync::ApiClient* api = context().api;
    if (!api || !api->network() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        co_return;
    QNetworkRequest request(url);
    // In milliseconds, so 15 seconds; a timeout ends as a reply error and leaves the initials in
    // place.
    request.setTransferTimeout(15000);
    QNetworkReply* reply = api->network()->get(request);
    // Stops an oversized download while it runs instead of collecting it whole. abort() makes the
    // reply finish with an error, so the wait below still ends. The reply is also the connection's
    // context, so the handler does not depend on the screen.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maxPhotoBytes)
            reply->abort();
    });
    QPointer<ProfileScreen> self(this);
    co_await reply;
    const QByteArray bytes = reply->readAll();
    // The size is tested again on the bytes actually read, besides the check made during the
    // transfer.
    const bool ok = reply->error() == QNetworkReply::NoError && bytes.size() <= maxPhotoBytes;
    // Placed before the test of the screen, so the reply is released even when the screen has
    // gone.
    reply->deleteLater();
    QImage image;
    // The weak pointer is tested first, since the last condition reads through it. That condition
    // drops a late download: if the profile has moved from photo A to photo B meanwhile, the bytes
    // of A are not shown.
    if (!self || !ok || !image.loadFromData(bytes) || idTextOrEmpty(self->m_profile, "avatar_url") != address)
        co_return;
    QPixmap round(kPhotoSize, kPhotoSize);
    // The corners outside the circle stay transparent, so the card's background shows through.
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(0, 0, kPhotoSize, kPhotoSize);
    painter.setClipPath(circle);
    painter.drawImage(QRect(0, 0, kPhotoSize, kPhotoSize),
                      image.scaled(kPhotoSize, kPhotoSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    // Painting has to end before the pixmap is handed to the label.
    painter.end();
    self->m_initials->setPixmap(round);
}

void ProfileScreen::changePassword() {
    if (m_busy)
        return;
    setBusy(true);
    m_success->clear();
    m_error->clear();
    runPasswordChange(m_current->text(), m_password->text(), m_confirmation->text());
}

// The new password is kept in the coroutine's frame because it is needed again after the fields
// have been cleared.
QCoro::Task<> ProfileScreen::runPasswordChange(QString current, QString password, QString confirmation) {
    QPointer<ProfileScreen> self(this);
    // The three values as typed: the server compares the confirmation.
    const QJsonObject body{{QStringLiteral("current_password"), current},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("password_confirmation"), confirmation}};
    const sync::RequestOptions options;
    auto request = context().api->post(QStringLiteral("/auth/change-password"), body, options);
    auto answer = awaitAction(std::move(request), QStringLiteral("Impossible de modifier le mot de passe."));
    const std::optional<QJsonObject> reply = co_await std::move(answer);
    if (!self || !reply)
        co_return;
    // Cleared once the server has accepted the change; after a failure the three entries stay for
    // another try.
    for (QLineEdit* field : {m_current, m_password, m_confirmation})
        field->clear();
    // Awaited before finish(), so the forms stay locked until the offline credential has been
    // rewritten or removed.
    auto following = followOfflineCredential(password);
    co_await std::move(following);
    if (!self)
        co_return;
    finish(QStringLiteral("Mot de passe mis à jour. Reconnectez-vous sur vos appareils."), {});
}

// The offline credential of this person must open with the new password, not
// the old one. It is derived on a worker: Argon2id takes a noticeable time.
QCoro::Task<> ProfileScreen::followOfflineCredential(QString password) {
    // Taken into a local before the wait, so that nothing after it reads a member of the screen.
    runtime::KeyValueStore* storage = context().storage;
    const std::optional<shell::StoredCredential> credential =
        shell::parseCredential(storage->read(shell::keys::localSecret));
    const QString salt = storage->read(shell::keys::localSalt).value_or(QString());
    if (!credential)
        co_return;
    // Taken from the profile the server last sent, not from the edit fields, which may hold
    // unsaved text.
    const QString email = shell::normaliseIdentifier(idTextOrEmpty(m_profile, "email"));
    const QString telephone = shell::normaliseIdentifier(idTextOrEmpty(m_profile, "telephone"));
    const QString& identifier = credential->identifiant;
    // The empty test matters because a profile without a telephone could otherwise match a
    // credential without an identifier.
    if (identifier.isEmpty() || (identifier != email && identifier != telephone))
        co_return; // another account's credential stays
    std::optional<QString> verifier;
    // Without a salt nothing can be derived; the verifier stays empty and the old credential is
    // removed below.
    if (!salt.isEmpty()) {
        // The arguments, m_limits included, are copied for the worker, so the derivation does not
        // depend on the screen's lifetime.
        QFuture<std::optional<QString>> derivation =
            QtConcurrent::run(shell::deriveCredential, salt, identifier, password, m_limits);
        verifier = co_await derivation;
    }
    // Even when the screen has gone meanwhile: the storage outlives it.
    if (verifier)
        storage->write(shell::keys::localSecret, shell::credentialJson(identifier, *verifier));
    else
        storage->remove(shell::keys::localSecret); // never a credential that opens with the old password
}

// Nothing is sent without a confirmation: a missing dialog service counts as a refusal, and the
// typed password then stays in its field.
void ProfileScreen::deactivate() {
    if (m_busy)
        return;
    runtime::Dialogs* dialogs = context().dialogs;
    if (!dialogs || !dialogs->confirm(QStringLiteral("Désactiver votre compte maintenant ?")))
        return;
    setBusy(true);
    m_success->clear();
    m_error->clear();
    runDeactivation(m_deactivationPassword->text());
}

QCoro::Task<> ProfileScreen::runDeactivation(QString password) {
    QPointer<ProfileScreen> self(this);
    const QJsonObject body{{QStringLiteral("password"), password}};
    const sync::RequestOptions options;
    auto request = context().api->post(QStringLiteral("/me/desactiver"), body, options);
    auto answer = awaitAction(std::move(request), QStringLiteral("Impossible de désactiver le compte."));
    const std::optional<QJsonObject> reply = co_await std::move(answer);
    if (!self || !reply)
        co_return;
    // Read before the signal, so nothing after the emission goes through the screen, which a
    // receiver might close. finish() is not called on success: the forms stay locked until the
    // session ends.
    shell::AuthSession* auth = context().auth;
    emit actionFinished();
    // Last: the sign-in screen replaces this one.
    if (auth)
        auth->endDeactivatedSession();
}

// Independent of the busy flag, so the rules can be read while an action is running. The success
// banner is left as it is.
void ProfileScreen::openPage(const QString& path) {
    host::Opener* opener = context().host.opener;
    if (!opener || !context().api)
        return;
    try {
        opener->openUrl(context().api->rootUrl() + path);
    } catch (const host::HostError& error) {
        m_error->showError(error.message());
    }
}

} // namespace brevaro::screens::profile
