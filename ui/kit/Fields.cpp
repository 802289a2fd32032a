/*
 * Form inputs that hand their values on as plain strings: an option's data, an ISO date, an
 * "HH:mm" time, a student id. Each one turns the change signal of its Qt base or inner view into a
 * signal carrying that string, and an empty string means nothing is chosen. Setters that take a
 * string refuse one they can't use by returning false and leave the present value alone. The
 * student picker keeps the chosen id itself and redraws its list from it, with a flag that tells
 * its own updates of the list from the user's moves.
 */
#include "ui/kit/Fields.h"

#include "ui/kit/Icon.h"
#include "ui/kit/StudentListModel.h"
#include "ui/kit/Style.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QStyleOptionComboBox>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>

namespace brevaro::kit {

// Decomposition splits an accented letter into its base letter and a combining mark, so dropping
// the marks leaves the bare letter. "  Élodie   LÉGER " becomes "elodie leger". Both the text
// searched and the text typed must pass through here to compare equal.
QString foldForSearch(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        folded.append(c.toCaseFolded());
    }
    // Trims the ends and turns each inner run of whitespace into one space.
    return folded.simplified();
}

void setUpCalendar(QCalendarWidget* calendar, const QString& accessibleName) {
    calendar->setLocale(QLocale(QLocale::French, QLocale::France));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setAccessibleName(accessibleName);
    for (QAbstractItemView* view : calendar->findChildren<QAbstractItemView*>())
        view->setAccessibleName(accessibleName);
    // Weekends in a quieter ink rather than the default red; the header row
    // of day names small and secondary.
    QTextCharFormat weekend;
    weekend.setForeground(QColor(color::secondary));
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    QTextCharFormat header;
    header.setForeground(QColor(color::tertiary));
    header.setFontWeight(QFont::DemiBold);
    calendar->setHeaderTextFormat(header);
    const struct {
        const char* object;
        const char* icon;
        const char* name;
    } arrows[] = {{"qt_calendar_prevmonth", "chevron-left", "Mois précédent"},
                  {"qt_calendar_nextmonth", "chevron", "Mois suivant"}};
    for (const auto& arrow : arrows) {
        // The buttons are found by the object names Qt gives them inside the calendar; one that
        // isn't found is skipped and the rest of the setup stands.
        if (auto* button = calendar->findChild<QToolButton*>(QLatin1String(arrow.object))) {
            button->setIcon(builtinIcon(QLatin1String(arrow.icon), QColor(color::ink)));
            button->setAccessibleName(QString::fromUtf8(arrow.name));
        }
    }
}

// ---------------------------------------------------------------------------

Selector::Selector(const QString& accessibleName, QWidget* parent)
    : QComboBox(parent) {
    setAccessibleName(accessibleName);
    setMinimumContentsLength(14);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QComboBox::currentIndexChanged, this, [this] { emit valueChanged(value()); });
}

// The placeholder is row 0 with an empty value. A null m_placeholder means there is no such row,
// so the first call inserts it and later calls only change its text; clearOptions() and
// optionCount() rely on the same test.
void Selector::setPlaceholder(const QString& text) {
    const bool had = !m_placeholder.isNull();
    m_placeholder = text;
    if (had)
        setItemText(0, text);
    else
        insertItem(0, text, QString());
    if (!had && count() == 1)
        setCurrentIndex(0);
}

void Selector::addOption(const QString& label, const QString& value) {
    addItem(label, value);
}

// Swaps the options but keeps the selected value if it is still offered, even under another label.
// Otherwise the first row is taken: with a placeholder and "b" selected, new options "a" and "c"
// lead to the placeholder and an empty value.
void Selector::setOptions(const QList<QPair<QString, QString>>& options) {
    const QString previous = value();
    // Clearing and refilling moves the current index several times. Listeners hear nothing of
    // that, then get one valueChanged at the end if the value really differs.
    QSignalBlocker block(this);
    clearOptions();
    for (const auto& [label, value] : options)
        addItem(label, value);
    if (!setValue(previous))
        setCurrentIndex(count() > 0 ? 0 : -1);
    block.unblock();
    if (value() != previous)
        emit valueChanged(value());
}

// Removes from the end so that the placeholder in row 0 is never touched. Signals are not blocked
// here: when the selected row goes, valueChanged can fire, which is why setOptions() blocks them
// first.
void Selector::clearOptions() {
    const int first = m_placeholder.isNull() ? 0 : 1;
    while (count() > first)
        removeItem(count() - 1);
}

// No selection and the placeholder both read as an empty string.
QString Selector::value() const {
    const int index = currentIndex();
    if (index < 0)
        return {};
    return itemData(index).toString();
}

