/*
 * Shows the local cash position as a printable document. One CashPosition is the shared state:
 * load() reads it from the store, and fillDocument() turns it into summary cards and a grid of
 * tiles, one per payment method. Nothing here writes to the store. The accessors search the built
 * document by object name, so they return what is on display and not a separate list.
 */
#include "ui/screens/finance/TreasuryScreen.h"

#include "ui/kit/Card.h"
#include "ui/runtime/French.h"
#include "ui/shell/AppContext.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace brevaro::screens::finance {

namespace {

constexpr int kTilesPerRow = 4;

// The object name set here is the key by which cards() finds these tiles again; changing one
// without the other leaves cards() empty.
kit::StatTile* card(const QString& label, const QString& value, const QString& caption) {
    auto* tile = new kit::StatTile(label, value);
    tile->setCaption(caption);
    tile->setObjectName(QStringLiteral("positionCard"));
    return tile;
}

} // namespace

TreasuryScreen::TreasuryScreen(shell::AppContext& context, QWidget* parent)
    : common::DocumentScreen(
          context,
          Page{.title = QStringLiteral("🏦 Trésorerie & Solde des Encaisses Locales"),
               .subtitle = QStringLiteral("Position financière globale, encaissements ventilés et solde théorique du "
                                          "coffre hors-ligne."),
               .loadFailureLine = QStringLiteral("Erreur chargement trésorerie:"),
               .offlineBadge = false},
          Document{.printText = QStringLiteral("🖨️ Imprimer la Position")},
          parent) {
    body()->addWidget(documentArea(), 1);
    // The document area is placed in the body before the first load is started.
    reload();
}

QCoro::Task<> TreasuryScreen::load() {
    // fillDocument() reads only m_position, so the new figures must be stored before the document
    // is refreshed.
    m_position = CashOfficeStore(*context().db).position();
    refreshDocument();
    co_return;
}

void TreasuryScreen::fillDocument(kit::PrintablePanel& panel) {
    auto* cards = new QHBoxLayout;
    cards->setSpacing(16);
    cards->addWidget(card(QStringLiteral("Total Encaissé (Toutes voies)"), runtime::formatAmount(m_position.receipts),
                          QStringLiteral("Sur la base des reçus émis")));
    cards->addWidget(card(QStringLiteral("Total Décaissements (Petite Caisse)"),
                          runtime::formatAmount(m_position.withdrawals), QStringLiteral("Achats et charges directes")));
    cards->addWidget(card(QStringLiteral("Solde Net Théorique"), runtime::formatAmount(m_position.net()),
                          QStringLiteral("%1 clôtures de caisse opérées").arg(m_position.closings)));
    panel.body()->addLayout(cards);

    auto* heading = new QLabel(QStringLiteral("Ventilation des encaissements par canal :"));
    heading->setProperty("kitRole", QStringLiteral("section"));
    panel.body()->addWidget(heading);
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    // Tiles fill the grid row by row, four across: index 5 gives row 5 / 4 = 1 and column 5 % 4 =
    // 1. An empty byMethod leaves the heading with no tiles below it.
    for (int i = 0; i < m_position.byMethod.size(); ++i) {
        const MethodTotal& m = m_position.byMethod.at(i);
        auto* tile = new kit::StatTile(m.method, runtime::formatAmount(m.total, runtime::Suffix::F));
        tile->setCaption(QStringLiteral("%1 transaction(s)").arg(m.count));
        tile->setObjectName(QStringLiteral("methodTile"));
        grid->addWidget(tile, i / kTilesPerRow, i % kTilesPerRow);
    }
    panel.body()->addLayout(grid);
}

QString TreasuryScreen::printName() const {
    return QStringLiteral("Imprimer la position de trésorerie");
}

QList<kit::StatTile*> TreasuryScreen::cards() const {
    // There may be no document yet, in which case the list is empty.
    return document() ? document()->findChildren<kit::StatTile*>(QStringLiteral("positionCard")) : QList<kit::StatTile*>{};
}

QList<kit::StatTile*> TreasuryScreen::methodTiles() const {
    return document() ? document()->findChildren<kit::StatTile*>(QStringLiteral("methodTile")) : QList<kit::StatTile*>{};
}

} // namespace brevaro::screens::finance
