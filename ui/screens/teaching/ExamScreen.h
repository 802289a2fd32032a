#pragma once

#include "ui/screens/common/Screen.h"
#include "ui/screens/teaching/TeachingStore.h"

#include <QHash>
#include <QList>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace brevaro::kit {
class Card;
class ClassPicker;
class RecentRecordsCard;
class Selector;
} // namespace brevaro::kit

namespace brevaro::screens::teaching {

// "/examens": the results of a whole class in one exam session. Each student
// is a row with a score field and a mention drop-down, both named after the
// student; the session is saved whole or not at all.
class ExamScreen : public common::Screen {
    Q_OBJECT
public:
    inline static const QString kNoScore = QStringLiteral("⚠️ Veuillez renseigner au moins une note.");
    inline static const QString kOffScale = QStringLiteral("⚠️ Les notes doivent être comprises entre 0 et 20.");
    inline static const QString kNotSaved =
        QStringLiteral("❌ Échec de l'enregistrement : aucun résultat n'a été enregistré.");
    // "✅ {n} résultat(s) d'examen enregistrés et prêts à synchroniser."
    static QString savedMessage(qsizetype count);

    explicit ExamScreen(shell::AppContext& context, QWidget* parent = nullptr);

    kit::ClassPicker* classPicker() const { return m_classes; }
    kit::Selector* typePicker() const { return m_types; }
    kit::Card* gridCard() const { return m_gridCard; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* printButton() const { return m_print; }
    kit::RecentRecordsCard* recentCard() const { return m_recent; }
    const QList<Student>& students() const { return m_students; }
    QLineEdit* scoreField(const QString& studentId) const;
    kit::Selector* mentionPicker(const QString& studentId) const;

    // What the save button does.
    void saveSession();

protected:
    QCoro::Task<> load() override;

private:
    struct Row {
        QLineEdit* score = nullptr;
        kit::Selector* mention = nullptr;
    };
    void loadStudents();
    void loadRecent();
    void print();

    kit::ClassPicker* m_classes = nullptr;
    kit::Selector* m_types = nullptr;
    kit::Card* m_gridCard = nullptr;
    QGridLayout* m_grid = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_print = nullptr;
    kit::RecentRecordsCard* m_recent = nullptr;
    QList<Student> m_students;
    QHash<QString, Row> m_rows;
};

} // namespace brevaro::screens::teaching
