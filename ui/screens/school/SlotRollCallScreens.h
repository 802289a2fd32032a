#pragma once

#include "ui/kit/RecordsModel.h"
#include "ui/screens/common/WizardStep.h"
#include "ui/screens/school/AttendanceStore.h"

class QLabel;
class QPushButton;

namespace brevaro::kit {
class ClassPicker;
class DateField;
class RecordsView;
} // namespace brevaro::kit

namespace brevaro::screens::school {

class RollCallSheet;

// The roll call by time slot: a teacher takes attendance per lesson of the
// local timetable, in three steps whose answers (class, date, slot) travel in
// the addresses.

// "/appel-creneau": step 1, the classes the teacher has a lesson in on the
// chosen date, refilled at each change of date.
class SlotRollCallChooser : public common::WizardStep {
    Q_OBJECT
public:
    inline static const QString kNoLessonText =
        QStringLiteral("Aucun cours prévu ce jour dans l'EDT local. Synchronisez ou changez la date.");

    explicit SlotRollCallChooser(shell::AppContext& context, QWidget* parent = nullptr);

    kit::ClassPicker* classPicker() const { return m_classes; }
    kit::DateField* dateField() const { return m_date; }
    QPushButton* openButton() const { return m_open; }
    // Shown under the class list while it is empty.
    bool showsNoLesson() const;
    // The address the open button leads to.
    QString listAddress() const;

protected:
    QCoro::Task<> load() override;

private:
    void updateOpenButton();

    kit::ClassPicker* m_classes = nullptr;
    kit::DateField* m_date = nullptr;
    QLabel* m_noLesson = nullptr;
    QPushButton* m_open = nullptr;
};

// "/appel-creneau/liste?classe=…&date=…": step 2, the teacher's lessons in
// the class that day, each a card with its progress read afresh at each visit.
class SlotRollCallList : public common::WizardStep {
    Q_OBJECT
public:
    inline static const QString kNoLessonText =
        QStringLiteral("Vous n'avez pas de cours dans cette classe ce jour-là (EDT local).");

    SlotRollCallList(shell::AppContext& context, const QString& classId, const QString& date,
                     QWidget* parent = nullptr);

    kit::RecordsView* lessons() const { return m_view; }
    const QList<Lesson>& lessonRows() const { return m_lessons->rows(); }
    QPushButton* backLink() const { return m_back; }
    // What each card shows, top to bottom: title, times, badge, and the counts when done.
    static QString cardTitle(const Lesson& lesson);
    static QString cardTimes(const Lesson& lesson);
    static QString cardBadge(const Lesson& lesson);
    static QString cardCounts(const Lesson& lesson);
    // The sheet a lesson's card opens.
    QString sheetAddressOf(const Lesson& lesson) const;
    void open(int row);

protected:
    QCoro::Task<> load() override;

private:
    QString m_classId;
    QString m_date;
    kit::RecordsModel<Lesson>* m_lessons = nullptr;
    kit::RecordsView* m_view = nullptr;
    QPushButton* m_back = nullptr;
};

// "/appel-creneau/feuille?classe=…&date=…&creneau=…": step 3, the shared
// roll-call sheet for one lesson.
RollCallSheet* makeSlotRollCallSheet(shell::AppContext& context, const QString& classId, const QString& date,
                                     const QString& slotId);

} // namespace brevaro::screens::school
