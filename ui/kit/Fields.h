#pragma once

#include <QComboBox>
#include <QDateEdit>
#include <QJsonObject>
#include <QList>
#include <functional>

class QCalendarWidget;
class QLineEdit;

namespace brevaro::kit {

// A drop-down of (label, value) options. An optional first placeholder entry
// has the empty value, so "nothing chosen" reads as value() == "".
class Selector : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged USER true)
public:
    explicit Selector(const QString& accessibleName = {}, QWidget* parent = nullptr);

    void setPlaceholder(const QString& text); // first entry, empty value
    QString placeholder() const { return m_placeholder; }
    void addOption(const QString& label, const QString& value);
    void setOptions(const QList<QPair<QString, QString>>& options); // keeps the value when still offered
    void clearOptions();                                            // keeps the placeholder

    QString value() const;
    bool setValue(const QString& value); // false when no option has that value
    int optionCount() const;             // without the placeholder

signals:
    void valueChanged(const QString& value);

private:
    QString m_placeholder;
};

// A date with a calendar popup, shown dd/MM/yyyy, read as ISO YYYY-MM-DD.
class DateField : public QDateEdit {
    Q_OBJECT
    Q_PROPERTY(QString isoValue READ isoValue WRITE setIsoValue NOTIFY isoValueChanged USER true)
public:
    explicit DateField(const QString& accessibleName = {}, QWidget* parent = nullptr);

    QString isoValue() const;
    bool setIsoValue(const QString& iso); // false for text that is not a date

signals:
    void isoValueChanged(const QString& iso);
};

// The class drop-down that many screens share, filled by the caller from
// rows {id, name}; it never reads the database itself.
class ClassPicker : public Selector {
    Q_OBJECT
public:
    inline static const QString kPlaceholder = QStringLiteral("Sélectionner une classe");

    explicit ClassPicker(QWidget* parent = nullptr);
    void setClasses(const QList<QJsonObject>& rows);
    QString selectedClassId() const { return value(); }
    QString selectedClassName() const;
    void selectFirstClass();

signals:
    void classChanged(const QString& classId);
};

// A student drop-down with a search-as-you-type filter above it. Rows are
// {id, first_name, last_name} (more keys are kept and ignored). The filter
// matches every word typed, regardless of case and accents.
class StudentPicker : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString value READ selectedStudentId WRITE selectStudent NOTIFY studentChanged USER true)
public:
    using LabelFunction = std::function<QString(const QJsonObject& row)>;
    inline static const QString kPlaceholder = QStringLiteral("Sélectionnez un élève");

    explicit StudentPicker(QWidget* parent = nullptr);

    void setStudents(const QList<QJsonObject>& rows);
    // How a row reads in the list; by default "last_name first_name".
    void setLabelFunction(LabelFunction label);
    void setPlaceholder(const QString& text);
    void setFilterText(const QString& text);
    QString filterText() const;

    QString selectedStudentId() const;
    QJsonObject selectedStudent() const;
    bool selectStudent(const QString& id);
    int visibleCount() const; // students matching the filter

    QLineEdit* searchField() const { return m_search; }
    Selector* list() const { return m_list; }

signals:
    void studentChanged(const QString& studentId);

private:
    void refill();

    QLineEdit* m_search;
    Selector* m_list;
    QList<QJsonObject> m_rows;
    QStringList m_keys; // folded label per row, for the filter
    LabelFunction m_label;
};

// Sets up a calendar the kit's way (French, weeks from Monday, no week
// numbers) and names it and its inner day grid for screen readers.
void setUpCalendar(QCalendarWidget* calendar, const QString& accessibleName);

// Text folded for searching: lower case, accents removed.
QString foldForSearch(const QString& text);
// A JSON id (text or number) as text; 812 reads "812", never "812.0".
QString idText(const QJsonValue& value);

} // namespace brevaro::kit