// Selects the first row whose data equals the value; without one it returns false and the
// selection stays.
bool Selector::setValue(const QString& value) {
    const int index = findData(value);
    if (index < 0)
        return false;
    setCurrentIndex(index);
    return true;
}

int Selector::optionCount() const {
    return count() - (m_placeholder.isNull() ? 0 : 1);
}

// The size QComboBox gives under AdjustToMinimumContentsLengthWithIcon,
// worked out here: setting that policy builds the drop-down popup at once,
// which every form would pay for each selector before anyone opens one. The
// popup is built when first opened.
QSize Selector::sizeHint() const {
    const QFontMetrics& metrics = fontMetrics();
    const QSize icon = iconSize();
    // Width follows the minimum length, not the options: 14 characters of 8 px with a 16 px icon
    // give 14 * 8 + 16 + 4 = 132. The style then adds its frame and arrow.
    const QSize contents(minimumContentsLength() * metrics.horizontalAdvance(QLatin1Char('X')) + icon.width() + 4,
                         std::max({qCeil(QFontMetricsF(metrics).height()), 14, icon.height()}) + 2);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, this);
}

QSize Selector::minimumSizeHint() const {
    return sizeHint();
}

// ---------------------------------------------------------------------------

namespace {

// Stands for "no date" while a field allows empty dates: the bottom of the
// field's range, which the spin box shows as its special value text.
const QDate kEmptyDay(1900, 1, 1);

} // namespace

DateField::DateField(const QString& accessibleName, QWidget* parent)
    : QDateEdit(parent) {
    setAccessibleName(accessibleName);
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    const QLocale french(QLocale::French, QLocale::France);
    setLocale(french);
    setDate(QDate::currentDate());
    // Connected after the first setDate(), so construction emits nothing.
    connect(this, &QDateEdit::dateChanged, this, [this] { emit isoValueChanged(isoValue()); });
}

void DateField::setEmptyAllowed(bool allowed) {
    if (allowed == m_emptyAllowed)
        return;
    m_emptyAllowed = allowed;
    if (allowed) {
        setMinimumDate(kEmptyDay);
        setSpecialValueText(kEmptyText);
        setDate(kEmptyDay);
    } else {
        // Compared directly, since isEmpty() is already false once the flag is off.
        const bool wasEmpty = date() == kEmptyDay;
        setSpecialValueText(QString());
        clearMinimumDate();
        if (wasEmpty)
            setDate(startingDay());
    }
}

bool DateField::isEmpty() const {
    return m_emptyAllowed && date() == kEmptyDay;
}

QString DateField::isoValue() const {
    return isEmpty() ? QString() : date().toString(Qt::ISODate);
}

bool DateField::setIsoValue(const QString& iso) {
    if (iso.isEmpty() && m_emptyAllowed) {
        clear();
        return true;
    }
    const QDate parsed = QDate::fromString(iso, Qt::ISODate);
    if (!parsed.isValid() || (m_emptyAllowed && parsed <= kEmptyDay))
        return false;
    setDate(parsed);
    return true;
}

void DateField::clear() {
    if (m_emptyAllowed)
        setDate(kEmptyDay);
    else
        QDateEdit::clear();
}

// Dresses the popup calendar once, on first use, so a form doesn't pay for calendars nobody opens.
// Code that needs the calendar should come through here, not through calendarWidget(), or it may
// get one without the French setup and the event filter.
QCalendarWidget* DateField::calendar() {
    QCalendarWidget* calendar = calendarWidget();
    if (!m_calendarReady) {
        m_calendarReady = true;
        setUpCalendar(calendar, accessibleName().isEmpty() ? QStringLiteral("Calendrier") : accessibleName());
        // The popup re-reads the field's range each time it opens; the
        // picker's own first day is set after that.
        calendar->installEventFilter(this);
    }
    return calendar;
}

void DateField::mousePressEvent(QMouseEvent* event) {
    // Must come before the base class handles the press, which may open the popup.
    calendar();
    QDateEdit::mousePressEvent(event);
}

// Limits the days offered in the popup and the day an empty field starts from, not what is typed
// or given to setIsoValue(). An invalid date lifts the limit.
void DateField::setPickerMinimum(const QDate& day) {
    m_pickerMinimum = day;
}

// Today, or the picker's first day if that is still ahead: with a minimum of 15 March, 10 March
// gives 15 March and 20 March gives 20 March.
QDate DateField::startingDay() const {
    const QDate today = QDate::currentDate();
    return m_pickerMinimum.isValid() && today < m_pickerMinimum ? m_pickerMinimum : today;
}

