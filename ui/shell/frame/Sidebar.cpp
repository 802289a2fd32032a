/*
 * Builds the side bar's fixed widgets once, then refills the badges of the school card and the
 * content of the menu area whenever their data changes. A load leaves its outcome in m_view or
 * m_error, and rebuildCard and rebuildMenu draw from there; the menu also depends on the folded
 * titles, the online flag and the current path. Clicks on links and menu entries leave as signals,
 * so the owner does the navigation. The services object is held by reference and must outlive the
 * side bar.
 */
#include "ui/shell/frame/Sidebar.h"

#include "ui/kit/Button.h"
#include "ui/kit/Colors.h"
#include "ui/resources/Resources.h"
#include "ui/runtime/NetworkFlag.h"
#include "ui/shell/frame/FrameIcons.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevaro::shell {

namespace {

// A missing key or a value that is not a string gives an empty string, which the callers treat as
// not given.
QString text(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString();
}

QLabel* logoLabel(int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Drawn at twice the asked size and shown with a pixel ratio of 2: a size of 40 gives an 80 by
    // 80 pixmap in a 40 by 40 label, which stays sharp on dense screens.
    QPixmap pm(size * 2, size * 2);
    // A new pixmap has undefined content, so it is cleared first; if the SVG cannot be read, the
    // label is simply transparent.
    pm.fill(Qt::transparent);
    QSvgRenderer renderer(resources::kLogo);
    if (renderer.isValid()) {
        QPainter p(&pm);
        renderer.render(&p);
    }
    pm.setDevicePixelRatio(2.0);
    label->setPixmap(pm);
    label->setFixedSize(size, size);
    label->setAccessibleName(QStringLiteral("Brevaro"));
    return label;
}

} // namespace

// Without a user the result is "U"; a user with only the nom "Durand" gives "UD".
QString profileInitials(const std::optional<QJsonObject>& user) {
    const QString prenom = user ? text(*user, "prenom") : QString();
    const QString nom = user ? text(*user, "nom") : QString();
    const QString first = prenom.isEmpty() ? QStringLiteral("U") : prenom.left(1);
    return (first + nom.left(1)).toUpper();
}

QString profileDisplayName(const std::optional<QJsonObject>& user) {
    QString shown = user ? text(*user, "prenom") : QString();
    // The name field is read only when prenom is empty, so prenom "Ana" with nom "Roy" gives "Ana
    // Roy" whatever name holds.
    if (shown.isEmpty() && user)
        shown = text(*user, "name");
    if (shown.isEmpty())
        shown = QStringLiteral("Utilisateur");
    return shown + QLatin1Char(' ') + (user ? text(*user, "nom") : QString());
}

