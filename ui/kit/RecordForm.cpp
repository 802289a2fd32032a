#include "ui/kit/RecordForm.h"

#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Delegates.h"
#include "ui/kit/Form.h"
#include "ui/kit/RecordsView.h"
#include "ui/runtime/AppContext.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevaro::kit {

// ---- form card ------------------------------------------------------------

FormCard::FormCard(const QString& title, runtime::Timers* timers, QWidget* parent)
    : Card(title, parent)
    , m_banner(new Banner)
    , m_form(new Form) {
    m_banner->setTimers(timers);
    addWidget(m_banner);
    addWidget(m_form);
}

void FormCard::setSuccessDelay(int ms) {
    m_banner->setAutoClearDelay(ms);
}

void FormCard::showSuccess(const QString& message) {
    m_banner->showSuccess(message);
}

void FormCard::showRefusal(const QString& message) {
    m_banner->showError(message);
}

void FormCard::showFailure(const QString& message) {
    m_banner->showError(message);
}

// ---- recent records -------------------------------------------------------

QString RecentRecordsCard::deliveredMark(bool delivered) {
    return delivered ? QStringLiteral("✅") : QStringLiteral("⏳");
}

RecentRecordsCard::RecentRecordsCard(const QString& title, const QString& emptyText, QWidget* parent)
    : Card(title, parent) {
    using Model = RecordsModel<RecentRecord>;
    m_model = new Model(
        {
            {QStringLiteral("Enregistrement"), [](const RecentRecord& r) { return r.title; }},
            {QStringLiteral("Détail"), [](const RecentRecord& r) { return r.detail; }},
            {QStringLiteral("Montant"), [](const RecentRecord& r) { return r.figure; }, {}, ColumnLook::Figure},
            {QStringLiteral("État"),
             [](const RecentRecord& r) { return r.status.isEmpty() ? deliveredMark(r.delivered) : r.status; },
             [](const RecentRecord& r) -> std::optional<Tone> { return r.delivered ? Tone::Green : Tone::Amber; }},
        },
        this);
    m_view = new RecordsView;
    m_view->setModel(m_model);
    m_view->setCards(new CardListDelegate({Title, Figure, Mark, {{Detail, true}}}));
    m_view->setEmptyText(emptyText);
    m_view->setAccessibleName(title);
    m_view->setFitToRows(true);
    addWidget(m_view);
    body()->addStretch(1);
}

void RecentRecordsCard::setRecords(const QList<RecentRecord>& records) {
    m_model->setRows(records);
}

QString RecentRecordsCard::emptyText() const {
    return m_view->isShowingEmptyRow() ? m_view->emptyText() : QString();
}

// ---- the family -----------------------------------------------------------

RecordFormScreen::RecordFormScreen(runtime::AppContext& context, Page page, Record record, QWidget* parent)
    : Screen(context, std::move(page), parent)
    , m_record(std::move(record)) {
    auto* cards = new QHBoxLayout;
    cards->setSpacing(16);
    m_formCard = new FormCard(m_record.formTitle, context.timers);
    m_submit = makeButton(m_record.submitText, ButtonKind::Primary);
    m_formCard->form()->setSubmitButton(m_submit);
    cards->addWidget(m_formCard, 1);
    m_recent = new RecentRecordsCard(m_record.recentTitle, m_record.recentEmptyText);
    cards->addWidget(m_recent, 1);
    body()->addLayout(cards);
    body()->addStretch(1);
    connect(m_formCard->form(), &Form::submitted, this, [this] { save(); });
}

Form* RecordFormScreen::form() const {
    return m_formCard->form();
}

void RecordFormScreen::setSaving(bool saving) {
    m_saving = saving;
    form()->setBusy(saving);
    setButtonText(m_submit, saving ? m_record.busyText : m_record.submitText);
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

} // namespace brevaro::kit
