/*
 * Turns the router's current address into what the window shows: the native view, with side bar,
 * header and one screen, or the web portal. Route and network changes both lead to render(), which
 * works out the home kind and picks the mode. Entering one mode throws away the other's widgets,
 * so the pointers into the native view are null while the portal shows. refresh() awaits a
 * synchronisation and raises a version number that is part of the screen's key, which makes
 * render() build the screen again.
 */
#include "ui/shell/frame/Frame.h"

#include "ui/runtime/Clock.h"
#include "ui/runtime/NetworkFlag.h"
#include "ui/runtime/Timers.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/frame/AssistantButton.h"
#include "ui/shell/frame/DatabaseBand.h"
#include "ui/shell/frame/FrameHeader.h"
#include "ui/shell/frame/MouseHistoryButtons.h"
#include "ui/shell/frame/Sidebar.h"
#include "ui/shell/frame/UnknownPathScreen.h"
#include "ui/shell/portal/PortalBridge.h"
#include "ui/shell/portal/PortalScreen.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace brevaro::shell {

namespace {

// Takes a widget out of the window at once and deletes it once control is
// back in the event loop: the press that leads here may come from inside it.
void removeAndDeleteLater(QWidget* widget) {
    if (!widget)
        return;
    widget->hide();
    // Unparenting also takes the widget out of its layout, so a replacement can be added right
    // away.
    widget->setParent(nullptr);
    widget->deleteLater();
}

// A screen that is gone leaves its many small blocks free between the ones
// that stay (font and style caches); without this the allocator keeps their
// pages. It costs well under a millisecond per route.
void releaseFreedHeap() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

Frame::Frame(AppContext& context, const QString& databaseError, FrameServices services,
             const ScreenRegistry* registry, const QString& initialAddress, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_services(std::move(services))
    , m_registry(registry)
    , m_databaseError(databaseError)
    , m_router(new Router(&registry->routes(), QStringLiteral("/"), this)) {
    setObjectName(QStringLiteral("frame"));
    setProperty("brevaroRouter", QVariant::fromValue<QObject*>(m_router));
    // The user is read afresh at each redirect check, so a change of user counts without
    // rebuilding the router. Without a user service the registry is asked as for nobody.
    m_router->setRedirect([this](const Route& route) {
        return m_registry->redirectFor(route,
                                       m_services.currentUser ? m_services.currentUser() : std::nullopt);
    });
    m_modes = new QStackedLayout(this);
    m_modes->setContentsMargins(0, 0, 0, 0);

    connect(m_router, &Router::routeChanged, this, &Frame::render);
    // Going on or off line can swap the portal home for a native one while the address stays the
    // same, so no route change would trigger it.
    if (m_context.network)
        connect(m_context.network, &runtime::NetworkFlag::onlineChanged, this, &Frame::render);

    auto* back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    connect(back, &QShortcut::activated, m_router, &Router::back);
    auto* forward = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Right), this);
    connect(forward, &QShortcut::activated, m_router, &Router::forward);
    new MouseHistoryButtons(this, m_router);

    // The router already stands at "/", so that case is drawn directly. Other addresses rely on
    // routeChanged to call render(), which is why the connection and m_modes must be in place
    // before this point.
    if (initialAddress != QLatin1String("/"))
        m_router->replace(initialAddress);
    else
        render();
}

Frame::~Frame() {
    // Everything that uses the frame's services goes while they still exist:
    // the members are destroyed before the base class deletes the children.
    delete m_screen.data();
    delete m_nativeView.data();
    delete m_portal.data();
}

Sidebar* Frame::sidebar() const {
    return m_sidebar;
}
FrameHeader* Frame::header() const {
    return m_header;
}
PortalScreen* Frame::portal() const {
    return m_portal;
}

bool Frame::isOnline() const {
    // Without a network flag the frame counts as online.
    return m_context.network ? m_context.network->isOnline() : true;
}

void Frame::render() {
    const Route& route = m_router->current();
    const std::optional<QJsonObject> user = m_services.currentUser ? m_services.currentUser() : std::nullopt;
    const bool online = isOnline();
    // Without a portal to go to, the home is the role's own, as offline.
    const bool portalHome = online && !m_portalUnavailable;
    // With the portal marked unavailable while online, portalHome is false and the service gets
    // (user, false, true), the same arguments as offline.
    const HomeKind kind =
        m_services.homeKind ? m_services.homeKind(user, portalHome, !portalHome) : HomeKind::Dossiers;

    // The second argument tells whether "/" itself stands for the portal. This branch returns
    // before the side bar, header and screen are touched, as they do not exist in portal mode.
    if (const std::optional<PortalRequest> portal =
            portalRequestFor(route, route.path == QLatin1String("/") && kind == HomeKind::WebPortal)) {
        // The return path recorded by openWebPage() counts for the address it was recorded with; a
        // portal page reached otherwise goes back to "/finances".
        const QString returnPath = m_portalReturn && m_portalReturn->first == route.address()
                                       ? m_portalReturn->second
                                       : QStringLiteral("/finances");
        showPortal(portal->target, returnPath);
        return;
    }
    // Once a native route shows, the recorded way back is spent; a later visit to the same portal
    // address gets the default.
    m_portalReturn.reset();
    // Must come first: it creates the side bar, header and screen layout that the next lines use
    // without a null check.
    showNativeView();
    m_sidebar->setCurrentPath(route.path);
    m_sidebar->refreshUser();
    updateHeader();
    replaceScreen(route, kind);
}