// Without a network flag the bar counts as online for good, since nothing else changes m_online.
// The calls at the end of the constructor write to the labels, links and menu area, so they must
// stay after the code that creates them.
Sidebar::Sidebar(FrameServices& services, runtime::NetworkFlag* network, QWidget* parent)
    : QFrame(parent)
    , m_services(services)
    , m_network(network)
    , m_online(network ? network->isOnline() : true) {
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(272);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 16, 12, 12);
    column->setSpacing(12);

    // Brand.
    auto* brand = new QHBoxLayout;
    brand->setSpacing(10);
    brand->addWidget(logoLabel(40, this));
    auto* brandText = new QVBoxLayout;
    brandText->setSpacing(0);
    auto* brandName = new QLabel(QStringLiteral("Brevaro"), this);
    brandName->setObjectName(QStringLiteral("sidebarBrandName"));
    auto* tag = new QLabel(QStringLiteral("ERP scolaire premium"), this);
    tag->setObjectName(QStringLiteral("sidebarBrandTag"));
    QFont tagFont = tag->font();
    tagFont.setCapitalization(QFont::SmallCaps);
    tag->setFont(tagFont);
    brandText->addWidget(brandName);
    brandText->addWidget(tag);
    brand->addLayout(brandText);
    brand->addStretch();
    column->addLayout(brand);

    // School card.
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("schoolCard"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(14, 12, 14, 12);
    cardLayout->setSpacing(8);
    m_schoolName = new QLabel(card);
    m_schoolName->setObjectName(QStringLiteral("schoolName"));
    m_schoolName->setWordWrap(true);
    cardLayout->addWidget(m_schoolName);
    m_badges = new QHBoxLayout;
    m_badges->setSpacing(6);
    cardLayout->addLayout(m_badges);
    column->addWidget(card);

    // Menu.
    m_menuArea = new QScrollArea(this);
    m_menuArea->setObjectName(QStringLiteral("menuArea"));
    m_menuArea->setFrameShape(QFrame::NoFrame);
    m_menuArea->setWidgetResizable(true);
    m_menuArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The stretch of 1 gives the menu all the spare height, which keeps the footer links and the
    // profile line at the bottom.
    column->addWidget(m_menuArea, 1);

    // Footer.
    m_syncLink = new MenuEntry(QStringLiteral("Diagnostic sync"), icons::refresh, this);
    m_settingsLink = new MenuEntry(QStringLiteral("Paramètres locaux"), icons::settings, this);
    connect(m_syncLink, &QAbstractButton::clicked, this,
            [this] { emit navigateRequested(QStringLiteral("/sync-status")); });
    connect(m_settingsLink, &QAbstractButton::clicked, this,
            [this] { emit navigateRequested(QStringLiteral("/parametres")); });
    column->addWidget(m_syncLink);
    column->addWidget(m_settingsLink);

    auto* profileLine = new QHBoxLayout;
    profileLine->setSpacing(4);
    auto* profile = new QPushButton(this);
    profile->setObjectName(QStringLiteral("profileLink"));
    profile->setToolTip(QStringLiteral("Mon profil"));
    profile->setCursor(Qt::PointingHandCursor);
    // A push button takes its size hint from its own text and icon, not from a layout placed
    // inside it, so the room for the 32 pixel initials and the two lines of text is reserved by
    // hand.
    profile->setMinimumHeight(48);
    auto* profileLayout = new QHBoxLayout(profile);
    profileLayout->setContentsMargins(6, 4, 6, 4);
    profileLayout->setSpacing(10);
    m_initials = new QLabel(profile);
    m_initials->setObjectName(QStringLiteral("profileInitials"));
    m_initials->setFixedSize(32, 32);
    m_initials->setAlignment(Qt::AlignCenter);
    profileLayout->addWidget(m_initials);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    m_profileName = new QLabel(profile);
    m_profileName->setObjectName(QStringLiteral("profileName"));
    auto* sub = new QLabel(QStringLiteral("Mon profil"), profile);
    sub->setObjectName(QStringLiteral("profileSub"));
    names->addWidget(m_profileName);
    names->addWidget(sub);
    profileLayout->addLayout(names, 1);
    // The labels lie on top of the button; mouse events pass through them, so the whole surface
    // acts as one button.
    for (QLabel* l : {m_initials, m_profileName, sub})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_profileLink = profile;
    connect(profile, &QPushButton::clicked, this,
            [this] { emit navigateRequested(QStringLiteral("/profil")); });
    profileLine->addWidget(profile, 1);

    QToolButton* signOut = kit::makeIconButton(QStringLiteral("logout"), QStringLiteral("Déconnexion"), this);
    signOut->setObjectName(QStringLiteral("signOut"));
    signOut->setToolTip(QStringLiteral("Déconnexion"));
    // No confirmation: the session ends at once.
    connect(signOut, &QToolButton::clicked, this, &Sidebar::signOutRequested);
    profileLine->addWidget(signOut);
    column->addLayout(profileLine);

    if (m_network) {
        connect(m_network, &runtime::NetworkFlag::onlineChanged, this, [this](bool online) {
            // The flag is stored before the reload, which passes m_online on to load.
            m_online = online;
            reload();
        });
    }

    // This also fills the school card, so only the footer and the menu remain to be set up after
    // it.
    refreshUser();
    updateFooter();
    rebuildMenu();
    // A QCoro task starts at once, so load runs up to its first wait inside this call, and the
    // menu already shows the loading text or a result when the constructor returns. Letting go of
    // the returned task does not stop it.
    load(m_online);
}

// Only the active marks change; the menu is not rebuilt, so its widgets and scroll position stay.
// The footer links are not inside the menu area, hence the separate call for them.
void Sidebar::setCurrentPath(const QString& path) {
    if (path == m_currentPath)
        return;
    m_currentPath = path;
    updateFooter();
    // Entries that open the web portal carry no nativePath property and so pass an empty path
    // here.
    for (MenuEntry* entry : m_menuArea->findChildren<MenuEntry*>())
        entry->setActive(isMenuItemActive(entry->property("nativePath").toString(), m_currentPath));
}

// The school card is rebuilt as well, because its role badge and its fallback for the school name
// come from the user record.
void Sidebar::refreshUser() {
    const std::optional<QJsonObject> user = m_services.currentUser ? m_services.currentUser() : std::nullopt;
    m_initials->setText(profileInitials(user));
    const QString name = profileDisplayName(user);
    m_profileName->setText(name);
    m_profileLink->setAccessibleName(name);
    rebuildCard();
}

void Sidebar::reload() {
    // Reloads started by a change of connectivity are counted too; the first load, made by the
    // constructor, is not.
    ++m_retries;
    load(m_online);
}

