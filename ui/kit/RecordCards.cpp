/*
 * Puts together two cards from other kit widgets: a form under its message banner, and a list of
 * recent records. The form card passes its messages straight to the banner. Records go from
 * setRecords into a RecordsModel, whose columns read the fields through lambdas, and the view
 * shows what the model answers.
 */
#include "ui/kit/RecordCards.h"

#include "ui/kit/Banner.h"
#include "ui/kit/Delegates.h"
#include "ui/kit/Form.h"
#include "ui/kit/RecordsView.h"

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
    // The status column uses this mark only while a record's status is empty. The tone comes from
    // the delivered flag either way, so an undelivered record with a status text still gets an
    // amber pill.
    return delivered ? QStringLiteral("✅") : QStringLiteral("⏳");
}

RecentRecordsCard::RecentRecordsCard(const QString& title, const QString& emptyText, QWidget* parent)
    : Card(title, parent) {
    using Model = RecordsModel<RecentRecord>;
    // The order of these columns must match the Column enum, because the delegate below picks its
    // fields by enumerator: Title is 0, Detail 1, Figure 2 and Mark 3.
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
    // setRows replaces the whole list in a model reset, so model indexes kept from before are no
    // longer valid.
    m_model->setRows(records);
}

QString RecentRecordsCard::emptyText() const {
    return m_view->isShowingEmptyRow() ? m_view->emptyText() : QString();
}

} // namespace brevaro::kit
