/*
 * Shows one of three stacked pages, loading, error or content, according to the last display
 * result accepted. A click or a network change calls reload(), which runs load(); load() asks the
 * cached view for a result and passes it to showResult(), the one place that switches pages. The
 * constructor starts no load, so a subclass calls reload() itself once its showPayload() can run.
 * After a first payload the error page is not shown again.
 */
#include "ui/screens/common/ServerViewScreen.h"

#include "ui/kit/Badge.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/Style.h"
#include "ui/runtime/French.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace brevaro::screens::common {

QString ServerViewScreen::snapshotAgeText(const std::optional<QString>& fetchedAt, bool online) {
    QString time = QStringLiteral("—");
    if (fetchedAt && !fetchedAt->isEmpty()) {
        const QDateTime at = runtime::parseStoredTimestamp(*fetchedAt);
        time = at.isValid() ? runtime::formatDayMonthTime(at) : *fetchedAt;
    }
    return QStringLiteral("Données du ") + time +
           (online ? QStringLiteral(" · cache") : QStringLiteral(" · hors ligne"));
}

ServerViewScreen::ServerViewScreen(shell::AppContext& context, Page page, View view, QWidget* parent)
    : Screen(context, std::move(page), parent)
    , m_view(std::move(view)) {
    m_age = new kit::Badge({}, kit::Tone::Gold);
    m_age->setObjectName(QStringLiteral("snapshotAge"));
    m_age->hide();
    header()->addAction(m_age);
    if (!m_view.refreshText.isEmpty()) {
        m_refresh = kit::makeButton(m_view.refreshText, kit::ButtonKind::Secondary, QStringLiteral("refresh"));
        // Assistive technologies get the visible text when no separate name is given.
        m_refresh->setAccessibleName(m_view.refreshName.isEmpty() ? m_view.refreshText : m_view.refreshName);
        connect(m_refresh, &QPushButton::clicked, this, [this] { reload(); });
        header()->addAction(m_refresh);
    }

    // The order of insertion fixes the indexes used below: 0 loading, 1 error, 2 content.
    // errorText(), loadingText() and showResult() rely on them.
    m_states = new QStackedWidget;
    m_loading = kit::plainLabel(m_view.loadingText);
    m_loading->setProperty("kitRole", QStringLiteral("tertiary"));
    m_loading->setAlignment(Qt::AlignCenter);
    m_states->addWidget(m_loading);

    m_errorBox = new kit::Card;
    m_errorBox->setVariant(kit::toneName(m_view.errorTone));
    m_error = kit::plainLabel();
    m_error->setObjectName(QStringLiteral("viewError"));
    m_error->setWordWrap(true);
    m_errorBox->addWidget(m_error);
    m_retry = kit::makeButton(kRetryText, kit::ButtonKind::Primary, QStringLiteral("refresh"));
    m_retry->setAccessibleName(QStringLiteral("Réessayer le chargement : ") + header()->title());
    connect(m_retry, &QPushButton::clicked, this, [this] { reload(); });
    m_errorBox->body()->addWidget(m_retry, 0, Qt::AlignLeft);
    auto* errorPage = new QWidget;
    auto* errorLayout = new QVBoxLayout(errorPage);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->addWidget(m_errorBox);
    errorLayout->addStretch(1);
    m_states->addWidget(errorPage);

    m_content = new QWidget;
    m_states->addWidget(m_content);
    body()->addWidget(m_states, 1);
}

QString ServerViewScreen::errorText() const {
    return m_states->currentIndex() == 1 ? m_error->text() : QString();
}

QString ServerViewScreen::loadingText() const {
    return m_states->currentIndex() == 0 ? m_loading->text() : QString();
}

QCoro::Task<> ServerViewScreen::load() {
    // Without a view nothing is read and the stack stays on its current page; results then come
    // through direct calls to showResult().
    if (!m_view.view)
        co_return;
    // Loads overlap when the network flips or "Actualiser" is pressed during
    // one: only the newest may show what it read.
    const int mine = ++m_generation;
    QPointer<ServerViewScreen> self(this);
    sync::DisplayResult result;
    try {
        result = co_await m_view.view->loadForDisplay(isOnline());
    } catch (const std::exception& error) {
        const QString message = QString::fromUtf8(error.what());
        // An exception becomes a result without payload, so it takes the same path as an error the
        // view reports.
        result = {};
        result.error = message.isEmpty() ? kLoadFailedText : message;
    }
    // With two loads running, the first holds 1 while m_generation is already 2, so its late
    // answer is dropped. The pointer is tested first because m_generation is a member.
    if (!self || mine != m_generation)
        co_return;
    showResult(result);
}

void ServerViewScreen::networkChanged(bool) {
    reload();
}

void ServerViewScreen::showResult(const sync::DisplayResult& result) {
    const bool data = !result.payload.isNull() && !result.payload.isUndefined();
    if (!data && m_hasData) {
        // m_result is left as it was, so result() keeps matching the payload on screen.
        banner()->showWarning(result.error.value_or(kLoadFailedText));
        return; // a failed later load keeps what is shown
    }
    if (data)
        banner()->clear();
    m_result = result;
    if (!data) {
        m_error->setText(result.error.value_or(QString()));
        m_states->setCurrentIndex(1);
        m_age->hide();
        return;
    }
    m_hasData = true;
    showPayload(result.payload);
    m_states->setCurrentIndex(2);
    // The flag is read again because the network may have changed during the load. Offline, the
    // badge appears even when fromCache is false.
    const bool online = isOnline();
    m_age->setText(snapshotAgeText(result.fetchedAt, online));
    m_age->setVisible(result.fromCache || !online);
}

} // namespace brevaro::screens::common
