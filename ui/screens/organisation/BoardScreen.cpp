/*
 * Common frame for pages that show a column of cards and add new ones through a dialog. A derived
 * screen puts its fields in form() and passes finished cards to showCards(), which swaps the whole
 * content of the list.
 */
#include "ui/screens/organisation/BoardScreen.h"

#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/EmptyState.h"
#include "ui/kit/PageHeader.h"
#include "ui/screens/common/FormDialog.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace brevaro::screens::organisation {

namespace {
const char* const kCardName = "boardCard";
} // namespace

BoardScreen::BoardScreen(shell::AppContext& context, Page page, Board board, QWidget* parent)
    : common::Screen(context, std::move(page), parent)
    , m_board(std::move(board)) {
    banner()->setAutoClearDelay(5000);
    m_new = kit::makeButton(m_board.newText, kit::ButtonKind::Primary);
    header()->addAction(m_new);

    m_list = new QWidget;
    auto* listLayout = new QVBoxLayout(m_list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(12);
    body()->addWidget(m_list);
    body()->addStretch(1);

    m_dialog = new common::FormDialog(this, m_board.formTitle, m_board.submitText, m_board.formWidth);
    connect(m_new, &QPushButton::clicked, m_dialog, &kit::Overlay::open);
}

kit::Form* BoardScreen::form() const {
    return m_dialog->form();
}

QList<QWidget*> BoardScreen::cards() const {
    return m_list->findChildren<QWidget*>(QLatin1String(kCardName), Qt::FindDirectChildrenOnly);
}

// Takes over the given cards: the layout makes m_list their parent. The old widgets, the empty
// note included, are deleted at once, so pointers got earlier from cards() become invalid.
void BoardScreen::showCards(const QList<QWidget*>& cards) {
    qDeleteAll(m_list->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    if (cards.isEmpty())
        m_list->layout()->addWidget(new kit::EmptyState({}, m_board.emptyIcon, m_board.emptyText));
    for (QWidget* card : cards) {
        // Only real cards get this name, which keeps the empty note out of cards().
        card->setObjectName(QLatin1String(kCardName));
        m_list->layout()->addWidget(card);
    }
}

} // namespace brevaro::screens::organisation
