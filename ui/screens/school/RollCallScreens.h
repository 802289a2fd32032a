#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QPushButton;

namespace brevaro::runtime {
struct AppContext;
}
namespace brevaro::kit {
class ClassPicker;
class Counter;
class DataTable;
class DateField;
class PageHeader;
} // namespace brevaro::kit

namespace brevaro::screens::school {

// "/appel": step 1 of the daily roll call, the choice of class and date.
class RollCallChooser : public QWidget {
    Q_OBJECT
public:
    explicit RollCallChooser(runtime::AppContext& context, QWidget* parent = nullptr);

    kit::PageHeader* header() const { return m_header; }
    kit::ClassPicker* classPicker() const { return m_classes; }
    kit::DateField* dateField() const { return m_date; }
    QPushButton* openButton() const { return m_open; }
    // The address the open button leads to.
    QString sheetAddress() const;

private:
    void updateOpenButton();
    void open();

    runtime::AppContext& m_context;
    kit::PageHeader* m_header = nullptr;
    kit::ClassPicker* m_classes = nullptr;
    kit::DateField* m_date = nullptr;
    QPushButton* m_open = nullptr;
};

// "/appel/feuille?classe=…&date=…": step 2, one row per student of the class
// with the four mark buttons, the stored mark and the counters.
class RollCallSheet : public QWidget {
    Q_OBJECT
public:
    RollCallSheet(runtime::AppContext& context, const QString& classId, const QString& date,
                  QWidget* parent = nullptr);

    const QString& classId() const { return m_classId; }
    const QString& date() const { return m_date; }
    kit::PageHeader* header() const { return m_header; }
    kit::DataTable* table() const { return m_table; }
    QPushButton* backLink() const { return m_back; }
    // The counter tiles, in status order; hidden while the class has no student.
    const QList<kit::Counter*>& counters() const { return m_counters; }
    bool countersShown() const;
    // Student id → status in lower case, for every whole-day row of the class and date.
    const QHash<QString, QString>& marks() const { return m_marks; }
    // The table row of a student, or -1.
    int rowOf(const QString& studentId) const { return m_studentIds.indexOf(studentId); }
    // The button of a status code on a student's row, or null.
    QPushButton* markButton(const QString& studentId, const QString& code) const;

    // What a click on a status button does.
    void mark(const QString& studentId, const QString& code);

private:
    void load();
    void showRow(int row);
    void refreshRow(int row);
    void updateCounters();

    runtime::AppContext& m_context;
    QString m_classId;
    QString m_date;
    kit::PageHeader* m_header = nullptr;
    kit::DataTable* m_table = nullptr;
    QWidget* m_counterBar = nullptr;
    QList<kit::Counter*> m_counters;
    QPushButton* m_back = nullptr;
    QStringList m_studentIds;
    QHash<QString, QString> m_marks;
};

} // namespace brevaro::screens::school
