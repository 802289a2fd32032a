#pragma once

#include "ui/screens/common/Screen.h"
#include "ui/screens/services/RollView.h"

class QLabel;

namespace brevaro::screens::services {

// A tap-to-mark roll (canteen, bus): the students as cards and a counter of
// those marked. A tap flips a student's state, written as a new row of the
// day's log with its change; the card changes once the write succeeded, so a
// refused write leaves it as stored.
class RollScreen : public common::Screen {
    Q_OBJECT
public:
    struct Roll {
        RollModel::Marks marks;
        QString counterText;     // "%1 repas servis aujourd'hui"
        QString markedMessage;   // after a tap that marks
        QString unmarkedMessage; // after a tap that cancels
        QString tapFailureLine;  // "Erreur pointage cantine:"
        QString readFailureLine; // "Erreur chargement cantine:"
    };

    RollScreen(shell::AppContext& context, Page page, Roll roll, QWidget* parent = nullptr);

    QLabel* counter() const { return m_counter; }
    RollView* roll() const { return m_view; }
    RollModel* rollModel() const { return m_model; }

    // What a tap on a student's card does.
    void tap(const QString& studentId);

protected:
    // The students shown and their states for the current selections; throws on failure.
    virtual std::pair<QList<Pupil>, RollState> readCurrent() = 0;
    // Writes the tap with the current selections; throws with nothing written.
    virtual void recordTap(const QString& studentId, bool marked) = 0;
    // Reads the roll again for the current selections.
    void readRoll();
    // Puts the cards under what the screen placed so far.
    void placeRoll(const QString& accessibleName);

private:
    void updateCounter();

    Roll m_roll;
    QLabel* m_counter = nullptr;
    RollModel* m_model = nullptr;
    RollView* m_view = nullptr;
};

} // namespace brevaro::screens::services
