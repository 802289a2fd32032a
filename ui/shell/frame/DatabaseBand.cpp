/*
 * Builds the warning label with its text already set; Frame puts it above the native view when it
 * holds a database error.
 */
#include "ui/shell/frame/DatabaseBand.h"

namespace brevaro::shell {

DatabaseBand::DatabaseBand(QWidget* parent)
    : QLabel(QStringLiteral("Le moteur de base de données local a rencontré un problème. Les outils "
                            "hors-ligne pourraient être inopérants."),
             parent) {
    setObjectName(QStringLiteral("databaseBand"));
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
}

} // namespace brevaro::shell
