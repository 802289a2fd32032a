#include "ui/screens/common/RecordFormScreen.h"

#include "ui/kit/Button.h"
#include "ui/kit/Form.h"
#include "ui/shell/AppContext.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPushButton>

namespace brevaro::screens::common {

RecordFormScreen::RecordFormScreen(shell::AppContext& context, Page page, Record record, QWidget* parent)
    : Screen(context, std::move(page), parent)
    , m_record(std::move(record)) {
    auto* cards = new QHBoxLayout;
    cards->setSpacing(16);
    m_formCard = new kit::FormCard(m_record.formTitle, context.timers);
    m_submit = kit::makeButton(m_record.submitText, kit::ButtonKind::Primary);
    m_formCard->form()->setSubmitButton(m_submit);
    cards->addWidget(m_formCard, 1);
    m_recent = new kit::RecentRecordsCard(m_record.recentTitle, m_record.recentEmptyText);
    cards->addWidget(m_recent, 1);
    body()->addLayout(cards);
    body()->addStretch(1);
    connect(m_formCard->form(), &kit::Form::submitted, this, [this] { save(); });
}

kit::Form* RecordFormScreen::form() const {
    return m_formCard->form();
}

void RecordFormScreen::setSaving(bool saving) {
    m_saving = saving;
    form()->setBusy(saving);
    kit::setButtonText(m_submit, saving ? m_record.busyText : m_record.submitText);
}

QCoro::Task<> RecordFormScreen::save() {
    if (m_saving || !readyToSave())
        co_return;
    QPointer<RecordFormScreen> self(this);
    setSaving(true);
    std::optional<Outcome> outcome;
    try {
        outcome = co_await guard(write());
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        qWarning().noquote() << m_record.failureLine << QString::fromUtf8(error.what());
        reportFailure(m_record.failureMessage);
        setSaving(false);
        emit saveFinished();
        co_return;
    }
    if (!outcome)
        co_return;
    if (outcome->saved) {
        clearForm();
        form()->clearErrors();
        if (!co_await guard(reload()))
            co_return;
    }
    report(*outcome);
    if (!self)
        co_return;
    setSaving(false);
    emit saveFinished();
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
