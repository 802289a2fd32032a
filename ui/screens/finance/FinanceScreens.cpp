/*
 * Ties each finance route to the screen that serves it. registerFinanceScreens() hands the
 * registry one list of descriptors, each with a path, a title and a factory. No screen is built at
 * registration: a factory creates its screen when it is called, with the application context it is
 * given then. The factories capture nothing and share no state, so the entries are independent of
 * one another.
 */
#include "ui/screens/finance/FinanceScreens.h"

#include "ui/screens/finance/CashClosingScreen.h"
#include "ui/screens/finance/CashDeskScreen.h"
#include "ui/screens/finance/CashJournalScreen.h"
#include "ui/screens/finance/DuplicatesScreen.h"
#include "ui/screens/finance/InstalmentsScreen.h"
#include "ui/screens/finance/LedgerScreen.h"
#include "ui/screens/finance/OverpaymentsScreen.h"
#include "ui/screens/finance/PettyCashScreen.h"
#include "ui/screens/finance/RafRequestsScreen.h"
#include "ui/screens/finance/StatementsScreen.h"
#include "ui/screens/finance/TreasuryScreen.h"
#include "ui/screens/finance/WaveDepositsScreen.h"
#include "ui/shell/frame/ScreenRegistry.h"

namespace brevaro::screens::finance {

using shell::ScreenDescriptor;

// Adding a screen takes its include above and one descriptor here, with a path of its own. The
// factories leave the route argument unnamed because these paths carry no parameters for the
// screens to read. The registry is only used during the call; nothing here keeps a reference to
// it.
void registerFinanceScreens(shell::ScreenRegistry& registry) {
    // Who reaches the finance screens is the menu's decision: no access rule.
    registry.add(QList<ScreenDescriptor>{
        // Offline cash receipts and the receipt book.
        {.pattern = QStringLiteral("/finances"),
         .title = QStringLiteral("Caisse & Encaissements"),
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             // Each call makes a new screen without a parent, here and in the entries below, so
             // whoever calls the factory has to give it a parent or delete it. Nothing is cached
             // between two calls.
             return new CashDeskScreen(context);
         }},
        {.pattern = QStringLiteral("/duplicatas"),
         .title = QStringLiteral("Duplicatas de reçus"),
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             // This screen starts its own loading at the end of its constructor, so it needs no
             // further call to fill its list. Its page heading is a separate string in the
             // screen's own file, so a change of the title here does not reach it.
             return new DuplicatesScreen(context);
         }},
        // Cash journal, petty cash and cash closing.
        {.pattern = QStringLiteral("/journal-caisse"),
         .title = QStringLiteral("Journal de caisse"),
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             return new CashJournalScreen(context);
         }},
        {.pattern = QStringLiteral("/cloture-caisse"),
         .title = QStringLiteral("Clôture de caisse"),
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             return new CashClosingScreen(context);
         }},
        {.pattern = QStringLiteral("/mouvements-caisse"),
         .title = QStringLiteral("Mouvements de caisse"),
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             return new PettyCashScreen(context);
         }},
        // Payment plans, statements, treasury and ledger.
        {.pattern = QStringLiteral("/grand-livre"),
         .title = QStringLiteral("Grand livre"),
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             return new LedgerScreen(context);
         }},
        {.pattern = QStringLiteral("/releves-compte"),
         .title = QStringLiteral("Relevés de compte"),
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             return new StatementsScreen(context);
         }},
        {.pattern = QStringLiteral("/echeanciers"),
         .title = QStringLiteral("Échéanciers"),
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             return new InstalmentsScreen(context);
         }},
        {.pattern = QStringLiteral("/tresorerie-locale"),
         .title = QStringLiteral("Trésorerie locale"),
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             return new TreasuryScreen(context);
         }},
        // Overpayments, Wave deposits and requests to the former school.
        {.pattern = QStringLiteral("/depots-wave"),
         .title = QStringLiteral("Dépôts Wave"),
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             return new WaveDepositsScreen(context);
         }},
        {.pattern = QStringLiteral("/demandes-raf"),
         .title = QStringLiteral("Demandes RAF"),
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             return new RafRequestsScreen(context);
         }},
        {.pattern = QStringLiteral("/trop-percus"),
         .title = QStringLiteral("Trop-perçus"),
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             return new OverpaymentsScreen(context);
         }},
    });
}

} // namespace brevaro::screens::finance
