/*
 * Runs the save of a screen that holds a form, and builds the cards that screen shows. A submit
 * starts save(), which awaits the subclass's write(); on success it empties the form and reloads
 * before the outcome reaches the banner through report(). m_saving is raised before the write and
 * keeps a second submit out. The screen can be destroyed while a save is suspended, so code after
 * a suspension must not touch members unless the screen is known to be alive. The recent-records
 * card rebuilds its lines from scratch for each list it is given.
 */
#include "ui/kit/RecordForm.h"

#include "ui/kit/Badge.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Form.h"
#include "ui/kit/Style.h"
#include "ui/runtime/AppContext.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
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
    auto* list = new QWidget;
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_empty = new QLabel(emptyText);
    m_empty->setProperty("kitRole", QStringLiteral("tertiary"));
    m_empty->setWordWrap(true);
    m_list->addWidget(m_empty);
    addWidget(list);
    body()->addStretch(1);
}

void RecentRecordsCard::setRecords(const QList<RecentRecord>& records) {
    m_records = records;
    // takeAt hands over the item but leaves its widget alive, and deleting a widget item does not
    // delete the widget, so both are deleted here. The empty label is spared because it goes back
    // in below. Pointers obtained earlier from lines() dangle after this loop.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        if (item->widget() && item->widget() != m_empty)
            delete item->widget();
        delete item;
    }
    m_list->addWidget(m_empty);
    m_empty->setVisible(records.isEmpty());
    for (const RecentRecord& r : records) {
        auto* line = new QFrame;
        line->setObjectName(QStringLiteral("recentRecord"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 6, 0, 6);
        auto* texts = new QVBoxLayout;
        auto* title = new QLabel(r.title);
        title->setObjectName(QStringLiteral("recordTitle"));
        // A label's default format guesses whether its text is rich text; plain text shows angle
        // brackets in a record as they were written.
        title->setTextFormat(Qt::PlainText);
        texts->addWidget(title);
        if (!r.detail.isEmpty()) {
            auto* detail = new QLabel(r.detail);
            detail->setObjectName(QStringLiteral("recordDetail"));
            detail->setTextFormat(Qt::PlainText);
            detail->setProperty("kitRole", QStringLiteral("tertiary"));
            texts->addWidget(detail);
        }
        row->addLayout(texts, 1);
        if (!r.figure.isEmpty()) {
            auto* figure = new QLabel(r.figure);
            figure->setObjectName(QStringLiteral("recordFigure"));
            figure->setTextFormat(Qt::PlainText);
            figure->setFont(monoFont(14, QFont::DemiBold));
            row->addWidget(figure);
        }
        const QString mark = r.status.isEmpty() ? deliveredMark(r.delivered) : r.status;
        row->addWidget(new Badge(mark, r.delivered ? Tone::Green : Tone::Amber));
        // The spoken name leaves out empty parts: title "A", no detail, figure "3" and not
        // delivered gives "A — 3 — en attente". The delivery state is put in words here, since the
        // pill shows only a symbol or a status.
        QStringList name{r.title, r.detail, r.figure,
                         r.delivered ? QStringLiteral("synchronisé") : QStringLiteral("en attente")};
        name.removeAll(QString());
        line->setAccessibleName(name.join(QStringLiteral(" — ")));
        m_list->addWidget(line);
    }
}

QList<QWidget*> RecentRecordsCard::lines() const {
    QList<QWidget*> lines;
    for (int i = 0; i < m_list->count(); ++i) {
        QWidget* w = m_list->itemAt(i)->widget();
        // The empty label stays in the layout even when hidden, so it has to be skipped to return
        // record lines only.
        if (w && w != m_empty)
            lines.append(w);
    }
    return lines;
}

QString RecentRecordsCard::emptyText() const {
    // isHidden() follows what setRecords chose for the label. isVisible() would also be false
    // whenever the card itself is not on screen, and the text would then be reported as absent.
    return m_empty->isHidden() ? QString() : m_empty->text();
}

// ---- the family -----------------------------------------------------------

RecordFormScreen::RecordFormScreen(runtime::AppContext& context, Page page, Record record, QWidget* parent)
    : Screen(context, std::move(page), parent)
    , m_record(std::move(record)) {
    auto* cards = new QHBoxLayout;
    cards->setSpacing(16);
    // The record parameter has been moved from by now, so the texts are read from m_record.
    m_formCard = new FormCard(m_record.formTitle, context.timers);
    m_submit = makeButton(m_record.submitText, ButtonKind::Primary);
    m_formCard->form()->setSubmitButton(m_submit);
    cards->addWidget(m_formCard, 1);
    // Without a title m_recent stays null and the form card has the row to itself; with one, equal
    // stretch factors share the width between the two cards.
    if (!m_record.recentTitle.isEmpty()) {
        m_recent = new RecentRecordsCard(m_record.recentTitle, m_record.recentEmptyText);
        cards->addWidget(m_recent, 1);
    }
    body()->addLayout(cards);
    body()->addStretch(1);
    // The task save() returns is dropped here: a QCoro task starts at once and runs on without a
    // holder. Having this as context ends the connection with the screen.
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
    // Raised before the first co_await, so a submit that arrives during the write finds m_saving
    // true and returns at once.
    setSaving(true);
    std::optional<Outcome> outcome;
    try {
        outcome = co_await guard(write());
    } catch (const std::exception& error) {
        // The screen may have gone while the write was awaited. The QPointer is then null, and
        // m_record and the form must not be touched.
        if (!self)
            co_return;
        const QString why = QString::fromUtf8(error.what());
        qWarning().noquote() << m_record.failureLine << why;
        reportFailure(m_record.failureNamesError ? m_record.failureMessage + why : m_record.failureMessage);
        setSaving(false);
        emit saveFinished();
        co_return;
    }
    // Without an outcome there is nothing to report, and saveFinished is not emitted.
    if (!outcome)
        co_return;
    if (outcome->saved) {
        clearForm();
        form()->clearErrors();
        // The reload comes before the report, so the list has been read again by the time the
        // success message appears.
        if (!co_await guard(reload()))
            co_return;
    }
    report(*outcome);
    // report() is virtual, and an override may close the screen; the members are used again only
    // if it is still there.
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
