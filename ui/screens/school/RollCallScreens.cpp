/*
 * Runs the roll call as two wizard pages: one picks a class and a date, the other marks the
 * students. The chooser hands on its answers through the address it opens. The sheet keeps the
 * marks in m_marks, apart from the model's student rows; the columns look them up there and the
 * tiles count them, so a change to m_marks needs a model notification and updateCounters(). load()
 * fills this state, while mark() changes it first, then stores the mark through AttendanceStore
 * and undoes the change on failure.
 */
#include "ui/screens/school/RollCallScreens.h"

#include "ui/kit/Badge.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Delegates.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/RecordsView.h"
#include "ui/runtime/Clock.h"
#include "ui/shell/AppContext.h"
#include "ui/store/DbService.h"
#include "ui/sync/SyncEngine.h"

#include <QDate>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace brevaro::screens::school {

namespace {

const QString kChooserAddress = QStringLiteral("/appel");

common::WizardStep::Step rollCallStep(int number, QString separator) {
    return {.number = number,
            .count = 2,
            .stateKey = {},
            .firstStepAddress = kChooserAddress,
            .requiredFields = {},
            .separator = std::move(separator)};
}

// The four statuses as the sheet offers them, each with its letter key.
kit::StatusChoiceDelegate* statusChoice(QObject* parent) {
    // An option's position becomes the action number the sheet receives, so the options must keep
    // the order of attendanceStatuses().
    QList<kit::StatusChoiceDelegate::Option> options;
    for (const AttendanceStatus& s : attendanceStatuses())
        options.append({s.code, s.buttonLabel, s.key});
    return new kit::StatusChoiceDelegate(options, parent);
}

} // namespace

QString sheetAddress(const QString& path, const QList<QPair<QString, QString>>& items) {
    QUrlQuery query;
    // Values are encoded before QUrlQuery sees them, because it leaves a plus sign as it is and
    // reads %XX as already encoded: "a+b" goes out as "a%2Bb". Keys are added unencoded, so they
    // must be plain names.
    for (const auto& [key, value] : items)
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return path + QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
}

// ---- step 1 ---------------------------------------------------------------

RollCallChooser::RollCallChooser(shell::AppContext& context, QWidget* parent)
    : WizardStep(context,
                 {.title = QStringLiteral("Choisir la classe et la date"),
                  .subtitle = QStringLiteral("Sélectionnez la classe et la date de l'appel journalier."),
                  .loadFailureLine = QStringLiteral("Erreur chargement classes:")},
                 rollCallStep(1, QStringLiteral(" — ")), parent) {
    auto* card = new kit::Card;
    auto* form = new kit::Form;
    m_classes = new kit::ClassPicker;
    m_classes->setAccessibleName(QStringLiteral("Classe"));
    m_date = new kit::DateField(QStringLiteral("Date"));
    form->addRow(QStringLiteral("Classe"), m_classes);
    form->addRow(QStringLiteral("Date"), m_date);
    m_open = kit::makeButton(QStringLiteral("Ouvrir la feuille d'appel →"), kit::ButtonKind::Primary);
    form->setSubmitButton(m_open);
    card->addWidget(form);
    body()->addWidget(card);
    body()->addStretch(1);

    // Set before the signals are connected, so the explicit updateOpenButton() below gives the
    // button its first state. Without a clock in the context, the system date is used.
    m_date->setIsoValue(context.clock ? context.clock->today() : QDate::currentDate().toString(Qt::ISODate));

    connect(m_classes, &kit::Selector::valueChanged, this, &RollCallChooser::updateOpenButton);
    connect(m_date, &kit::DateField::isoValueChanged, this, &RollCallChooser::updateOpenButton);
    connect(form, &kit::Form::submitted, this, &RollCallChooser::open);
    updateOpenButton();
    // Loading starts last because load() fills m_classes.
    reload();
}

QCoro::Task<> RollCallChooser::load() {
    QList<QPair<QString, QString>> options;
    for (const SchoolClass& c : AttendanceStore(*context().db).classes())
        options.append({c.name, c.id});
    m_classes->setOptions(options);
    m_classes->selectFirstClass();
    co_return;
}

QString RollCallChooser::sheetAddress() const {
    // The school:: prefix is needed: inside the class, the member of the same name hides the free
    // function.
    return school::sheetAddress(QStringLiteral("/appel/feuille"),
                                {{QStringLiteral("classe"), m_classes->value()},
                                 {QStringLiteral("date"), m_date->isoValue()}});
}

