/*
 * Common ground for the school-life form screens: it fixes the French busy and failure texts,
 * hands writes and dates to the shared context, and builds the drop-downs and student pickers that
 * the screens lay out. A screen makes its list card on pageWidget() and then passes it to
 * addList(). The student list is read from the database once per screen, guarded by a flag, while
 * the screen's own rows can be read again at each load.
 */
#include "ui/screens/schoollife/RegisterScreen.h"

#include "ui/kit/Fields.h"
#include "ui/shell/AppContext.h"
#include "ui/runtime/Clock.h"
#include "ui/runtime/French.h"
#include "ui/screens/schoollife/Choices.h"
#include "ui/screens/schoollife/SchoolLifeStore.h"
#include "ui/sync/SyncEngine.h"

#include <QDate>
#include <QVBoxLayout>

namespace brevaro::screens::schoollife {

RegisterScreen::RegisterScreen(shell::AppContext& context, Page page, const QString& submitText,
                               int successDelayMs, QWidget* parent)
    : RecordFormScreen(context, std::move(page),
                       Record{.formTitle = {},
                              .submitText = submitText,
                              .busyText = QStringLiteral("Enregistrement..."),
                              .recentTitle = {},
                              .recentEmptyText = {},
                              .failureLine = QStringLiteral("Erreur enregistrement:"),
                              .failureMessage = kFailureMessage,
                              .failureNamesError = true},
                       parent) {
    formCard()->setSuccessDelay(successDelayMs);
}

QWidget* RegisterScreen::pageWidget() const {
    return body()->parentWidget();
}

// The index is counted from the end: with three items in the layout the card goes in at 2, before
// the last one. A second card would land below the first.
void RegisterScreen::addList(QWidget* card) {
    // Under the form, above the page's closing stretch.
    body()->insertWidget(body()->count() - 1, card);
}

void RegisterScreen::writeRecord(const common::Record& record) const {
    common::writeRecord(*context().sync, record);
}

QString RegisterScreen::today() const {
    return context().clock->today();
}

kit::Selector* RegisterScreen::choiceSelector(const QString& name, const ChoiceList& choices) {
    auto* selector = new kit::Selector(name);
    selector->setOptions(choices.options());
    selector->setValue(choices.defaultCode());
    return selector;
}

kit::StudentPicker* RegisterScreen::studentPicker(const QString& name, const QString& placeholder) {
    auto* picker = new kit::StudentPicker;
    picker->setAccessibleName(name);
    picker->setPlaceholder(placeholder);
    return picker;
}

void RegisterScreen::fillStudentsOnce(kit::StudentPicker* picker, StudentStart start) {
    if (m_studentsRead)
        return;
    picker->setStudents(pickableStudents(*context().db));
    if (start == StudentStart::First)
        picker->selectFirstStudent();
    // Set after the read and the selection, so if either throws the flag stays false and the next
    // load tries again.
    m_studentsRead = true;
}

QString syncMark(bool delivered) {
    return kit::RecentRecordsCard::deliveredMark(delivered);
}

QString frenchDate(const QString& iso) {
    // An empty or malformed text gives an invalid QDate, not an exception, so the cell falls back
    // to the stored text.
    const QDate day = QDate::fromString(iso, Qt::ISODate);
    return day.isValid() ? runtime::formatShortDate(day) : iso;
}

} // namespace brevaro::screens::schoollife
