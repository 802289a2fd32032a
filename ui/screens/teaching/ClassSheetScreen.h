#pragma once

#include "ui/kit/RecordsModel.h"
#include "ui/screens/common/Screen.h"
#include "ui/screens/teaching/TeachingStore.h"

class QLabel;

namespace brevaro::kit {
class Card;
class ClassPicker;
class RecordsView;
class StatTile;
} // namespace brevaro::kit

namespace brevaro::screens::teaching {

// "/fiche-classe": one class at a glance, from the local tables: its size,
// grade average, absences, fees and the figures of each student.
class ClassSheetScreen : public common::Screen {
    Q_OBJECT
public:
    inline static const QString kNoStudent = QStringLiteral("Aucun élève dans cette classe.");

    explicit ClassSheetScreen(shell::AppContext& context, QWidget* parent = nullptr);

    kit::ClassPicker* classPicker() const { return m_classes; }
    kit::StatTile* sizeTile() const { return m_size; }
    kit::StatTile* averageTile() const { return m_average; }
    kit::StatTile* absencesTile() const { return m_absences; }
    // "Inscription", "Scolarité annuelle", "Total indicatif" as shown.
    QStringList feeTexts() const;
    kit::Card* listCard() const { return m_listCard; }
    kit::RecordsView* table() const { return m_table; }

protected:
    QCoro::Task<> load() override;

private:
    void loadClass();

    kit::ClassPicker* m_classes = nullptr;
    kit::StatTile* m_size = nullptr;
    kit::StatTile* m_average = nullptr;
    kit::StatTile* m_absences = nullptr;
    QLabel* m_registration = nullptr;
    QLabel* m_annual = nullptr;
    QLabel* m_total = nullptr;
    kit::Card* m_listCard = nullptr;
    kit::RecordsModel<SheetStudent>* m_students = nullptr;
    kit::RecordsView* m_table = nullptr;
    QList<SchoolClass> m_classList;
};

} // namespace brevaro::screens::teaching
