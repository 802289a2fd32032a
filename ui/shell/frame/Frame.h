#pragma once

#include "ui/shell/frame/FrameServices.h"
#include "ui/shell/frame/Router.h"
#include "ui/shell/frame/ScreenRegistry.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QStackedLayout;
class QVBoxLayout;

namespace brevaro::shell {

struct AppContext;

class FrameHeader;
class PortalScreen;
class Sidebar;

// The signed-in application: the database band, the side bar, the header, the
// screen of the current route and the assistant button; or, for the portal's
// paths, the web portal full-window and nothing else. The screen of a route is
// created when the route opens and destroyed when it is left.
class Frame : public QWidget {
    Q_OBJECT
public:
    // `registry` (not owned) holds the screens and the route table; it outlives the frame.
    Frame(AppContext& context, const QString& databaseError, FrameServices services,
          const ScreenRegistry* registry, const QString& initialAddress = QStringLiteral("/"),
          QWidget* parent = nullptr);
    ~Frame() override;

    Router& router() { return *m_router; }
    const FrameServices& services() const { return m_services; }

    // Null while the portal is shown.
    Sidebar* sidebar() const;
    FrameHeader* header() const;
    QWidget* currentScreen() const { return m_screen; }
    // Null while the desktop screens are shown.
    PortalScreen* portal() const;
    bool isDatabaseBandShown() const;

    int refreshVersion() const { return m_refreshVersion; }
    bool isRefreshing() const { return m_refreshing; }
    const QString& refreshMessage() const { return m_refreshMessage; }
    static constexpr int refreshMessageMs = 3500;

    // The refresh button: synchronise, then rebuild the current screen.
    QCoro::Task<> refresh();

    // Sends the whole window to the portal for a web-only menu item.
    void openWebPage(const QString& webPath);

    static QString messageForStatus(sync::SyncResult::Status status);

signals:
    void assistantRequested();
    void signedOut();

private:
    void render();
    // The side bar, the header and the route's screen: what shows when the portal does not.
    void showNativeView();
    void showPortal(const std::optional<QString>& target, const QString& returnPath);
    void replaceScreen(const Route& route, HomeKind kind);
    QWidget* buildScreen(const Route& route, HomeKind kind);
    void updateHeader();
    bool isOnline() const;

    AppContext& m_context;
    FrameServices m_services;
    const ScreenRegistry* m_registry;
    QString m_databaseError;
    Router* m_router;

    QStackedLayout* m_modes = nullptr;
    QPointer<QWidget> m_nativeView;
    QPointer<Sidebar> m_sidebar;
    QPointer<FrameHeader> m_header;
    QVBoxLayout* m_screenLayout = nullptr;
    QPointer<QWidget> m_screen;
    QPointer<PortalScreen> m_portal;
    QString m_screenKey;
    // The return path given for one portal address (a web-only menu item's).
    std::optional<std::pair<QString, QString>> m_portalReturn;
    // Set once the person leaves a portal that could not be shown: from then
    // on `/` is the role's native home even online.
    bool m_portalUnavailable = false;

    int m_refreshVersion = 0;
    bool m_refreshing = false;
    QString m_refreshMessage;
    quint64 m_messageTicket = 0;
};

} // namespace brevaro::shell
