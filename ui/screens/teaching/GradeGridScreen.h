#pragma once

#include "ui/screens/common/Screen.h"
#include "ui/screens/teaching/TeachingStore.h"

#include <QHash>
#include <QList>

class QGridLayout;
class QLabel;
class QLineEdit;

namespace brevaro::kit {
class Card;
class ClassPicker;
class Selector;
} // namespace brevaro::kit

namespace brevaro::screens::teaching {

// "/pedagogie": today's marks of a class in one subject, written as they are
// typed. Each student is a row of the grid with its own field, named after
// the student, so the keyboard and assistive technologies reach every mark.
class GradeGridScreen : public common::Screen {
    Q_OBJECT
public:
    inline static const QString kSaved = QStringLiteral("✓ Enregistré");
    inline static const QString kNone = QStringLiteral("-");
    inline static const QString kOffScale = QStringLiteral("⚠️ Hors barème (0 à 20)");
    inline static const QString kNotSaved = QStringLiteral("⚠️ Non enregistré");
    inline static const QString kNoStudent = QStringLiteral("Aucun élève trouvé pour cette classe.");
    inline static const QString kOfflineText = QStringLiteral("Mode Hors-Ligne Actif");

    explicit GradeGridScreen(shell::AppContext& context, QWidget* parent = nullptr);

    kit::ClassPicker* classPicker() const { return m_classes; }
    kit::Selector* subjectPicker() const { return m_subjects; }
    // The students shown, in grid order.
    const QList<Student>& students() const { return m_students; }
    QLineEdit* scoreField(const QString& studentId) const;
    QString statusOf(const QString& studentId) const;
    // The empty-class line while it shows, else empty.
    QString emptyText() const;
    // Student id → the score last committed for today.
    const QHash<QString, double>& held() const { return m_held; }

protected:
    QCoro::Task<> load() override;
    void networkChanged(bool online) override;

private:
    struct Row {
        QLineEdit* field = nullptr;
        QLabel* status = nullptr;
    };
    void showOffline(bool offline);
    void loadStudents();
    void clearGrid();
    void scoreEdited(const QString& studentId, const QString& text);
    void showHeld(const QString& studentId);

    kit::ClassPicker* m_classes = nullptr;
    kit::Selector* m_subjects = nullptr;
    kit::Card* m_card = nullptr;
    QWidget* m_gridHost = nullptr;
    QGridLayout* m_grid = nullptr;
    QLabel* m_empty = nullptr;
    QList<Student> m_students;
    QHash<QString, Row> m_rows;
    QHash<QString, double> m_held;
};

} // namespace brevaro::screens::teaching
