/*
 * Runs the part that tap-to-mark screens share: counter, cards, and the path from a tap to a
 * stored state. A subclass calls placeRoll() once its own widgets are in, and readRoll() when a
 * selection changes. Its readCurrent() supplies the data and its recordTap() does the write.
 */
#include "ui/screens/services/RollScreen.h"

#include "ui/kit/Banner.h"
#include "ui/kit/PageHeader.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/screens/common/ScreenParts.h"

#include <QDebug>
#include <QLabel>

namespace brevaro::screens::services {

// A roll's message is read at the counter: it clears after 2 seconds.
constexpr int kRollMessageMs = 2000;

RollScreen::RollScreen(shell::AppContext& context, Page page, Roll roll, QWidget* parent)
    : common::Screen(context, std::move(page), parent)
    , m_roll(std::move(roll)) {
    banner()->setAutoClearDelay(kRollMessageMs);
    m_counter = common::cardLine({}, "sectionTitle");
    header()->addAction(m_counter);
    // Marks come from m_roll because the roll parameter has already been moved from.
    m_model = new RollModel(m_roll.marks, this);
    m_view = new RollView(m_model);
    connect(m_view, &RollView::tapped, this, &RollScreen::tap);
    updateCounter();
}

void RollScreen::placeRoll(const QString& accessibleName) {
    m_view->setAccessibleName(accessibleName);
    body()->addWidget(m_view, 1);
}

void RollScreen::readRoll() {
    try {
        auto [pupils, state] = readCurrent();
        m_model->setRoll(std::move(pupils), std::move(state));
    } catch (const std::exception& e) {
        // A failed read leaves the previous cards and states in the model.
        showLoadFailure(m_roll.readFailureLine, e);
    }
    updateCounter();
}

void RollScreen::updateCounter() {
    m_counter->setText(m_roll.counterText.arg(m_model->markedCount()));
}

void RollScreen::tap(const QString& studentId) {
    if (studentId.isEmpty())
        return;
    // A student with no stored state counts as unmarked, so a first tap marks.
    const bool marked = !m_model->isMarked(studentId);
    try {
        recordTap(studentId, marked);
    } catch (const std::exception& e) {
        qWarning().noquote() << m_roll.tapFailureLine << e.what();
        banner()->showBriefly(kit::Banner::Kind::Error, common::kWriteFailedMessage);
        return;
    }
    // Reached only after the write succeeded, so card and counter never run ahead of the store.
    m_model->setMarked(studentId, marked);
    updateCounter();
    banner()->showSuccess(marked ? m_roll.markedMessage : m_roll.unmarkedMessage);
}

} // namespace brevaro::screens::services
