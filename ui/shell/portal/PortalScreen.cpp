/*
 * Switches one stacked layout between a waiting page, an offline page, an unavailable page and the
 * web view. open() stores the target and the return path, then reload() chooses the page afresh:
 * connectivity first, then the root check, then the web engine module, and last the bridge
 * address. The view is created late, kept for later reloads, and answers through m_hooks:
 * navigations go to acceptNavigation(), new windows to openOutside(), and the end of a load to
 * onLoadFinished(), which lifts the waiting page. Once open() has been called, a connectivity
 * change runs reload() again.
 */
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
#include <QLibrary>
#include <QPushButton>
#include <QStackedLayout>
#include <QSvgWidget>
#include <QVBoxLayout>

namespace brevaro::shell {

namespace {

// Each page calls this for a logo of its own, since a widget can have only one parent.
QWidget* logo(QWidget* parent) {
    auto* svg = new QSvgWidget(resources::kLogo, parent);
    svg->setFixedSize(56, 56);
    return svg;
}

// The web engine module, loaded once per process and never unloaded: the web
// engine cannot be started twice. A failed load is tried again the next time
// the portal is shown. nullptr when it cannot be loaded.
PortalViewFactory portalViewFactory() {
    static PortalViewFactory factory = nullptr;
    if (factory)
        return factory;
    // Destroying this local QLibrary does not unload the module, so the factory pointer kept in
    // the static stays valid.
    QLibrary module(portalModulePath());
    if (!module.load()) {
        qWarning().noquote() << "Module du portail web introuvable :" << module.errorString();
        return nullptr;
    }
    // If the name is not found, the static stays null and the next call goes through loading and
    // resolving again.
    factory = reinterpret_cast<PortalViewFactory>(module.resolve(portalViewFactoryName));
    if (!factory)
        qWarning().noquote() << "Module du portail web incompatible :" << module.errorString();
    return factory;
}

} // namespace

// --- PortalScreen -----------------------------------------------------------

PortalScreen::PortalScreen(FrameServices& services, runtime::NetworkFlag* network, host::Opener* opener,
                           QString userAgent, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_network(network)
    , m_opener(opener) {
    setObjectName(QStringLiteral("portalScreen"));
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
    m_unavailable = new QWidget(this);
    {
        auto* l = new QVBoxLayout(m_unavailable);
        l->setSpacing(12);
        l->addStretch();
        l->addWidget(logo(m_unavailable), 0, Qt::AlignHCenter);
        auto* title = new QLabel(QStringLiteral("Portail web indisponible"), m_unavailable);
        title->setObjectName(QStringLiteral("portalUnavailableTitle"));
        l->addWidget(title, 0, Qt::AlignHCenter);
        // Left empty here: showUnavailable() sets the text, and the height that goes with it, for
        // the reason at hand.
        auto* text = new QLabel(m_unavailable);
        m_unavailableText = text;
        text->setObjectName(QStringLiteral("portalUnavailableText"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        text->setFixedWidth(460);
        l->addWidget(text, 0, Qt::AlignHCenter);
        QPushButton* back = kit::makeButton(QStringLiteral("Revenir à mon espace"), kit::ButtonKind::Primary,
                                            {}, m_unavailable);
        back->setObjectName(QStringLiteral("portalUnavailableBack"));
        connect(back, &QPushButton::clicked, this, &PortalScreen::homeRequested);
        l->addWidget(back, 0, Qt::AlignHCenter);
        l->addStretch();
    }
    // The first page added becomes the current one, so the connecting page is in front until
    // reload() picks another.
    m_stack->addWidget(m_connecting);
    m_stack->addWidget(m_offline);
    m_stack->addWidget(m_unavailable);

    // The hooks must be complete before ensureView() passes them to the factory, because the view
    // works on its own copy and would not see a later change.
    m_hooks.acceptNavigation = [this](const QUrl& url, bool isMainFrame) {
        return acceptNavigation(url, isMainFrame);
    };
    m_hooks.newWindow = [this](const QUrl& url) { openOutside(url); };
    m_hooks.loadFinished = [this](bool) { onLoadFinished(); };
    m_hooks.userAgent = std::move(userAgent);

    // Before open() there is no address to show, so a connectivity change is ignored until then.
    // Without a network flag nothing is connected, and reload() counts as online.
    if (m_network)
        connect(m_network, &runtime::NetworkFlag::onlineChanged, this, [this] {
            if (m_opened)
                reload();
        });
}

// Left to QWidget, the view would be deleted as a child only after this class's members are gone,
// while its hooks still point here. If no view was ever made, the pointer is null and the delete
// does nothing.
PortalScreen::~PortalScreen() {
    // The view calls back into this screen: it goes while the screen is whole.
    delete m_viewWidget.data();
}

// Repeating the same target and path leaves the current page alone instead of restarting the load.
// The first call gets through even when it equals the defaults (no target, "/finances"), because
// m_opened is still false.
void PortalScreen::open(const std::optional<QString>& target, const QString& returnPath) {
    if (m_opened && target == m_target && returnPath == m_returnPath)
        return;
    m_opened = true;
    m_target = target;
    m_returnPath = returnPath;
    reload();
}

// Returns true once a view exists, creating it on the first call that succeeds. m_viewWidget is
// the one to test: as a QPointer it turns null if the widget is deleted, whereas m_view would keep
// its old address.
bool PortalScreen::ensureView() {
    if (m_viewWidget)
        return true;
    const PortalViewFactory factory = portalViewFactory();
    if (!factory)
        return false;
    m_view = factory(this, &m_hooks);
    m_viewWidget = m_view->widget();
    m_stack->addWidget(m_viewWidget);
    return true;
}

bool PortalScreen::acceptNavigation(const QUrl& url, bool isMainFrame) {
    switch (portalNavigationFor(url, isMainFrame)) {
    case PortalNavigation::Load:
        return true;
    case PortalNavigation::OpenNative:
        // The dereference holds because OpenNative is returned only when nativeAddressOf() gave a
        // value for this same address.
        emit nativeAddressRequested(*nativeAddressOf(url));
        return false;
    case PortalNavigation::OpenOutside:
        openOutside(url);
        return false;
    case PortalNavigation::Refuse:
        return false;
    }
    return false;
}

// Also called directly for new windows, which have not been through portalNavigationFor(), so the
// scheme is checked here: a "file:" link is dropped, an "https:" one goes to the opener.
void PortalScreen::openOutside(const QUrl& url) {
    if (!m_opener || !leavesForOutside(url))
        return;
    // An exception must not travel back through Qt's event handling, so a refusal ends here as a
    // warning that leaves out the address.
    try {
        m_opener->openUrl(url.toString(QUrl::FullyEncoded));
    } catch (const std::exception&) {
        qWarning() << "Lien externe refusé par le système.";
    }
}

// Only a load that reload() is waiting for brings the view forward. A finish that arrives while
// the offline or unavailable page is up must not replace it, and one in the Loaded state has
// nothing to change.
void PortalScreen::onLoadFinished() {
    if (m_state == State::Connecting) {
        m_state = State::Loaded;
        m_stack->setCurrentWidget(m_viewWidget);
    }
}

void PortalScreen::showUnavailable(const QString& text) {
    m_state = State::Unavailable;
    m_unavailableText->setText(text);
    // Measured after setText(), since the height depends on how the new text wraps at the label's
    // fixed width of 460.
    m_unavailableText->setMinimumHeight(m_unavailableText->heightForWidth(m_unavailableText->width()));
    m_stack->setCurrentWidget(m_unavailable);
}

void PortalScreen::reload() {
    const bool online = m_network ? m_network->isOnline() : true;
    if (!online) {
        // Set before stop(), so that a load ending because of it no longer finds Connecting and
        // cannot bring the view over the offline page.
        m_state = State::Offline;
        m_stack->setCurrentWidget(m_offline);
        if (m_viewWidget)
            m_view->stop();
        return;
    }
    // Must come before ensureView(), which loads the module and creates the view, and with it the
    // engine.
    if (webEngineWouldAbortHere()) {
        // The static initialiser runs once per process, so repeated reloads do not repeat the
        // warning.
        static const bool said = [] {
            qWarning().noquote() << "Portail web désactivé : le programme tourne sous root, où le moteur "
                                    "web ne démarre pas sans son bac à sable. Lancez-le avec un compte "
                                    "ordinaire (ou QTWEBENGINE_DISABLE_SANDBOX=1 pour l'y forcer).";
            return true;
        }();
        Q_UNUSED(said);
        showUnavailable(QStringLiteral("Le portail web ne peut pas s'ouvrir quand l'application tourne avec "
                                       "le compte administrateur (root) du poste. Vos outils hors ligne "
                                       "restent disponibles ; ouvrez l'application avec un compte ordinaire "
                                       "pour retrouver le portail."));
        return;
    }
    // A failure here is not final: the next reload() calls ensureView() again.
    if (!ensureView()) {
        showUnavailable(QStringLiteral("Le composant qui affiche le portail web est absent ou endommagé dans "
                                       "cette installation. Vos outils hors ligne restent disponibles ; "
                                       "réinstallez l'application pour retrouver le portail."));
        return;
    }
    // Set before load(), because onLoadFinished() shows the view only from this state.
    m_state = State::Connecting;
    m_stack->setCurrentWidget(m_connecting);
    // Read again at each reload, so a token that has changed since is picked up. A missing one
    // becomes an empty string, and the address then carries "token=" with no value.
    const QString token = m_services.token ? m_services.token().value_or(QString()) : QString();
    const QString root = m_services.rootAddress ? m_services.rootAddress() : QString();
    // The address carries the token: it is loaded, never written to a log.
    m_view->load(QUrl(bridgeAddress(root, token, appAddress(m_returnPath), m_target)));
}

} // namespace brevaro::shell