QCoro::Task<> Sidebar::load(bool online) {
    // The side bar may be destroyed during the wait below. This guard turns null in that case and
    // is tested before any member is read again.
    QPointer<Sidebar> self(this);
    // Example: load 1 is waiting when load 2 starts and sets m_ticket to 2. When load 1 resumes,
    // its ticket no longer matches and it leaves, without clearing m_loading, which still belongs
    // to load 2.
    const quint64 ticket = ++m_ticket;
    m_loading = true;
    // A menu already on screen stays there during a reload; only an empty one gives way to the
    // loading text.
    if (menuSections(m_view).isEmpty())
        rebuildMenu();

    NavigationLoad result;
    if (!m_services.loadNavigation) {
        result.error = QStringLiteral("Menu indisponible.");
    } else {
        try {
            result = co_await m_services.loadNavigation(online);
        } catch (const std::exception& e) {
            result = {QJsonValue(), QString::fromUtf8(e.what())};
        } catch (...) {
            // The empty error text is replaced by the general message further down.
            result = {QJsonValue(), QString()};
        }
    }
    // A load that ends after the side bar closed, or that a newer load
    // overtook, is dropped.
    if (!self || ticket != m_ticket)
        co_return;
    m_loading = false;
    // The payload alone decides: a null or undefined one is a failure even with no error text, and
    // any other one clears the previous error.
    if (!result.payload.isNull() && !result.payload.isUndefined()) {
        m_view = result.payload;
        m_error.clear();
    } else {
        // A failed load also drops the earlier view, so the menu is replaced by the panel with the
        // reason, and the school name falls back to the user record.
        m_view = QJsonValue();
        m_error = result.error.isEmpty() ? QStringLiteral("Menu indisponible.") : result.error;
    }
    rebuildCard();
    rebuildMenu();
}

