/*
 * Adds six screens to the registry it is given, each as an address pattern, a title and a factory
 * that builds the widget from the application context. One factory also reads the route, because
 * its screen concerns a single student. Four addresses sit under "/caissiere"; "/depenses" and
 * "/debiteurs" stand apart. Nothing is built here: a screen exists once its factory has been
 * called.
 */
#include "ui/screens/cashier/CashierScreens.h"

#include "ui/screens/cashier/DebtorsScreen.h"
#include "ui/screens/cashier/DelegatedListScreens.h"
#include "ui/screens/cashier/ExpensesScreen.h"
#include "ui/screens/cashier/PaymentFormScreen.h"
#include "ui/shell/AppContext.h"
#include "ui/sync/CachedView.h"
#include "ui/screens/cashier/PendingEnrolmentsScreen.h"
#include "ui/shell/frame/ScreenRegistry.h"

namespace brevaro::screens::cashier {

using shell::ScreenDescriptor;

void registerCashierScreens(shell::ScreenRegistry& registry) {
    // Who reaches these screens is the menu's and the server's decision: no access rule.
    registry.add(QList<ScreenDescriptor>{
        {.pattern = QStringLiteral("/caissiere/inscriptions"),
         .title = QStringLiteral("Inscriptions à encaisser"),
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             // Like the other factories, this returns a widget without a parent, so the caller has
             // to take ownership of it.
             return new PendingEnrolmentsScreen(context);
         }},
        // The enrolment id of the address is not used: the payment is the student's.
        {.pattern = QStringLiteral("/caissiere/inscriptions/:id/eleve/:eleveId"),
         .title = QStringLiteral("Encaissement d'inscription"),
         .factory = [](shell::AppContext& context, const shell::Route& route) -> QWidget* {
             // The name asked for must match the ":eleveId" segment of the pattern above, without
             // the colon.
             return new PaymentFormScreen(context, route.param(QStringLiteral("eleveId")));
         }},
        {.pattern = QStringLiteral("/caissiere/debiteurs"),
         .title = QStringLiteral("Débiteurs"),
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             // Same title as "/debiteurs" but another source: this one asks the server, the other
             // reads the local database.
             return new AbsentDebtorsScreen(context);
         }},
        {.pattern = QStringLiteral("/caissiere/depots-wave"),
         .title = QStringLiteral("Dépôts Wave à valider"),
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             return new WaveVouchersScreen(context);
         }},
        {.pattern = QStringLiteral("/depenses"),
         .title = QStringLiteral("Dépenses"),
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             // The screen passes on the address of this view, not a copy, so context.views must
             // outlive it.
             return new ExpensesScreen(context, context.views->depenses);
         }},
        {.pattern = QStringLiteral("/debiteurs"),
         .title = QStringLiteral("Débiteurs"),
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             return new DebtorsScreen(context);
         }},
    });
}

} // namespace brevaro::screens::cashier
