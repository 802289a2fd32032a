/*
 * Adds the routes /sync-status and /parametres to the shell's registry, each with a factory that
 * builds its screen when called. The first also gets a card on both staff homes; the second is
 * given none.
 */
#include "ui/sync/screens/SyncScreens.h"

#include "ui/shell/frame/FrameIcons.h"
#include "ui/shell/frame/ScreenRegistry.h"
#include "ui/sync/screens/LocalSettingsScreen.h"
#include "ui/sync/screens/SyncStatusScreen.h"

namespace brevaro::sync {

using shell::HomeCard;
using shell::HomeKind;

void registerSyncScreens(shell::ScreenRegistry& registry) {
    // Last on both staff homes, after every other card.
    constexpr int last = 1000;
    // Shared by the two cards below, so both homes show the same wording.
    const QString title = QStringLiteral("Diagnostic sync");
    const QString text = QStringLiteral("Vérifier la file hors-ligne");
    registry.add(QList<shell::ScreenDescriptor>{
        {.pattern = QStringLiteral("/sync-status"),
         .title = title,
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             // The screen is created without a parent, so the caller of the factory has to take
             // ownership of it.
             return new SyncStatusScreen(context);
         },
         .cards = {HomeCard{HomeKind::Enseignant, last, title, text, shell::icons::refresh},
                   HomeCard{HomeKind::VieScolaire, last, title, text, shell::icons::refresh}}},
        {.pattern = QStringLiteral("/parametres"),
         .title = QStringLiteral("Paramètres locaux"),
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             return new LocalSettingsScreen(context);
         }},
    });
}

} // namespace brevaro::sync
