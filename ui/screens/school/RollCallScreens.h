#pragma once

#include "ui/kit/RecordsModel.h"
#include "ui/screens/common/WizardStep.h"
#include "ui/screens/school/AttendanceStore.h"

#include <QHash>
#include <QList>
#include <QString>

class QPushButton;

namespace brevaro::kit {
class ClassPicker;
class Counter;
class DateField;
class RecordsView;
} // namespace brevaro::kit

namespace brevaro::screens::school {

// An address of the roll call with its query items URL-encoded, in order:
// sheetAddress("/appel/feuille", {{"classe", id}, {"date", date}}).
QString sheetAddress(const QString& path, const QList<QPair<QString, QString>>& items);

// The daily roll call is a wizard of two steps. Its answers, the class and
// the date, travel in the sheet's address, so the steps keep no state of
// their own in the session.

// "/appel": step 1 of the daily roll call, the choice of class and date.
class RollCallChooser : public common::WizardStep {
    Q_OBJECT
public:
    explicit RollCallChooser(shell::AppContext& context, QWidget* parent = nullptr);

    kit::ClassPicker* classPicker() const { return m_classes; }
    kit::DateField* dateField() const { return m_date; }
    QPushButton* openButton() const { return m_open; }
    // The address the open button leads to.
    QString sheetAddress() const;

protected:
    QCoro::Task<> load() override;

private:
    void updateOpenButton();
    void open();

    kit::ClassPicker* m_classes = nullptr;
    kit::DateField* m_date = nullptr;
    QPushButton* m_open = nullptr;
};

// The roll-call sheet: one row per student of the class with the four marks
// to choose from, the stored mark and the counters, for one date and slot
// (the whole day, or one lesson). The marks are actions of each row: a click,
// the keyboard (P, A, R, E on the focused row) or an assistive technology
// takes them. The daily sheet and a lesson's sheet differ only by their page.
class RollCallSheet : public common::WizardStep {
    Q_OBJECT
public:
    struct Sheet {
        QString slot = kWholeDay;
        int stepNumber = 2;
        int stepCount = 2;
        QString firstStepAddress;
        QString titlePrefix; // followed by the class name, "Classe" when unknown
        QString backText;
        QString backAddress;
        QString loadFailureLine;
        QString saveFailureLine;
    };
    // The text a failed mark shows in the banner; the mark is taken back.
    inline static const QString kMarkFailedMessage =
        QStringLiteral("Le pointage n'a pas pu être enregistré. Réessayez.");

    // "/appel/feuille?classe=…&date=…": step 2 of the daily roll call.
    RollCallSheet(shell::AppContext& context, const QString& classId, const QString& date,
                  QWidget* parent = nullptr);
    RollCallSheet(shell::AppContext& context, const QString& classId, const QString& date, Sheet sheet,
                  QWidget* parent = nullptr);

    const QString& classId() const { return m_classId; }
    const QString& date() const { return m_date; }
    const QString& slot() const { return m_sheet.slot; }
    kit::RecordsView* table() const { return m_table; }
    QPushButton* backLink() const { return m_back; }
    // The counter tiles, in status order; hidden while the class has no student.
    const QList<kit::Counter*>& counters() const { return m_counters; }
    bool countersShown() const;
    // Student id → status in lower case, for every row of the class, date and slot.
    const QHash<QString, QString>& marks() const { return m_marks; }
    // The table row of a student, or -1.
    int rowOf(const QString& studentId) const;

    // What choosing a status on a student's row does.
    void mark(const QString& studentId, const QString& code);

protected:
    QCoro::Task<> load() override;

private:
    void updateCounters();

    Sheet m_sheet;
    QString m_classId;
    QString m_date;
    kit::RecordsModel<Student>* m_students = nullptr;
    kit::RecordsView* m_table = nullptr;
    QWidget* m_counterBar = nullptr;
    QList<kit::Counter*> m_counters;
    QPushButton* m_back = nullptr;
    QHash<QString, QString> m_marks;
};

} // namespace brevaro::screens::school
