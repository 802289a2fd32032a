#pragma once

#include "ui/kit/StudentListModel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QList>
#include <QTimeEdit>
#include <functional>

class QCalendarWidget;
class QLineEdit;
class QListView;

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

    // Room for fourteen characters and an icon, whatever the options.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void valueChanged(const QString& value);

private:
    QString m_placeholder;
};

// A date with a calendar popup, shown dd/MM/yyyy, read as ISO YYYY-MM-DD.
// It holds a date (today at first) unless empty dates are allowed: then it
// starts empty, shows kEmptyText, reads "" and clear() empties it again.
class DateField : public QDateEdit {
    Q_OBJECT
    Q_PROPERTY(QString isoValue READ isoValue WRITE setIsoValue NOTIFY isoValueChanged USER true)
public:
    inline static const QString kEmptyText = QStringLiteral("jj/mm/aaaa");

    explicit DateField(const QString& accessibleName = {}, QWidget* parent = nullptr);

    void setEmptyAllowed(bool allowed); // allowing empties the field
    bool isEmptyAllowed() const { return m_emptyAllowed; }
    bool isEmpty() const;

    QString isoValue() const; // "" while empty
    // False for text that is not a date; "" empties the field when allowed.
    bool setIsoValue(const QString& iso);
    void clear() override;

    // The first day the calendar offers (an invalid date offers every day).
    // A date typed or kept from before stays as it is, so that the screen
    // can say why it is refused rather than the field changing it.
    void setPickerMinimum(const QDate& day);
    QDate pickerMinimum() const { return m_pickerMinimum; }

    // The calendar popup, set up in the product's way. It is made when first
    // needed (a click or a key in the field, or this call): a calendar loads
    // every image plugin for its arrows, which a screen that never opens it
    // should not carry.
    QCalendarWidget* calendar();

signals:
    void isoValueChanged(const QString& iso);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void stepBy(int steps) override;

private:
    // The first day a user would start from: today, or the picker's minimum.
    QDate startingDay() const;

    bool m_emptyAllowed = false;
    QDate m_pickerMinimum;
    bool m_calendarReady = false;
};

// A clock time HH:MM, 24-hour; read and written as text "HH:MM".
class TimeField : public QTimeEdit {
    Q_OBJECT
    Q_PROPERTY(QString timeText READ timeText WRITE setTimeText NOTIFY timeTextChanged USER true)
public:
    explicit TimeField(const QString& accessibleName = {}, QWidget* parent = nullptr);

    QString timeText() const;
    bool setTimeText(const QString& hhmm); // false for text that is not HH:MM

signals:
    void timeTextChanged(const QString& hhmm);
};

// The class drop-down that many screens share, filled by the caller with
// setOptions({name, id}); it never reads the database itself.
class ClassPicker : public Selector {
    Q_OBJECT
public:
    inline static const QString kPlaceholder = QStringLiteral("Sélectionner une classe");

    explicit ClassPicker(QWidget* parent = nullptr);
    QString selectedClassId() const { return value(); }
    QString selectedClassName() const;
    void selectFirstClass();

signals:
    void classChanged(const QString& classId);
};

// A student list with a search-as-you-type field above it, instant over a
// whole school: a list view over a model that filters in place, never a
// widget per pupil. The filter matches every word typed, regardless of case and
// accents. An optional first entry, the placeholder, stands for "nothing
// chosen" and is never filtered out.
class StudentPicker : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString value READ selectedStudentId WRITE selectStudent NOTIFY studentChanged USER true)
public:
    using LabelFunction = StudentListModel::LabelFunction;
    inline static const QString kPlaceholder = QStringLiteral("Sélectionnez un élève");

    explicit StudentPicker(QWidget* parent = nullptr);
    ~StudentPicker() override;

    void setStudents(const QList<StudentChoice>& students);
    // How a pupil reads in the list; by default "last_name first_name".
    void setLabelFunction(LabelFunction label);
    // An empty text removes the placeholder entry.
    void setPlaceholder(const QString& text);
    void setFilterText(const QString& text);
    QString filterText() const;
    // How many rows the list shows before it scrolls.
    void setVisibleRows(int rows);

    QString selectedStudentId() const { return m_selected; }
    StudentChoice selectedStudent() const; // empty when none is chosen
    QString selectedLabel() const;
    // "" chooses nothing. A student hidden by the filter clears the filter.
    bool selectStudent(const QString& id);
    void selectFirstStudent();
    int visibleCount() const; // students matching the filter

    QLineEdit* searchField() const { return m_search; }
    QListView* list() const { return m_list; }
    StudentListModel* model() const { return m_model; }

signals:
    void studentChanged(const QString& studentId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyFilter();
    void choose(const QString& id); // the choice, shown in the list
    void showChoice();
    void fitListHeight();

    QLineEdit* m_search;
    QListView* m_list;
    StudentListModel* m_model;
    QList<StudentChoice> m_students;
    LabelFunction m_label;
    QString m_selected;
    int m_visibleRows = 6;
    bool m_showing = false;
};

// Sets up a calendar the kit's way (French, weeks from Monday, no week
// numbers) and names it and its inner day grid for screen readers.
void setUpCalendar(QCalendarWidget* calendar, const QString& accessibleName);

// Text folded for searching: lower case, accents removed.
QString foldForSearch(const QString& text);

} // namespace brevaro::kit