void RollCallChooser::updateOpenButton() {
    m_open->setEnabled(!m_classes->value().isEmpty() && !m_date->isoValue().isEmpty());
}

void RollCallChooser::open() {
    // The form's submitted signal leads here, not the button's click, so both values are checked
    // again instead of relying on the button being disabled.
    if (m_classes->value().isEmpty() || m_date->isoValue().isEmpty())
        return;
    goTo(sheetAddress());
}

// ---- step 2 ---------------------------------------------------------------

RollCallSheet::RollCallSheet(shell::AppContext& context, const QString& classId, const QString& date,
                             QWidget* parent)
    : RollCallSheet(context, classId, date,
                    {.slot = kWholeDay,
                     .stepNumber = 2,
                     .stepCount = 2,
                     .firstStepAddress = kChooserAddress,
                     .titlePrefix = QStringLiteral("Feuille d'appel — "),
                     .backText = QStringLiteral("← Changer classe ou date"),
                     .backAddress = kChooserAddress,
                     .loadFailureLine = QStringLiteral("Erreur chargement feuille:"),
                     .saveFailureLine = QStringLiteral("Erreur sauvegarde appel:")},
                    parent) {}

// The base class is initialised before the members, so its arguments read sheet before it is moved
// into m_sheet; the body must use m_sheet. The title ends in "Classe" and a lesson's subtitle
// lacks its label until load() fills them in.
RollCallSheet::RollCallSheet(shell::AppContext& context, const QString& classId, const QString& date,
                             Sheet sheet, QWidget* parent)
    : WizardStep(context,
                 // The table scrolls its own rows; the counters stay in view.
                 {.title = sheet.titlePrefix + QStringLiteral("Classe"),
                  .subtitle = sheet.slot == kWholeDay ? date : QStringLiteral("Créneau · ") + date,
                  .loadFailureLine = sheet.loadFailureLine,
                  .scrolls = false},
                 {.number = sheet.stepNumber,
                  .count = sheet.stepCount,
                  .stateKey = {},
                  .firstStepAddress = sheet.firstStepAddress,
                  .requiredFields = {},
                  .separator = QStringLiteral(" · ")},
                 parent)
    , m_sheet(std::move(sheet))
    , m_classId(classId)
    , m_date(date) {
    m_back = kit::makeButton(m_sheet.backText, kit::ButtonKind::Ghost);
    connect(m_back, &QPushButton::clicked, this, [this] { goTo(m_sheet.backAddress); });
    body()->addWidget(m_back, 0, Qt::AlignLeft);

    m_counterBar = new QWidget;
    auto* tiles = new QHBoxLayout(m_counterBar);
    tiles->setContentsMargins(0, 0, 0, 0);
    // Tiles are appended in status order; updateCounters() pairs tile i with status i.
    for (const AttendanceStatus& s : attendanceStatuses()) {
        auto* counter = new kit::Counter(s.counterLabel);
        counter->setTone(s.tone);
        m_counters.append(counter);
        tiles->addWidget(counter);
    }
    m_counterBar->hide();
    body()->addWidget(m_counterBar);

    // The lambda reads m_marks at each call, so the model holds no copy of the marks. A student
    // without a mark gives an empty string.
    const auto markOf = [this](const Student& s) { return m_marks.value(s.id); };
    m_students = new kit::RecordsModel<Student>(
        {{QStringLiteral("Élève"), &Student::displayName},
         {QStringLiteral("Pointage"), nullptr, nullptr, kit::ColumnLook::Text, markOf},
         {QStringLiteral("Statut"),
          [markOf](const Student& s) {
              const QString mark = markOf(s);
              return mark.isEmpty() ? QStringLiteral("—") : mark;
          },
          [markOf](const Student& s) -> std::optional<kit::Tone> {
              const QString mark = markOf(s);
              if (mark.isEmpty())
                  return std::nullopt;
              return statusTone(mark);
          }}},
        this);
    m_table = new kit::RecordsView;
    m_table->setModel(m_students);
    // 1 is the position of the "Pointage" column in the list above; moving that column means
    // changing this index.
    m_table->setItemDelegateForColumn(1, statusChoice(m_table));
    m_table->setAccessibleName(QStringLiteral("Feuille d'appel"));
    m_table->setEmptyText(QStringLiteral("Aucun élève pour cette classe. Synchronisez si besoin."));
    m_table->setColumnStretch(0);
    // The action is a position in attendanceStatuses(): action 2 stores "retard". The view's index
    // goes through sourceRow() before the student is looked up.
    connect(m_table, &kit::RecordsView::actionTriggered, this, [this](const QModelIndex& index, int action) {
        mark(m_students->row(kit::RecordsModelBase::sourceRow(index)).id,
             attendanceStatuses().at(action).code);
    });
    body()->addWidget(m_table, 1);

    reload();
}

