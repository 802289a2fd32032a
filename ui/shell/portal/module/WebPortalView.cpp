// The web portal's view on Qt WebEngine, built as a module of its own (see
// PortalView.h). It only adapts the web engine to the hooks: what the portal
// may do is decided by the screen in the shell.
#include "ui/shell/portal/PortalBridge.h"
#include "ui/shell/portal/PortalView.h"

#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace brevaro::shell {

namespace {

// The interface's origin must be a known, secure scheme for a portal
// navigation to it to reach acceptNavigationRequest. The web engine reads its
// schemes once, when its first profile or page is made: the first view made
// here comes before any of them in this process.
void registerAppScheme() {
    static const bool done = [] {
        QWebEngineUrlScheme scheme(appScheme.toLatin1());
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    Q_UNUSED(done);
}

// Without a handler the web engine treats our scheme as an outside protocol
// and never asks the page about it. This one serves nothing: every navigation
// to the origin is refused in the page before it gets here.
class RefusingSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
};

void ensureSchemeHandler(QWebEngineProfile* profile) {
    const QByteArray scheme = appScheme.toLatin1();
    if (!profile->urlSchemeHandler(scheme))
        profile->installUrlSchemeHandler(scheme, new RefusingSchemeHandler(profile));
}

// The portal's page. It is given no host service and no channel to the
// interface: the only ways out are the navigation hook and new windows.
class PortalPage final : public QWebEnginePage {
public:
    PortalPage(const PortalViewHooks& hooks, QObject* parent)
        : QWebEnginePage(parent)
        , m_hooks(hooks) {
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
            if (m_hooks.newWindow)
                m_hooks.newWindow(request.requestedUrl());
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return m_hooks.acceptNavigation && m_hooks.acceptNavigation(url, isMainFrame);
    }
    QWebEnginePage* createWindow(WebWindowType) override {
        // No second window: newWindowRequested hands the address to the screen.
        return nullptr;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {
        // Not forwarded to the log: the portal's addresses carry the session token.
    }

private:
    const PortalViewHooks& m_hooks;
};

class WebPortalView final : public QWebEngineView, public PortalView {
public:
    WebPortalView(QWidget* parent, const PortalViewHooks& hooks)
        : QWebEngineView(parent)
        , m_hooks(hooks) {
        ensureSchemeHandler(QWebEngineProfile::defaultProfile());
        if (!m_hooks.userAgent.isEmpty())
            QWebEngineProfile::defaultProfile()->setHttpUserAgent(m_hooks.userAgent);
        m_page = new PortalPage(m_hooks, nullptr);
        m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        setPage(m_page);
        connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            if (m_hooks.loadFinished)
                m_hooks.loadFinished(ok);
        });
    }
    ~WebPortalView() override {
        // The page goes before the view that shows it, as the web engine expects.
        setPage(nullptr);
        delete m_page;
    }

    QWidget* widget() override { return this; }
    void load(const QUrl& url) override { QWebEngineView::load(url); }
    void stop() override { QWebEngineView::stop(); }

private:
    const PortalViewHooks m_hooks;
    PortalPage* m_page = nullptr;
};

} // namespace

} // namespace brevaro::shell

extern "C" Q_DECL_EXPORT brevaro::shell::PortalView*
brevaro_portal_create_view_v2(QWidget* parent, const brevaro::shell::PortalViewHooks* hooks) {
    brevaro::shell::registerAppScheme();
    return new brevaro::shell::WebPortalView(parent, hooks ? *hooks : brevaro::shell::PortalViewHooks{});
}
