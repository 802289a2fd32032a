/*
 * Lays out the form beside the recent records and carries a save from the button to its message.
 * save() triggers the SaveButton, which calls runSave(); that awaits the subclass's write(), then
 * clears and reloads on success. Outcomes returned by write() go to report(), exceptions to
 * reportFailure().
 */
#include "ui/screens/common/RecordFormScreen.h"

#include "ui/kit/Form.h"
#include "ui/kit/SaveButton.h"
#include "ui/shell/AppContext.h"

#include <QDebug>
#include <QHBoxLayout>

namespace brevaro::screens::common {

RecordFormScreen::RecordFormScreen(shell::AppContext& context, Page page, Record record, QWidget* parent)
    : Screen(context, std::move(page), parent)
    , m_record(std::move(record)) {
    auto* cards = new QHBoxLayout;
    cards->setSpacing(16);
    m_formCard = new kit::FormCard(m_record.formTitle, context.timers);
    // The button runs the save once at a time and keeps the form busy meanwhile.
    m_submit = new kit::SaveButton(m_record.submitText, m_record.busyText);
    m_submit->setSave([this] { return runSave(); });
    m_formCard->form()->setSubmitButton(m_submit);
    connect(m_submit, &kit::SaveButton::saveFinished, this, &RecordFormScreen::saveFinished);
    cards->addWidget(m_formCard, 1);
    m_recent = new kit::RecentRecordsCard(m_record.recentTitle, m_record.recentEmptyText);
    cards->addWidget(m_recent, 1);
    body()->addLayout(cards);
    body()->addStretch(1);
}

kit::Form* RecordFormScreen::form() const {
    return m_formCard->form();
}

bool RecordFormScreen::save() {
    return m_submit->trigger();
}

bool RecordFormScreen::isSaving() const {
    return m_submit->isSaving();
}

QCoro::Task<> RecordFormScreen::runSave() {
    if (!readyToSave())
        co_return;
    QPointer<RecordFormScreen> self(this);
    std::optional<Outcome> outcome;
    try {
        // A refusal comes back as an Outcome with saved false, while an exception goes to the
        // handler below.
        outcome = co_await guard(write());
    } catch (const std::exception& error) {
        // A throw skips the outcome test below, so the screen's survival is checked here before
        // m_record is read.
        if (!self)
            co_return;
        qWarning().noquote() << m_record.failureLine << QString::fromUtf8(error.what());
        reportFailure(m_record.failureMessage);
        co_return;
    }
    if (!outcome)
        co_return;
    if (outcome->saved) {
        clearForm();
        // Runs after clearForm(), so an error raised by emptying the fields goes too.
        form()->clearErrors();
        // The list is read again before the success message appears.
        if (!co_await guard(reload()))
            co_return;
    }
    report(*outcome);
}

void RecordFormScreen::report(const Outcome& outcome) {
    if (outcome.saved)
        m_formCard->showSuccess(outcome.message);
    else
        m_formCard->showRefusal(outcome.message);
}

void RecordFormScreen::reportFailure(const QString& message) {
    m_formCard->showFailure(message);
}

} // namespace brevaro::screens::common