bool DateField::eventFilter(QObject* watched, QEvent* event) {
    // m_calendarReady is tested first because calendarWidget() would build the popup just to
    // compare it.
    if (m_calendarReady && watched == calendarWidget() && event->type() == QEvent::Show) {
        QCalendarWidget* calendar = calendarWidget();
        // Without signals: the field keeps its value until a day is chosen.
        const QSignalBlocker block(calendar);
        calendar->setMinimumDate(m_pickerMinimum.isValid() ? m_pickerMinimum
                                 : m_emptyAllowed          ? kEmptyDay.addDays(1)
                                                           : minimumDate());
        if (isEmpty())
            calendar->setSelectedDate(startingDay());
    }
    return QDateEdit::eventFilter(watched, event);
}

void DateField::keyPressEvent(QKeyEvent* event) {
    calendar();
    if (m_emptyAllowed) {
        const bool digit = event->key() >= Qt::Key_0 && event->key() <= Qt::Key_9;
        const bool erase = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
        if (digit && isEmpty()) {
            // Typing into an empty field starts from a whole date, day first.
            setDate(startingDay());
            // The digit then goes on to the base class and replaces the selected day. By then the
            // field already holds the starting day and has emitted it.
            setSelectedSection(QDateTimeEdit::DaySection);
        } else if (erase && !isEmpty() && lineEdit()->selectedText() == lineEdit()->text()) {
            clear();
            event->accept();
            return;
        }
    }
    QDateEdit::keyPressEvent(event);
}

void DateField::stepBy(int steps) {
    // The arrows of an empty field go to a real day, not to the day after
    // the stand-in for "no date".
    if (isEmpty()) {
        // The number and direction of the steps don't matter here: up or down, an empty field
        // lands on the starting day.
        setDate(startingDay());
        return;
    }
    QDateEdit::stepBy(steps);
}

// ---------------------------------------------------------------------------

TimeField::TimeField(const QString& accessibleName, QWidget* parent)
    : QTimeEdit(parent) {
    setAccessibleName(accessibleName);
    setDisplayFormat(QStringLiteral("HH:mm"));
    setLocale(QLocale(QLocale::French, QLocale::France));
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    const QTime now = QTime::currentTime();
    // Seconds are dropped, so the time held is exactly the one shown.
    setTime(QTime(now.hour(), now.minute()));
    connect(this, &QTimeEdit::timeChanged, this, [this] { emit timeTextChanged(timeText()); });
}

QString TimeField::timeText() const {
    return time().toString(QStringLiteral("HH:mm"));
}

// Text that is no valid time, such as "24:00", returns false and changes nothing.
bool TimeField::setTimeText(const QString& hhmm) {
    const QTime parsed = QTime::fromString(hhmm, QStringLiteral("HH:mm"));
    if (!parsed.isValid())
        return false;
    setTime(parsed);
    return true;
}

// ---------------------------------------------------------------------------

ClassPicker::ClassPicker(QWidget* parent)
    : Selector(QStringLiteral("Classe"), parent) {
    setPlaceholder(kPlaceholder);
    connect(this, &Selector::valueChanged, this, &ClassPicker::classChanged);
}

QString ClassPicker::selectedClassName() const {
    // Tests the value, not the text, because the placeholder has a text too and is no class.
    return value().isEmpty() ? QString() : currentText();
}

void ClassPicker::selectFirstClass() {
    if (optionCount() > 0)
        setCurrentIndex(count() - optionCount());
}

// ---------------------------------------------------------------------------

StudentPicker::StudentPicker(QWidget* parent)
    : QWidget(parent)
    , m_search(new QLineEdit(this))
    , m_list(new QListView(this))
    , m_model(new StudentListModel(this)) {
    m_label = [](const StudentChoice& student) {
        return (student.lastName + QLatin1Char(' ') + student.firstName).trimmed();
    };
    m_search->setPlaceholderText(QStringLiteral("Rechercher un élève…"));
    m_search->setAccessibleName(QStringLiteral("Rechercher un élève"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(builtinIcon(QStringLiteral("search"), QColor(color::tertiary)),
                        QLineEdit::LeadingPosition);
    m_search->installEventFilter(this);
    m_model->setPlaceholder(kPlaceholder);

    m_list->setModel(m_model);
    m_list->setAccessibleName(QStringLiteral("Élève"));
    // One height for every row: the view then lays out thousands of rows
    // without measuring each one.
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_list->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_search);
    layout->addWidget(m_list);
    setFocusProxy(m_search);

    connect(m_search, &QLineEdit::textChanged, this, &StudentPicker::applyFilter);
    // Connected after setModel(), which gives the view a new selection model. This is how a click
    // or an arrow key becomes a choice; m_showing keeps out the moves the picker makes itself.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!m_showing && current.isValid())
                    choose(m_model->idAt(current.row()));
            });
    showChoice();
}

