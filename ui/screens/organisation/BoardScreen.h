#pragma once

#include "ui/screens/common/Screen.h"

class QPushButton;

namespace brevaro::kit {
class Form;
}
namespace brevaro::screens::common {
class FormDialog;
}

namespace brevaro::screens::organisation {

// A board of cards read from the store (events, notices) under a header
// button that opens the in-window form adding one; messages go to the
// page's one banner and clear after 5 seconds.
class BoardScreen : public common::Screen {
    Q_OBJECT
public:
    struct Board {
        QString newText;    // "+ Nouvel Événement"
        QString formTitle;  // "Ajouter un Événement Scolaire"
        QString submitText; // "Créer"
        QString emptyIcon;  // "📆"
        QString emptyText;
        int formWidth = 560;
    };

    BoardScreen(shell::AppContext& context, Page page, Board board, QWidget* parent = nullptr);

    QPushButton* newButton() const { return m_new; }
    common::FormDialog* dialog() const { return m_dialog; }
    // The cards shown, in order; none while the empty note shows.
    QList<QWidget*> cards() const;

protected:
    kit::Form* form() const;
    // Shows these cards in place of the previous ones, or the empty note.
    void showCards(const QList<QWidget*>& cards);

private:
    Board m_board;
    QPushButton* m_new = nullptr;
    common::FormDialog* m_dialog = nullptr;
    QWidget* m_list = nullptr;
};

} // namespace brevaro::screens::organisation
