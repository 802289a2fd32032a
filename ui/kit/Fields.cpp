#include "ui/kit/Fields.h"

#include "ui/kit/Icon.h"
#include "ui/kit/Style.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevaro::kit {

QString foldForSearch(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        folded.append(c.toCaseFolded());
    }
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
        if (auto* button = calendar->findChild<QToolButton*>(QLatin1String(arrow.object))) {
            button->setIcon(builtinIcon(QLatin1String(arrow.icon), QColor(color::ink)));
            button->setAccessibleName(QString::fromUtf8(arrow.name));
        }
    }
}

QString idText(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        const qint64 whole = static_cast<qint64>(d);
        if (static_cast<double>(whole) == d)
            return QString::number(whole);
        return QString::number(d, 'g', 17);
    }
    return {};
}

// ---------------------------------------------------------------------------

Selector::Selector(const QString& accessibleName, QWidget* parent)
    : QComboBox(parent) {
    setAccessibleName(accessibleName);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(14);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QComboBox::currentIndexChanged, this, [this] { emit valueChanged(value()); });
}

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

void Selector::setOptions(const QList<QPair<QString, QString>>& options) {
    const QString previous = value();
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

void Selector::clearOptions() {
    const int first = m_placeholder.isNull() ? 0 : 1;
    while (count() > first)
        removeItem(count() - 1);
}

QString Selector::value() const {
    const int index = currentIndex();
    if (index < 0)
        return {};
    return itemData(index).toString();
}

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

// ---------------------------------------------------------------------------

DateField::DateField(const QString& accessibleName, QWidget* parent)
    : QDateEdit(parent) {
    setAccessibleName(accessibleName);
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    const QLocale french(QLocale::French, QLocale::France);
    setLocale(french);
    setUpCalendar(calendarWidget(), accessibleName.isEmpty() ? QStringLiteral("Calendrier") : accessibleName);
    setDate(QDate::currentDate());
    connect(this, &QDateEdit::dateChanged, this, [this] { emit isoValueChanged(isoValue()); });
}

QString DateField::isoValue() const {
    return date().toString(Qt::ISODate);
}

bool DateField::setIsoValue(const QString& iso) {
    const QDate parsed = QDate::fromString(iso, Qt::ISODate);
    if (!parsed.isValid())
        return false;
    setDate(parsed);
    return true;
}

// ---------------------------------------------------------------------------

ClassPicker::ClassPicker(QWidget* parent)
    : Selector(QStringLiteral("Classe"), parent) {
    setPlaceholder(kPlaceholder);
    connect(this, &Selector::valueChanged, this, &ClassPicker::classChanged);
}

void ClassPicker::setClasses(const QList<QJsonObject>& rows) {
    QList<QPair<QString, QString>> options;
    options.reserve(rows.size());
    for (const QJsonObject& row : rows)
        options.append(
            {row.value(QStringLiteral("name")).toString(), idText(row.value(QStringLiteral("id")))});
    setOptions(options);
}

QString ClassPicker::selectedClassName() const {
    return value().isEmpty() ? QString() : currentText();
}

void ClassPicker::selectFirstClass() {
    if (optionCount() > 0)
        setCurrentIndex(count() - optionCount());
}

// ---------------------------------------------------------------------------

StudentPicker::StudentPicker(QWidget* parent)
    : QWidget(parent)
    , m_search(new QLineEdit)
    , m_list(new Selector(QStringLiteral("Élève"))) {
    m_label = [](const QJsonObject& row) {
        return (row.value(QStringLiteral("last_name")).toString() + QLatin1Char(' ') +
                row.value(QStringLiteral("first_name")).toString())
            .trimmed();
    };
    m_search->setPlaceholderText(QStringLiteral("Rechercher un élève…"));
    m_search->setAccessibleName(QStringLiteral("Rechercher un élève"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(builtinIcon(QStringLiteral("search"), QColor(color::tertiary)),
                        QLineEdit::LeadingPosition);
    m_list->setPlaceholder(kPlaceholder);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_search);
    layout->addWidget(m_list);
    setFocusProxy(m_search);

    connect(m_search, &QLineEdit::textChanged, this, &StudentPicker::refill);
    connect(m_list, &Selector::valueChanged, this, &StudentPicker::studentChanged);
}

void StudentPicker::setStudents(const QList<QJsonObject>& rows) {
    m_rows = rows;
    m_keys.clear();
    for (const QJsonObject& row : m_rows) {
        const QString first = row.value(QStringLiteral("first_name")).toString();
        const QString last = row.value(QStringLiteral("last_name")).toString();
        m_keys.append(foldForSearch(m_label(row) + QLatin1Char(' ') + first + QLatin1Char(' ') + last));
    }
    refill();
}

void StudentPicker::setLabelFunction(LabelFunction label) {
    if (!label)
        return;
    m_label = std::move(label);
    setStudents(m_rows);
}

void StudentPicker::setPlaceholder(const QString& text) {
    m_list->setPlaceholder(text);
}

void StudentPicker::setFilterText(const QString& text) {
    m_search->setText(text);
}

QString StudentPicker::filterText() const {
    return m_search->text();
}

void StudentPicker::refill() {
    const QStringList words = foldForSearch(m_search->text()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<QPair<QString, QString>> options;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        bool match = true;
        for (const QString& word : words) {
            if (!m_keys[i].contains(word)) {
                match = false;
                break;
            }
        }
        if (match)
            options.append({m_label(m_rows[i]), idText(m_rows[i].value(QStringLiteral("id")))});
    }
    m_list->setOptions(options);
    // While searching, one match is the obvious choice.
    if (!words.isEmpty() && options.size() == 1)
        m_list->setValue(options.first().second);
}

QString StudentPicker::selectedStudentId() const {
    return m_list->value();
}

QJsonObject StudentPicker::selectedStudent() const {
    const QString id = selectedStudentId();
    if (id.isEmpty())
        return {};
    for (const QJsonObject& row : m_rows) {
        if (idText(row.value(QStringLiteral("id"))) == id)
            return row;
    }
    return {};
}

bool StudentPicker::selectStudent(const QString& id) {
    if (m_list->setValue(id))
        return true;
    // Not shown under the current filter: clear it and try again.
    m_search->clear();
    return m_list->setValue(id);
}

int StudentPicker::visibleCount() const {
    return m_list->optionCount();
}

} // namespace brevaro::kit