StudentPicker::~StudentPicker() = default;

// The choice survives by id if the student is in the new list; otherwise it is dropped and
// studentChanged is emitted with an empty id.
void StudentPicker::setStudents(const QList<StudentChoice>& students) {
    m_students = students;
    // Refilling the model can move the view's current row, which must not count as a choice. The
    // flag is lowered before showChoice(), which raises it itself and always leaves it lowered.
    m_showing = true;
    m_model->setStudents(m_students, m_label);
    m_showing = false;
    fitListHeight();
    if (!m_selected.isEmpty() && !m_model->student(m_selected))
        choose(QString());
    else
        showChoice();
}

void StudentPicker::setLabelFunction(LabelFunction label) {
    if (!label)
        return;
    m_label = std::move(label);
    // Labels are worked out when the model is filled, so the same students are given to it again.
    setStudents(m_students);
}

void StudentPicker::setPlaceholder(const QString& text) {
    m_showing = true;
    m_model->setPlaceholder(text.isEmpty() ? QString() : text);
    m_showing = false;
    showChoice();
}

void StudentPicker::setFilterText(const QString& text) {
    m_search->setText(text);
}

QString StudentPicker::filterText() const {
    return m_search->text();
}

void StudentPicker::setVisibleRows(int rows) {
    m_visibleRows = std::max(1, rows);
    fitListHeight();
}

// Shows m_visibleRows whole rows: 5 rows of 32 px in a 1 px frame make 162 px. An empty list has
// no row to measure, so the height is estimated from the font.
void StudentPicker::fitListHeight() {
    const int row = m_model->rowCount() > 0 ? m_list->sizeHintForRow(0) : m_list->fontMetrics().height() + 16;
    m_list->setFixedHeight(row * m_visibleRows + 2 * m_list->frameWidth());
}

// Runs on each change of the search text. A chosen student the filter hides is dropped, so
// narrowing from one student to a single other one emits studentChanged twice: first with an empty
// id, then with the new one. If the single match is already chosen, nothing is emitted.
void StudentPicker::applyFilter() {
    m_showing = true;
    const bool searching = m_model->setFilter(m_search->text());
    m_showing = false;
    if (!m_selected.isEmpty() && m_model->rowOf(m_selected) < 0)
        choose(QString());
    else
        showChoice();
    // While searching, one match is the obvious choice.
    if (searching && m_model->matchCount() == 1)
        choose(m_model->idAt(m_model->firstStudentRow()));
}

// Every change of choice passes through here. The id and the list are both up to date before the
// signal goes out, so a receiver can read selectedStudent() at once; choosing the same id again
// only redraws.
void StudentPicker::choose(const QString& id) {
    const bool changed = id != m_selected;
    m_selected = id;
    showChoice();
    if (changed)
        emit studentChanged(id);
}

// Brings the list in line with m_selected. Without m_showing, setCurrentIndex() would come back
// through currentChanged into choose().
void StudentPicker::showChoice() {
    m_showing = true;
    QItemSelectionModel* selection = m_list->selectionModel();
    const int row = m_model->rowOf(m_selected);
    if (row >= 0) {
        const QModelIndex index = m_model->index(row);
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_list->scrollTo(index);
    } else {
        selection->clear();
    }
    m_showing = false;
}

StudentChoice StudentPicker::selectedStudent() const {
    const StudentChoice* student = m_model->student(m_selected);
    return student ? *student : StudentChoice();
}

QString StudentPicker::selectedLabel() const {
    return m_model->label(m_selected);
}

// An unknown id is refused; an empty one is accepted and drops the choice.
bool StudentPicker::selectStudent(const QString& id) {
    if (!id.isEmpty() && !m_model->student(id))
        return false;
    // Clearing the search runs applyFilter() before choose() looks for the row.
    if (m_model->rowOf(id) < 0)
        m_search->clear(); // hidden by the filter
    choose(id);
    return true;
}

void StudentPicker::selectFirstStudent() {
    const int row = m_model->firstStudentRow();
    if (row >= 0)
        choose(m_model->idAt(row));
}

int StudentPicker::visibleCount() const {
    return m_model->matchCount();
}

bool StudentPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        // The arrows move through the list while the typing stays in the search.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            // The list moves its current row, which reaches choose() through currentChanged.
            // Returning true keeps the key from the search field as well.
            QCoreApplication::sendEvent(m_list, event);
            return true;
        }
    } else if (watched == m_list &&
               (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)) {
        // Row height and frame depend on the style, so the fixed height is worked out again when
        // the style is applied or changed.
        fitListHeight();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace brevaro::kit
