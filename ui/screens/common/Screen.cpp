/*
 * Lays out a page as header, banner and body, keeps the offline badge in step with the network
 * flag, and wraps a subclass's load() so that its exceptions end in the log and the banner. A
 * subclass fills body() and then calls reload(), which awaits load() and emits loaded(). A
 * coroutine can outlive the widget, so the code after a co_await checks a QPointer before it
 * touches members.
 */
#include "ui/screens/common/Screen.h"

#include "ui/kit/Banner.h"
#include "ui/kit/PageHeader.h"
#include "ui/shell/AppContext.h"
#include "ui/runtime/NetworkFlag.h"

#include <QDebug>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brevaro::screens::common {

Screen::Screen(shell::AppContext& context, Page page, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_page(std::move(page)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget* content = this;
    if (m_page.scrolls) {
        m_scroll = new QScrollArea(this);
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        // Not a tab stop of its own: it follows the focus through the page.
        m_scroll->setFocusPolicy(Qt::NoFocus);
        outer->addWidget(m_scroll);
        content = new QWidget(m_scroll);
        content->setProperty("kitSurface", QStringLiteral("page"));
        m_scroll->setWidget(content);
    }
    // Without scrolling, content is the screen itself and its layout is outer, so these margins
    // replace the zeros set above.
    auto* layout = m_page.scrolls ? new QVBoxLayout(content) : outer;
    layout->setContentsMargins(28, 24, 28, 28);
    layout->setSpacing(18);

    m_header = new kit::PageHeader(m_page.title, m_page.subtitle, content);
    layout->addWidget(m_header);
    m_banner = new kit::Banner(content);
    m_banner->setTimers(context.timers);
    layout->addWidget(m_banner);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(18);
    layout->addLayout(m_body, 1);

    followNetwork();
}

Screen::~Screen() = default;

// A context without a network flag counts as offline.
bool Screen::isOnline() const {
    return m_context.network && m_context.network->isOnline();
}

void Screen::followNetwork() {
    if (!m_context.network)
        return;
    // The signal tells of changes alone, so the state at construction has to be applied first.
    if (m_page.offlineBadge)
        m_header->setOffline(!m_context.network->isOnline(), m_page.offlineText);
    connect(m_context.network, &runtime::NetworkFlag::onlineChanged, this, [this](bool online) {
        if (m_page.offlineBadge)
            m_header->setOffline(!online, m_page.offlineText);
        networkChanged(online);
    });
}

QCoro::Task<> Screen::load() {
    co_return;
}

void Screen::networkChanged(bool) {}

QCoro::Task<> Screen::reload() {
    QPointer<Screen> self(this);
    m_loading = true;
    try {
        co_await load();
    } catch (const std::exception& error) {
        if (self)
            showLoadFailure(m_page.loadFailureLine, error);
    }
    // When the screen was destroyed during load(), m_loading and the signal are gone with it.
    if (!self)
        co_return;
    m_loading = false;
    emit loaded();
}

void Screen::showLoadFailure(const QString& line, const std::exception& error) {
    qWarning().noquote() << line << QString::fromUtf8(error.what());
    m_banner->showError(kLoadFailedMessage);
}

// An exception from the task passes straight through, so a caller that catches one must check by
// itself that the screen still exists.
QCoro::Task<bool> Screen::guard(QCoro::Task<> task) {
    QPointer<Screen> self(this);
    co_await std::move(task);
    co_return !self.isNull();
}

} // namespace brevaro::screens::common
