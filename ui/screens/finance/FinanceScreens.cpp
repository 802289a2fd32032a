#include "ui/screens/finance/FinanceScreens.h"

#include "ui/screens/finance/CashDeskScreen.h"
#include "ui/screens/finance/DuplicatesScreen.h"
#include "ui/shell/frame/ScreenRegistry.h"

namespace brevaro::screens::finance {

using shell::ScreenDescriptor;

void registerFinanceScreens(shell::ScreenRegistry& registry) {
    // Who reaches the cash desk and the duplicates is the menu's decision: no access rule.
    registry.add(QList<ScreenDescriptor>{
        // Offline cash receipts and the receipt book.
        {.pattern = QStringLiteral("/finances"),
         .title = QStringLiteral("Caisse & Encaissements"),
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             return new CashDeskScreen(context);
         }},
        {.pattern = QStringLiteral("/duplicatas"),
         .title = QStringLiteral("Duplicatas de reçus"),
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             return new DuplicatesScreen(context);
         }},
        // Cash journal, petty cash and cash closing.
        {.pattern = QStringLiteral("/journal-caisse"), .title = QStringLiteral("Journal de caisse")},
        {.pattern = QStringLiteral("/cloture-caisse"), .title = QStringLiteral("Clôture de caisse")},
        {.pattern = QStringLiteral("/mouvements-caisse"), .title = QStringLiteral("Mouvements de caisse")},
        // Payment plans, statements, treasury and ledger.
        {.pattern = QStringLiteral("/grand-livre"), .title = QStringLiteral("Grand livre")},
        {.pattern = QStringLiteral("/releves-compte"), .title = QStringLiteral("Relevés de compte")},
        {.pattern = QStringLiteral("/echeanciers"), .title = QStringLiteral("Échéanciers")},
        {.pattern = QStringLiteral("/tresorerie-locale"), .title = QStringLiteral("Trésorerie locale")},
        // Overpayments, Wave deposits and requests to the former school.
        {.pattern = QStringLiteral("/depots-wave"), .title = QStringLiteral("Dépôts Wave")},
        {.pattern = QStringLiteral("/demandes-raf"), .title = QStringLiteral("Demandes RAF")},
        {.pattern = QStringLiteral("/trop-percus"), .title = QStringLiteral("Trop-perçus")},
    });
}

} // namespace brevaro::screens::finance
