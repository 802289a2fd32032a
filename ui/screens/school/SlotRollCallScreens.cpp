/*
 * Builds the first two pages of the slot roll call and sets up the shared sheet as the third. The
 * chooser turns the signed-in teacher and the weekday of the date into a list of classes, its
 * address carries class and date to the lesson list, and the row opened there adds the slot for
 * the sheet. The pages hold no common object for these answers, so going back means rebuilding an
 * address. Each constructor creates its widgets first and calls reload() last, because load()
 * writes straight into them.
 */
#include "ui/screens/school/SlotRollCallScreens.h"

#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Delegates.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/Kit.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/RecordsView.h"
#include "ui/runtime/Clock.h"
#include "ui/screens/school/RollCallScreens.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/shell/session/Roles.h"
#include "ui/store/DbService.h"

#include <QDate>
#include <QLabel>
#include <QPushButton>

namespace brevaro::screens::school {

namespace {

// These three addresses must stay equal to the patterns given to the registry in
// registerSchoolScreens.
const QString kChooserAddress = QStringLiteral("/appel-creneau");
const QString kListPath = QStringLiteral("/appel-creneau/liste");
const QString kSheetPath = QStringLiteral("/appel-creneau/feuille");

// The settings common to steps 1 and 2: the same count, the same first address, no state key and
// no required fields. Only the number and the separator vary. The count of 3 is repeated in
// makeSlotRollCallSheet and has to change with it.
common::WizardStep::Step slotStep(int number, QString separator) {
    return {.number = number,
            .count = 3,
            .stateKey = {},
            .firstStepAddress = kChooserAddress,
            .requiredFields = {},
            .separator = std::move(separator)};
}

// Having no session and having a user without a teacher id both give an empty string, so the
// stores are then queried with an empty id.
QString signedInTeacher(const shell::AppContext& context) {
    return context.auth ? shell::teacherId(context.auth->currentUser()).value_or(QString()) : QString();
}

// The application clock comes first, the system date second; the fallback is in ISO form,
// yyyy-MM-dd, as the date field and the addresses expect.
QString today(const shell::AppContext& context) {
    return context.clock ? context.clock->today() : QDate::currentDate().toString(Qt::ISODate);
}

} // namespace

// ---- step 1 ---------------------------------------------------------------

SlotRollCallChooser::SlotRollCallChooser(shell::AppContext& context, QWidget* parent)
    : WizardStep(context,
                 {.title = QStringLiteral("Choisir la classe et la date"),
                  .subtitle = QStringLiteral("Sélectionnez la classe et la date pour vos créneaux EDT."),
                  .loadFailureLine = QStringLiteral("Erreur chargement classes:")},
                 slotStep(1, QStringLiteral(" — ")), parent) {
    auto* card = new kit::Card;
    auto* form = new kit::Form;
    m_classes = new kit::ClassPicker;
    m_classes->setAccessibleName(QStringLiteral("Classe"));
    m_date = new kit::DateField(QStringLiteral("Date"));
    form->addRow(QStringLiteral("Date"), m_date);
    form->addRow(QStringLiteral("Classe"), m_classes);
    m_noLesson = kit::plainLabel(kNoLessonText);
    m_noLesson->setWordWrap(true);
    m_noLesson->setProperty("kitRole", QStringLiteral("tertiary"));
    // Stays hidden until load() has found the class list empty.
    m_noLesson->hide();
    form->addWidget(m_noLesson);
    m_open = kit::makeButton(QStringLiteral("Voir mes créneaux →"), kit::ButtonKind::Primary);
    form->setSubmitButton(m_open);
    card->addWidget(form);
    body()->addWidget(card);
    body()->addStretch(1);

    // Set before the date signal is connected below, so the starting value does not set off a
    // reload of its own besides the one that ends the constructor.
    m_date->setIsoValue(today(context));

    connect(m_classes, &kit::Selector::valueChanged, this, &SlotRollCallChooser::updateOpenButton);
    // Another date is another weekday: its classes are read again.
    connect(m_date, &kit::DateField::isoValueChanged, this, [this] {
        // Runs ahead of the reload so that a cleared date disables the button at once.
        updateOpenButton();
        reload();
    });
    // The button's state is checked again here, so a submit signal cannot leave the page without a
    // class and a date, whatever raised it.
    connect(form, &kit::Form::submitted, this, [this] {
        if (m_open->isEnabled())
            goTo(listAddress());
    });
    // Puts the button in step with the still unfilled class list; load() updates it again once
    // there are classes.
    updateOpenButton();
    reload();
}

// Contains no co_await, so its body runs through without suspending; the closing co_return is what
// makes it a coroutine that can return a Task.
QCoro::Task<> SlotRollCallChooser::load() {
    QList<QPair<QString, QString>> options;
    // The query takes the weekday and not the date itself, so two Mondays ask for the same
    // classes.
    const QList<SchoolClass> classes =
        AttendanceStore(*context().db).teacherClasses(signedInTeacher(context()), weekdayOf(m_date->isoValue()));
    // The picker wants the label first and the value second, so the id that ends up in the address
    // is the second member.
    for (const SchoolClass& c : classes)
        options.append({c.name, c.id});
    // The options of the previous date are dropped before the new ones go in, then the first class
    // is selected. A class picked before the date change is not restored.
    m_classes->clearOptions();
    m_classes->setOptions(options);
    m_classes->selectFirstClass();
    m_noLesson->setVisible(classes.isEmpty());
    // Called directly, so the button is right even if refilling the picker by code emits no
    // valueChanged.
    updateOpenButton();
    co_return;
}

// isHidden() tells whether the label itself was hidden; isVisible() would also be false while the
// page around it is not on screen.
bool SlotRollCallChooser::showsNoLesson() const {
    return !m_noLesson->isHidden();
}

QString SlotRollCallChooser::listAddress() const {
    return sheetAddress(kListPath, {{QStringLiteral("classe"), m_classes->value()},
                                    {QStringLiteral("date"), m_date->isoValue()}});
}

// Both answers are needed, since the list page looks lessons up by class and by date.
void SlotRollCallChooser::updateOpenButton() {
    m_open->setEnabled(!m_classes->value().isEmpty() && !m_date->isoValue().isEmpty());
}

// ---- step 2 ---------------------------------------------------------------

QString SlotRollCallList::cardTitle(const Lesson& lesson) {
    return lesson.label + QStringLiteral(" · ") + lesson.subject;
}

QString SlotRollCallList::cardTimes(const Lesson& lesson) {
    return lesson.startTime + QStringLiteral(" – ") + lesson.endTime;
}

QString SlotRollCallList::cardBadge(const Lesson& lesson) {
    return lesson.done() ? QStringLiteral("Fait") : QStringLiteral("À faire");
}

// Empty until the roll call is done, so a pending lesson shows no figures. With 25 present, 2
// absent and 1 late the line reads "25 présents · 2 absents · 1 retards".
QString SlotRollCallList::cardCounts(const Lesson& lesson) {
    if (!lesson.done())
        return {};
    return QStringLiteral("%1 présents · %2 absents · %3 retards")
        .arg(lesson.counts.value(QStringLiteral("present")))
        .arg(lesson.counts.value(QStringLiteral("absent")))
        .arg(lesson.counts.value(QStringLiteral("retard")));
}

SlotRollCallList::SlotRollCallList(shell::AppContext& context, const QString& classId, const QString& date,
                                   QWidget* parent)
    : WizardStep(context,
                 {.title = QStringLiteral("Mes créneaux — Classe"),
                  .subtitle = date,
                  .loadFailureLine = QStringLiteral("Erreur chargement créneaux:"),
                  .offlineBadge = false},
                 slotStep(2, QStringLiteral(" · ")), parent)
    , m_classId(classId)
    , m_date(date) {
    m_back = kit::makeButton(QStringLiteral("← Changer classe ou date"), kit::ButtonKind::Ghost);
    // The address carries no query, so the chooser starts again from today's date.
    connect(m_back, &QPushButton::clicked, this, [this] { goTo(kChooserAddress); });
    body()->addWidget(m_back, 0, Qt::AlignLeft);

    // The position of each column matters: the card layout below refers to columns by index.
    m_lessons = new kit::RecordsModel<Lesson>(
        {{QStringLiteral("Créneau"), &SlotRollCallList::cardTitle},
         {QStringLiteral("Horaire"), &SlotRollCallList::cardTimes},
         {QStringLiteral("Avancement"), &SlotRollCallList::cardBadge,
          [](const Lesson& l) -> std::optional<kit::Tone> {
              return l.done() ? kit::Tone::Green : kit::Tone::Amber;
          }},
         {QStringLiteral("Pointages"), &SlotRollCallList::cardCounts}},
        this);
    m_view = new kit::RecordsView;
    m_view->setModel(m_lessons);
    // Title 0 is the slot and subject, pill 2 the progress badge, and the lines take 1, the times,
    // then 3, the counts. Inserting or moving a column above means renumbering here.
    m_view->setCards(new kit::CardListDelegate({.title = 0, .figure = -1, .pill = 2, .lines = {{1}, {3, true}}}));
    m_view->setAccessibleName(QStringLiteral("Mes créneaux"));
    m_view->setEmptyText(kNoLessonText);
    connect(m_view, &kit::RecordsView::rowActivated, this, &SlotRollCallList::open);
    body()->addWidget(m_view, 1);

    reload();
}

QCoro::Task<> SlotRollCallList::load() {
    const AttendanceStore store(*context().db);
    // A class id the store does not know leaves the general title set by the constructor.
    if (const std::optional<QString> name = store.className(m_classId))
        header()->setTitle(QStringLiteral("Mes créneaux — ") + *name);
    // Asks for the lessons of this teacher only, so a colleague's lesson in the same class is not
    // requested.
    m_lessons->setRows(store.lessons(m_classId, signedInTeacher(context()), m_date));
    co_return;
}

QString SlotRollCallList::sheetAddressOf(const Lesson& lesson) const {
    return sheetAddress(kSheetPath, {{QStringLiteral("classe"), m_classId},
                                     {QStringLiteral("date"), m_date},
                                     {QStringLiteral("creneau"), lesson.slotId}});
}

void SlotRollCallList::open(int row) {
    // Ignores an index outside the current rows, such as -1 or one left over from a longer list.
    if (row >= 0 && row < m_lessons->rows().size())
        goTo(sheetAddressOf(m_lessons->rows().at(row)));
}

// ---- step 3 ---------------------------------------------------------------

RollCallSheet* makeSlotRollCallSheet(shell::AppContext& context, const QString& classId, const QString& date,
                                     const QString& slotId) {
    // The slot id is what ties the shared sheet to one lesson. The back address is rebuilt from
    // class and date without the slot, which returns to the same list as in step 2.
    return new RollCallSheet(
        context, classId, date,
        {.slot = slotId,
         .stepNumber = 3,
         .stepCount = 3,
         .firstStepAddress = kChooserAddress,
         .titlePrefix = QStringLiteral("Appel créneau — "),
         .backText = QStringLiteral("← Retour aux créneaux"),
         .backAddress =
             sheetAddress(kListPath, {{QStringLiteral("classe"), classId}, {QStringLiteral("date"), date}}),
         .loadFailureLine = QStringLiteral("Erreur chargement feuille créneau:"),
         .saveFailureLine = QStringLiteral("Erreur sauvegarde appel créneau:")});
}

} // namespace brevaro::screens::school
