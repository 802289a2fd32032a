/*
 * Builds a history's widgets in two steps: a view over the caller's model, then a card that takes
 * in that view and gives it the card's title as accessible name.
 */
#include "ui/screens/finance/HistoryTable.h"

#include "ui/kit/Card.h"
#include "ui/kit/RecordsView.h"

namespace brevaro::screens::finance {

kit::RecordsView* newHistoryView(kit::RecordsModelBase* model) {
    auto* table = new kit::RecordsView;
    table->setModel(model);
    table->setFitToRows(true);
    return table;
}

kit::Card* newHistoryCard(const QString& title, kit::RecordsView* table) {
    auto* card = new kit::Card(title);
    table->setAccessibleName(title);
    card->addWidget(table);
    return card;
}

} // namespace brevaro::screens::finance
