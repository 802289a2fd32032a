/*
 * Runs one GET for a screen and shows its result by switching between the loading label, the
 * content widget and the banner. load() numbers each run through m_generation, and after the await
 * only the latest run may touch the widgets. A good answer goes to the subclass through
 * showAnswer(), and an ApiError gets its text from refusalText().
 */
#include "ui/screens/cashier/LiveScreen.h"

#include "ui/kit/Banner.h"
#include "ui/shell/AppContext.h"
#include "ui/sync/ApiClient.h"

#include <QLabel>
#include <QPointer>

namespace brevaro::screens::cashier {

LiveScreen::LiveScreen(shell::AppContext& context, Page page, QString path, QWidget* parent)
    : common::Screen(context, std::move(page), parent)
    , m_path(std::move(path)) {
    m_loading = new QLabel(kLoadingText);
    body()->addWidget(m_loading);
    m_content = new QWidget;
    m_content->hide();
    body()->addWidget(m_content);
    body()->addStretch(1);
}

QString LiveScreen::failureText() const {
    return banner()->kind() == kit::Banner::Kind::Warning ? banner()->text() : QString();
}

QString LiveScreen::refusalText(const sync::ApiError& error) const {
    return error.message().isEmpty() ? kFallback : error.message();
}

void LiveScreen::networkChanged(bool online) {
    if (online)
        reload();
}

QCoro::Task<> LiveScreen::load() {
    // Counted before the offline test, so going offline also discards a request still in flight.
    const int generation = ++m_generation;
    banner()->clear();
    if (!isOnline()) {
        m_loading->hide();
        m_content->hide();
        banner()->showWarning(kFallback);
        co_return;
    }
    m_loading->show();
    QPointer<LiveScreen> self(this);
    QString failure;
    QJsonObject answer;
    try {
        auto request = context().api->get(m_path);
        answer = (co_await std::move(request)).toObject();
    } catch (const sync::ApiError& error) {
        if (self)
            failure = refusalText(error);
    } catch (const std::exception&) {
        failure = kFallback;
    }
    // self is tested first because m_generation belongs to the screen. With loads 1 and 2 under
    // way, answer 1 finds 1 != 2 and leaves the label to load 2.
    if (!self || generation != m_generation)
        co_return;
    m_loading->hide();
    // Empty text means success here, so an override of refusalText() must return some text.
    if (!failure.isEmpty()) {
        m_content->hide();
        banner()->showWarning(failure);
        co_return;
    }
    showAnswer(answer);
    m_content->show();
}

} // namespace brevaro::screens::cashier
