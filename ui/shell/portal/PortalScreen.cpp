#include "ui/shell/portal/PortalScreen.h"

#include "host/api/Opener.h"
#include "ui/kit/Button.h"
#include "ui/kit/Spinner.h"
#include "ui/resources/Resources.h"
#include "ui/runtime/NetworkFlag.h"
#include "ui/shell/frame/FrameServices.h"
#include "ui/shell/portal/PortalBridge.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QSvgWidget>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace brevaro::shell {

namespace {

QWidget* logo(QWidget* parent) {
    auto* svg = new QSvgWidget(resources::kLogo, parent);
    svg->setFixedSize(56, 56);
    return svg;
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

bool leavesForOutside(const QUrl& url) {
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("mailto"), QStringLiteral("tel")};
    return schemes.contains(url.scheme());
}

} // namespace

// --- PortalPage -------------------------------------------------------------

PortalPage::PortalPage(host::Opener* opener, QObject* parent)
    : QWebEnginePage(parent)
    , m_opener(opener) {
    connect(this, &QWebEnginePage::newWindowRequested, this, &PortalPage::onNewWindow);
}

bool PortalPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    Q_UNUSED(type);
    if (const std::optional<QString> native = nativeAddressOf(url)) {
        // The portal hands the window back: the desktop opens its own screen.
        if (isMainFrame)
            emit nativeAddressRequested(*native);
        return false;
    }
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("about") || scheme == QLatin1String("data") ||
        scheme == QLatin1String("blob"))
        return !(isMainFrame && (scheme == QLatin1String("data") || scheme == QLatin1String("blob")));
    // mailto:, tel: and the like belong to the system's handlers; the rest is refused.
    if (isMainFrame)
        openOutside(url);
    return false;
}

QWebEnginePage* PortalPage::createWindow(WebWindowType) {
    // No second window: newWindowRequested sends the address to the system browser.
    return nullptr;
}

void PortalPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                          const QString&) {
    // Not forwarded to the log: the portal's addresses carry the session token.
}

void PortalPage::onNewWindow(QWebEngineNewWindowRequest& request) {
    openOutside(request.requestedUrl());
}

void PortalPage::openOutside(const QUrl& url) {
    if (!m_opener || !leavesForOutside(url))
        return;
    try {
        m_opener->openUrl(url.toString(QUrl::FullyEncoded));
    } catch (const std::exception&) {
        qWarning() << "Lien externe refusé par le système.";
    }
}

// --- PortalScreen -----------------------------------------------------------

PortalScreen::PortalScreen(FrameServices& services, runtime::NetworkFlag* network, host::Opener* opener,
                           QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_network(network)
    , m_opener(opener) {
    setObjectName(QStringLiteral("portalScreen"));
    setStyleSheet(QStringLiteral("#portalScreen { background: #faf8f4; }"
                                 "#portalTitle { font-family: 'Lora'; font-size: 22px; font-weight: 700;"
                                 "  color: #10151b; }"
                                 "#portalText, #portalConnecting { color: #4f5b68; }"));
    setAutoFillBackground(true);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_connecting = new QWidget(this);
    {
        auto* l = new QVBoxLayout(m_connecting);
        l->addStretch();
        l->addWidget(logo(m_connecting), 0, Qt::AlignHCenter);
        l->addSpacing(12);
        l->addWidget(new kit::SpinningRing(40, m_connecting), 0, Qt::AlignHCenter);
        auto* text = new QLabel(QStringLiteral("Connexion à votre espace..."), m_connecting);
        text->setObjectName(QStringLiteral("portalConnecting"));
        l->addWidget(text, 0, Qt::AlignHCenter);
        l->addStretch();
    }
    m_offline = new QWidget(this);
    {
        auto* l = new QVBoxLayout(m_offline);
        l->setSpacing(12);
        l->addStretch();
        l->addWidget(logo(m_offline), 0, Qt::AlignHCenter);
        auto* title = new QLabel(QStringLiteral("Mode hors ligne"), m_offline);
        title->setObjectName(QStringLiteral("portalTitle"));
        l->addWidget(title, 0, Qt::AlignHCenter);
        auto* text =
            new QLabel(QStringLiteral("Le portail web complet demande une connexion Internet. Vos outils "
                                      "hors ligne restent disponibles et vos saisies seront synchronisées "
                                      "au retour du réseau."),
                       m_offline);
        text->setObjectName(QStringLiteral("portalText"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        // A wrapped label in a centred row is laid out at its own size: fix both.
        text->setFixedWidth(460);
        text->setMinimumHeight(text->heightForWidth(460));
        l->addWidget(text, 0, Qt::AlignHCenter);
        QPushButton* back =
            kit::makeButton(QStringLiteral("Revenir à mon espace"), kit::ButtonKind::Primary, {}, m_offline);
        back->setObjectName(QStringLiteral("portalBackHome"));
        connect(back, &QPushButton::clicked, this, &PortalScreen::homeRequested);
        l->addWidget(back, 0, Qt::AlignHCenter);
        l->addStretch();
    }
    m_stack->addWidget(m_connecting);
    m_stack->addWidget(m_offline);

    if (m_network)
        connect(m_network, &runtime::NetworkFlag::onlineChanged, this, [this] {
            if (m_opened)
                reload();
        });
}

PortalScreen::~PortalScreen() {
    // The page goes before the view that shows it, as the web engine expects.
    if (m_view)
        m_view->setPage(nullptr);
    delete m_page;
}

void PortalScreen::open(const std::optional<QString>& target, const QString& returnPath) {
    if (m_opened && target == m_target && returnPath == m_returnPath)
        return;
    m_opened = true;
    m_target = target;
    m_returnPath = returnPath;
    reload();
}

void PortalScreen::ensureView() {
    if (m_view)
        return;
    m_view = new QWebEngineView(this);
    ensureSchemeHandler(QWebEngineProfile::defaultProfile());
    m_page = new PortalPage(m_opener, m_view);
    m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    m_view->setPage(m_page);
    connect(m_page, &PortalPage::nativeAddressRequested, this, &PortalScreen::nativeAddressRequested);
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool) {
        if (m_state == State::Connecting) {
            m_state = State::Loaded;
            m_stack->setCurrentWidget(m_view);
        }
    });
    m_stack->addWidget(m_view);
}

void PortalScreen::reload() {
    const bool online = m_network ? m_network->isOnline() : true;
    if (!online) {
        m_state = State::Offline;
        m_stack->setCurrentWidget(m_offline);
        if (m_view)
            m_view->stop();
        return;
    }
    ensureView();
    m_state = State::Connecting;
    m_stack->setCurrentWidget(m_connecting);
    const QString token = m_services.token ? m_services.token().value_or(QString()) : QString();
    const QString root = m_services.rootAddress ? m_services.rootAddress() : QString();
    // The address carries the token: it is loaded, never written to a log.
    m_view->load(QUrl(bridgeAddress(root, token, appAddress(m_returnPath), m_target)));
}

} // namespace brevaro::shell
