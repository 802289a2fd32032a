#pragma once

#include "ui/shell/portal/PortalView.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QStackedLayout;

namespace brevaro::host {
class Opener;
}
namespace brevaro::runtime {
class NetworkFlag;
}

namespace brevaro::shell {

struct FrameServices;

// The web portal shown full-window. Online it loads the bridge address (again
// whenever the connectivity or the target changes) behind a waiting screen;
// offline it explains that the portal needs the network. The web engine is
// loaded (from its module) only the first time an online portal is shown;
// when it cannot be, or must not be (run by root, see webEngineWouldAbort),
// the screen says so instead of the portal.
class PortalScreen : public QWidget {
    Q_OBJECT
public:
    enum class State { Offline, Connecting, Loaded, Unavailable };

    PortalScreen(FrameServices& services, runtime::NetworkFlag* network, host::Opener* opener,
                 QString userAgent, QWidget* parent = nullptr);
    ~PortalScreen() override;

    // Shows the portal with this target; returnPath is the desktop path the
    // portal is told to come back to.
    void open(const std::optional<QString>& target, const QString& returnPath);

    State state() const { return m_state; }
    bool hasWebView() const { return m_viewWidget != nullptr; }
    const std::optional<QString>& target() const { return m_target; }

signals:
    void nativeAddressRequested(const QString& address);
    void homeRequested();

private:
    void reload();
    void showUnavailable(const QString& text);
    bool ensureView();
    bool acceptNavigation(const QUrl& url, bool isMainFrame);
    void openOutside(const QUrl& url);
    void onLoadFinished();

    FrameServices& m_services;
    runtime::NetworkFlag* m_network;
    host::Opener* m_opener;
    std::optional<QString> m_target;
    QString m_returnPath = QStringLiteral("/finances");
    bool m_opened = false;
    State m_state = State::Offline;

    QStackedLayout* m_stack = nullptr;
    QWidget* m_connecting = nullptr;
    QWidget* m_offline = nullptr;
    QWidget* m_unavailable = nullptr;
    QLabel* m_unavailableText = nullptr;
    // The hooks outlive the view, which holds a copy of them and is deleted first.
    PortalViewHooks m_hooks;
    PortalView* m_view = nullptr;
    QPointer<QWidget> m_viewWidget;
};

} // namespace brevaro::shell
