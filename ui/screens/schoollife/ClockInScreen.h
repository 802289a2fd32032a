#pragma once

#include "ui/kit/RecordsModel.h"
#include "ui/screens/common/Screen.h"
#include "ui/screens/schoollife/SchoolLifeStore.h"

#include <QHash>
#include <QSet>

namespace brevaro::kit {
class RecordsView;
}

namespace brevaro::screens::schoollife {

// The day's clock-in of the staff: one line per employee, a button for the
// arrival and one for the departure, each turning into the time once its
// event and change are written.
class ClockInScreen final : public common::Screen {
    Q_OBJECT
public:
    inline static const QString kEmptyText =
        QStringLiteral("Aucun employé trouvé. (Veuillez faire un PULL lors d'une connexion réseau)");
    inline static const QString kFailureMessage = QStringLiteral("Pointage non enregistré : ");

    struct Line {
        Employee employee;
        ClockDay day;
    };

    explicit ClockInScreen(shell::AppContext& context, QWidget* parent = nullptr);

    kit::RecordsView* view() const { return m_view; }

protected:
    QCoro::Task<> load() override;

private:
    void clock(int row, const QString& type);
    bool isWriting(int row, const QString& type) const;

    kit::RecordsView* m_view;
    kit::RecordsModel<Line>* m_model;
    // The buttons whose event is being written: "employee id/IN".
    QSet<QString> m_writing;
};

} // namespace brevaro::screens::schoollife