void Frame::showNativeView() {
    // The portal does not survive a return to the native view; showPortal() makes a new one next
    // time.
    if (m_portal) {
        removeAndDeleteLater(m_portal);
        m_portal = nullptr;
    }
    if (m_nativeView) {
        m_modes->setCurrentWidget(m_nativeView);
        return;
    }
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("nativeView"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_databaseError.isEmpty())
        column->addWidget(new DatabaseBand(view));
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    column->addLayout(body, 1);

    m_sidebar = new Sidebar(m_services, m_context.network, view);
    connect(m_sidebar, &Sidebar::navigateRequested, m_router, &Router::navigate);
    connect(m_sidebar, &Sidebar::webPortalRequested, this, &Frame::openWebPage);
    connect(m_sidebar, &Sidebar::signOutRequested, this, [this] {
        if (m_services.signOut)
            m_services.signOut();
        emit signedOut();
    });
    body->addWidget(m_sidebar);

    auto* main = new QWidget(view);
    main->setObjectName(QStringLiteral("frameMain"));
    auto* mainColumn = new QVBoxLayout(main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(0);
    m_header = new FrameHeader(main);
    connect(m_header, &FrameHeader::refreshRequested, this, [this] { refresh(); });
    mainColumn->addWidget(m_header);
    auto* host = new QWidget(main);
    host->setObjectName(QStringLiteral("screenHost"));
    m_screenLayout = new QVBoxLayout(host);
    m_screenLayout->setContentsMargins(0, 0, 0, 0);
    mainColumn->addWidget(host, 1);
    body->addWidget(main, 1);

    // Parented to the main column but left out of its layout, so it floats over header and screen
    // and stays when the screen is replaced.
    auto* assistant = new AssistantButton(main);
    connect(assistant, &AssistantButton::clicked, this, &Frame::assistantRequested);

    m_nativeView = view;
    // An empty key matches no route, so replaceScreen() is bound to fill the new host.
    m_screenKey.clear();
    m_modes->addWidget(view);
    m_modes->setCurrentWidget(view);
}

void Frame::showPortal(const std::optional<QString>& target, const QString& returnPath) {
    if (m_nativeView) {
        // Leaving the frame: its screen and side bar go, as they would on any route change.
        removeAndDeleteLater(m_nativeView);
        // These point into the view just removed and would dangle once it is deleted.
        // updateHeader() and showNativeView() also take the nulls as the sign that the view is
        // gone.
        m_nativeView = nullptr;
        m_sidebar = nullptr;
        m_header = nullptr;
        m_screen = nullptr;
        m_screenLayout = nullptr;
        m_screenKey.clear();
    }
    if (!m_portal) {
        m_portal =
            new PortalScreen(m_services, m_context.network, m_context.host.opener,
                             m_context.host.appInfo ? m_context.host.appInfo->userAgent() : QString(), this);
        connect(m_portal, &PortalScreen::nativeAddressRequested, m_router, &Router::navigate);
        connect(m_portal, &PortalScreen::homeRequested, this, [this] {
            // Leaving a portal that cannot be shown: the native home stands behind it.
            if (m_portal && m_portal->state() == PortalScreen::State::Unavailable)
                m_portalUnavailable = true;
            if (m_router->currentPath() == QLatin1String("/"))
                render(); // the portal was the home: the same path now shows the native one
            else
                m_router->navigate(QStringLiteral("/"));
        });
        m_modes->addWidget(m_portal);
    }
    m_modes->setCurrentWidget(m_portal);
    // Runs on each render() in portal mode, a network change included, so an existing portal may
    // be asked for the same target again.
    m_portal->open(target, returnPath);
}

void Frame::openWebPage(const QString& webPath) {
    if (webPath.isEmpty() || !isOnline())
        return;
    QUrlQuery query;
    // Encoding keeps the web path in one piece: a "&" in it becomes "%26" and cannot end the value
    // early.
    query.addQueryItem(QStringLiteral("path"), QString::fromLatin1(QUrl::toPercentEncoding(webPath)));
    // A web-only item of the menu gives the portal the interface's home as its way back.
    const QString address =
        Route::parse(QStringLiteral("/page-web?") + query.toString(QUrl::FullyEncoded)).address();
    // Set before navigating, since render() reads it as soon as the route changes. The address
    // went through Route::parse() so that it has the same form as the route.address() it is
    // compared with.
    m_portalReturn = std::pair(address, QStringLiteral("/"));
    m_router->navigate(address);
}

void Frame::replaceScreen(const Route& route, HomeKind kind) {
    // The key says when a screen can stay. Address "/finances" at version 2 gives "/finances||2",
    // so a network change leaves that screen alone, while "/" also carries the home kind and is
    // rebuilt when that changes.
    const QString key = route.address() + QLatin1Char('|') +
                        (route.path == QLatin1String("/") ? homeKindCode(kind) : QString()) +
                        QLatin1Char('|') + QString::number(m_refreshVersion);
    if (key == m_screenKey && m_screen)
        return;
    m_screenKey = key;
    if (m_screen) {
        // Tied to destroyed because deletion is deferred: trimming now would find the old screen's
        // memory still in use.
        connect(m_screen, &QObject::destroyed, this, &releaseFreedHeap);
        removeAndDeleteLater(m_screen);
    }
    m_screen = buildScreen(route, kind);
    m_screenLayout->addWidget(m_screen);
    m_screen->show();
}

// Does not return null, which replaceScreen() counts on: a missing descriptor or factory, a null
// result and a std::exception all end in the unknown path screen. The home is looked up by kind,
// other routes by pattern.
QWidget* Frame::buildScreen(const Route& route, HomeKind kind) {
    const ScreenDescriptor* descriptor =
        route.path == QLatin1String("/") ? m_registry->homeScreen(kind) : m_registry->find(route.pattern);
    if (descriptor && descriptor->factory) {
        try {
            if (QWidget* screen = descriptor->factory(m_context, route)) {
                // A name the screen set for itself wins over the registry's title.
                if (screen->accessibleName().isEmpty())
                    screen->setAccessibleName(descriptor->title);
                return screen;
            }
        } catch (const std::exception& e) {
            qWarning().noquote() << "Écran impossible à ouvrir :" << route.path << e.what();
        }
    }
    return new UnknownPathScreen(route.path);
}

void Frame::updateHeader() {
    // Null while the portal shows; a refresh that ends, or a message that expires, can still call
    // this then.
    if (!m_header)
        return;
    const std::optional<QJsonObject> user = m_services.currentUser ? m_services.currentUser() : std::nullopt;
    // The date is taken after conversion to local time: 23:30 UTC is already the next day at
    // UTC+1.
    const QDate today = m_context.clock ? m_context.clock->now().toLocalTime().date() : QDate::currentDate();
    m_header->setUser(user, today);
    m_header->setOnline(isOnline());
    m_header->setRefreshing(m_refreshing);
    m_header->setMessage(m_refreshMessage);
}

bool Frame::isDatabaseBandShown() const {
    // The band lives inside the native view, so this is false while the portal shows, even after a
    // database failure.
    return m_nativeView && m_nativeView->findChild<DatabaseBand*>();
}

QString Frame::messageForStatus(sync::SyncResult::Status status) {
    switch (status) {
    case sync::SyncResult::Status::Synced:
        return QStringLiteral("Actualisé");
    case sync::SyncResult::Status::Offline:
        return QStringLiteral("Données locales actualisées");
    case sync::SyncResult::Status::Unauthenticated:
        return QStringLiteral("Session absente");
    case sync::SyncResult::Status::Failed:
        // Leaves the switch for the failure text below, which also serves a value outside the
        // enum.
        break;
    }
    return QStringLiteral("Échec de synchronisation");
}

QCoro::Task<> Frame::refresh() {
    if (m_refreshing)
        co_return;
    // The frame may be deleted while the synchronisation is awaited; this guard is checked before
    // a member is touched again.
    QPointer<Frame> self(this);
    m_refreshing = true;
    m_refreshMessage.clear();
    // Disarms the timer of an earlier message: if that one holds ticket 2, the count is now 3 and
    // its callback does nothing.
    ++m_messageTicket;
    updateHeader();

    std::optional<sync::SyncResult> result;
    // Without a service, or after an exception, result stays empty: the button is freed again, but
    // no message appears and no screen is rebuilt. Exceptions stop here because the click handler
    // drops the returned task.
    if (m_services.triggerSync) {
        try {
            result = co_await m_services.triggerSync();
        } catch (const std::exception& e) {
            qWarning().noquote() << "[Sync] Actualisation interrompue :" << e.what();
        } catch (...) {
            qWarning().noquote() << "[Sync] Actualisation interrompue.";
        }
    }
    if (!self)
        co_return;
    // Reset before render(), which passes the flag on to the header.
    m_refreshing = false;
    // A Failed or Offline status is a result too, so it also rebuilds the screen and shows its
    // message.
    if (result) {
        // A new version throws the current screen away and builds it again.
        ++m_refreshVersion;
        m_refreshMessage = messageForStatus(result->status);
        const quint64 ticket = ++m_messageTicket;
        auto clear = [this, ticket] {
            if (ticket != m_messageTicket)
                return; // a later refresh owns the message now
            m_refreshMessage.clear();
            updateHeader();
        };
        if (m_context.timers)
            m_context.timers->singleShot(refreshMessageMs, this, clear);
        else
            QTimer::singleShot(refreshMessageMs, this, clear);
        render();
    }
    // Needed when there was no result, as render() did not run and the header would still show a
    // refresh in progress.
    updateHeader();
}

} // namespace brevaro::shell