void Sidebar::rebuildCard() {
    const std::optional<QJsonObject> user = m_services.currentUser ? m_services.currentUser() : std::nullopt;
    // A null view becomes an empty object, so before the first load the lookups below find nothing
    // and the fallbacks apply: the user's school, then a fixed text.
    const QJsonObject view = m_view.toObject();
    QString school =
        view.value(QLatin1String("etablissement")).toObject().value(QLatin1String("nom")).toString();
    if (school.isEmpty() && user)
        school =
            user->value(QLatin1String("etablissement")).toObject().value(QLatin1String("nom")).toString();
    if (school.isEmpty())
        school = QStringLiteral("Oska Desktop");
    m_schoolName->setText(school);

    // Taking an item out of a layout does not delete its widget, so both are deleted here. The
    // stretch has no widget, and deleting null does nothing. Immediate deletion is possible
    // because the badges are plain labels that never start a rebuild themselves.
    while (QLayoutItem* item = m_badges->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString role = user ? user->value(QLatin1String("role")).toString() : QString();
    const std::optional<QString> roleLabel = m_services.menuLabel ? m_services.menuLabel(role) : std::nullopt;
    // No badge appears when the label service is unset, knows no label for the role, or returns an
    // empty one.
    if (roleLabel && !roleLabel->isEmpty()) {
        auto* badge = new QLabel(*roleLabel);
        badge->setObjectName(QStringLiteral("roleBadge"));
        badge->setProperty("badge", true);
        m_badges->addWidget(badge);
    }
    const QString year = view.value(QLatin1String("annee_scolaire")).toString();
    if (!year.isEmpty()) {
        auto* badge = new QLabel(QStringLiteral("● ") + year);
        badge->setObjectName(QStringLiteral("yearBadge"));
        // The accessible name leaves out the bullet, so a screen reader gets just the year.
        badge->setAccessibleName(year);
        badge->setProperty("badge", true);
        m_badges->addWidget(badge);
    }
    // The loop above removed the stretch with the badges, so each rebuild adds it again to keep
    // them packed at the start of the row.
    m_badges->addStretch();
}

void Sidebar::updateFooter() {
    // Both links need an exact match: "/parametres" marks the settings link, a longer path below
    // it does not.
    m_syncLink->setActive(m_currentPath == QLatin1String("/sync-status"));
    m_settingsLink->setActive(m_currentPath == QLatin1String("/parametres"));
}

// Folding is remembered by title, so it survives a reload that brings the same title, and two
// sections with one title fold together.
void Sidebar::toggleSection(const QString& title) {
    if (m_folded.contains(title))
        m_folded.remove(title);
    else
        m_folded.insert(title);
    rebuildMenu();
}

// A native path takes precedence when an item has both kinds. Native entries are not disabled
// offline; the others are usable only online and with a web path, so an item with neither path is
// disabled.
MenuEntry* Sidebar::buildItem(const MenuItem& item, QWidget* parent) {
    auto* entry = new MenuEntry(item.label, item.icon, parent);
    entry->setProperty("itemKey", item.key);
    if (!item.nativePath.isEmpty()) {
        entry->setProperty("nativePath", item.nativePath);
        entry->setActive(isMenuItemActive(item.nativePath, m_currentPath));
        // The path is copied for the click handler, because the item belongs to a list local to
        // rebuildMenu that is gone by the time of a click.
        const QString path = item.nativePath;
        connect(entry, &QAbstractButton::clicked, this, [this, path] { emit navigateRequested(path); });
    } else {
        entry->setUsable(m_online && !item.webPath.isEmpty());
        const QString webPath = item.webPath;
        // The flag is read again at the click: when the connection drops, the entries keep the
        // state they were built with until the reload ends and rebuilds the menu.
        connect(entry, &QAbstractButton::clicked, this, [this, webPath] {
            if (m_online && !webPath.isEmpty())
                emit webPortalRequested(webPath);
        });
    }
    return entry;
}

// The panel is created without a parent; the layout it is added to in rebuildMenu gives it one and
// with it an owner.
QWidget* Sidebar::buildPanel() {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("menuPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("Menu indisponible"), panel);
    title->setObjectName(QStringLiteral("menuPanelTitle"));
    layout->addWidget(title);
    const QString reason =
        m_error.isEmpty() ? QStringLiteral("Le menu n’a pas encore été téléchargé sur ce poste.") : m_error;
    // The advice follows the connection at the time of building; a change of connectivity starts a
    // reload, which builds the content anew.
    const QString advice = m_online
                               ? QStringLiteral(" Réessayez, ou reconnectez-vous si le problème persiste.")
                               : QStringLiteral(" Reconnectez-vous une fois en ligne pour le télécharger.");
    auto* body = new QLabel(reason + advice, panel);
    body->setObjectName(QStringLiteral("menuPanelText"));
    body->setWordWrap(true);
    layout->addWidget(body);
    auto* retry = new QPushButton(icons::icon(icons::refresh, QColor(kit::color::green), 14),
                                  QStringLiteral(" Réessayer"), panel);
    retry->setObjectName(QStringLiteral("menuRetry"));
    retry->setAccessibleName(QStringLiteral("Réessayer"));
    retry->setCursor(Qt::PointingHandCursor);
    connect(retry, &QPushButton::clicked, this, &Sidebar::reload);
    layout->addWidget(retry, 0, Qt::AlignLeft);
    return panel;
}

// Builds a complete new content widget and swaps it in at the end. Sections come first, then the
// loading text, then the panel, so a reload does not hide a menu that is already there.
void Sidebar::rebuildMenu() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("menuContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);

    const QList<MenuSection> sections = menuSections(m_view);
    if (!sections.isEmpty()) {
        for (const MenuSection& section : sections) {
            // A direct section is a single entry: it gets no title and cannot be folded.
            if (section.direct) {
                layout->addWidget(buildItem(*section.direct, content));
                continue;
            }
            const bool folded = m_folded.contains(section.title);
            auto* title = new SectionTitle(section.title, folded, content);
            const QString key = section.title;
            // Queued: the title button is deleted by the rebuild it starts.
            connect(
                title, &QAbstractButton::clicked, this, [this, key] { toggleSection(key); },
                Qt::QueuedConnection);
            layout->addSpacing(6);
            layout->addWidget(title);
            // A folded section keeps its title so that it can be opened again, but its entries are
            // not created. On unfolding, buildItem marks them from the current path, so path
            // changes made in between are not lost.
            if (folded)
                continue;
            for (const MenuGroup& group : section.groups) {
                auto* heading = new QLabel(group.label, content);
                heading->setObjectName(QStringLiteral("menuGroupLabel"));
                layout->addWidget(heading);
                for (const MenuItem& item : group.items)
                    layout->addWidget(buildItem(item, content));
            }
            for (const MenuItem& item : section.items)
                layout->addWidget(buildItem(item, content));
        }
    } else if (m_loading) {
        auto* loading = new QLabel(QStringLiteral("Chargement du menu…"), content);
        loading->setObjectName(QStringLiteral("menuLoading"));
        layout->addWidget(loading);
    } else {
        layout->addWidget(buildPanel());
    }
    // The stretch takes the spare height, so a short menu stays at the top.
    layout->addStretch();

    // The old content is taken out first because setWidget would delete it on the spot. That is
    // too early when the rebuild runs inside a click on one of its own widgets: "Réessayer" calls
    // reload, and load rebuilds the menu before its first wait. The deletion is therefore left to
    // the event loop.
    if (QWidget* old = m_menuArea->takeWidget()) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_menuArea->setWidget(content);
}

} // namespace brevaro::shell