QCoro::Task<> RollCallSheet::load() {
    // Each read shows what it gave before the next one runs, so a failure
    // leaves on screen what was read before it.
    const AttendanceStore store(*context().db);
    if (const std::optional<QString> name = store.className(m_classId))
        header()->setTitle(m_sheet.titlePrefix + *name);
    // A whole-day sheet keeps the subtitle from the constructor; a lesson's is rebuilt, with
    // "Créneau" standing in for a missing label.
    if (m_sheet.slot != kWholeDay) {
        const std::optional<QString> label = store.slotLabel(m_sheet.slot);
        header()->setSubtitle(stepText(m_sheet.stepNumber, m_sheet.stepCount) + QStringLiteral(" · ") +
                              label.value_or(QStringLiteral("Créneau")) + QStringLiteral(" · ") + m_date);
    }

    const QList<Student> students = store.students(m_classId);
    m_students->setRows(students);
    m_counterBar->setVisible(!students.isEmpty());

    const QList<Mark> marks = store.marks(m_classId, m_date, m_sheet.slot);
    // Cleared only after the read has succeeded, so a failed reload keeps the earlier marks.
    m_marks.clear();
    for (const Mark& m : marks)
        m_marks.insert(m.studentId, m.status);
    // setRows() ran before these marks were in place, and they live outside the model's rows, so
    // the model has to be told.
    m_students->allRowsChanged();
    updateCounters();
    co_return;
}

void RollCallSheet::updateCounters() {
    const QList<AttendanceStatus>& statuses = attendanceStatuses();
    // With marks present, present and absent, the tiles show 2, 1, 0, 0. A student without a mark,
    // or with a status outside the four, adds to none of them.
    const QHash<QString, qint64> counts = countByCode(m_marks.values());
    for (int i = 0; i < statuses.size(); ++i)
        m_counters.at(i)->setCount(counts.value(statuses.at(i).code));
}

bool RollCallSheet::countersShown() const {
    // isVisible() would also be false while the page itself is not on screen; isHidden() reflects
    // the bar's own setting.
    return m_counterBar && !m_counterBar->isHidden();
}

int RollCallSheet::rowOf(const QString& studentId) const {
    const QList<Student>& students = m_students->rows();
    for (int row = 0; row < students.size(); ++row)
        if (students.at(row).id == studentId)
            return row;
    return -1;
}

// The code must be one of the lower-case codes of attendanceStatuses(), since it is shown, counted
// and stored as given.
void RollCallSheet::mark(const QString& studentId, const QString& code) {
    // The screen answers the click before anything is stored; a failed write
    // takes the mark back and says so, since nothing was kept.
    const std::optional<QString> before =
        m_marks.contains(studentId) ? std::optional(m_marks.value(studentId)) : std::nullopt;
    m_marks.insert(studentId, code);
    m_students->rowChanged(rowOf(studentId));
    updateCounters();
    try {
        // Thrown inside the try so that a missing engine takes the same way back as a failed
        // write.
        if (!context().sync)
            throw std::runtime_error("moteur de synchronisation indisponible");
        AttendanceStore(*context().db)
            .record(*context().sync, Mark{studentId, m_classId, m_date, code, m_sheet.slot});
    } catch (const std::exception& e) {
        qWarning().noquote() << m_sheet.saveFailureLine << e.what();
        // A mark that was "present" before returns to "present"; a student who had none loses the
        // entry, so the row shows "—" again and marks() no longer lists them.
        if (before)
            m_marks.insert(studentId, *before);
        else
            m_marks.remove(studentId);
        m_students->rowChanged(rowOf(studentId));
        updateCounters();
        banner()->showError(kMarkFailedMessage);
    }
}

} // namespace brevaro::screens::school
