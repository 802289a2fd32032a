#pragma once

#include <QPointer>
#include <QWebEnginePage>
#include <QWidget>
#include <optional>

class QStackedLayout;
class QWebEngineView;
class QWebEngineNewWindowRequest;

namespace brevaro::host {
class Opener;
}
namespace brevaro::runtime {
class NetworkFlag;
}

namespace brevaro::shell {

struct FrameServices;

// The portal's page. It is given no host service and no channel to the
// interface: the only ways out are the navigation hook and new windows.
class PortalPage : public QWebEnginePage {
    Q_OBJECT
public:
    PortalPage(host::Opener* opener, QObject* parent = nullptr);

signals:
    // The portal went back to the interface's origin: open that desktop address.
    void nativeAddressRequested(const QString& address);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;

private:
    void openOutside(const QUrl& url);
    void onNewWindow(QWebEngineNewWindowRequest& request);

    host::Opener* m_opener;
};

// The web portal shown full-window. Online it loads the bridge address (again
// whenever the connectivity or the target changes) behind a waiting screen;
// offline it explains that the portal needs the network. The web engine is
// started only the first time an online portal is shown.
class PortalScreen : public QWidget {
    Q_OBJECT
public:
    enum class State { Offline, Connecting, Loaded };

    PortalScreen(FrameServices& services, runtime::NetworkFlag* network, host::Opener* opener,
                 QWidget* parent = nullptr);
    ~PortalScreen() override;

    // Shows the portal with this target; returnPath is the desktop path the
    // portal is told to come back to.
    void open(const std::optional<QString>& target, const QString& returnPath);

    State state() const { return m_state; }
    bool hasWebView() const { return m_view != nullptr; }
    const std::optional<QString>& target() const { return m_target; }

signals:
    void nativeAddressRequested(const QString& address);
    void homeRequested();

private:
    void reload();
    void ensureView();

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
    QWebEngineView* m_view = nullptr;
    PortalPage* m_page = nullptr;
};

} // namespace brevaro::shell
