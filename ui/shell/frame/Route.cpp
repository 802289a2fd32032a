#include "ui/shell/frame/Route.h"

namespace brevaro::shell {

std::optional<QString> Route::queryValue(const QString& name) const {
    if (!query.hasQueryItem(name))
        return std::nullopt;
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

QString Route::address() const {
    const QString q = query.toString(QUrl::FullyEncoded);
    return q.isEmpty() ? path : path + QLatin1Char('?') + q;
}

Route Route::parse(const QString& address) {
    Route r;
    QString rest = address.trimmed();
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest.truncate(hash);
    const qsizetype mark = rest.indexOf(QLatin1Char('?'));
    r.path = mark >= 0 ? rest.left(mark) : rest;
    if (mark >= 0)
        r.query = QUrlQuery(rest.mid(mark + 1));
    if (!r.path.startsWith(QLatin1Char('/')))
        r.path.prepend(QLatin1Char('/'));
    return r;
}

const QStringList& RouteTable::patterns() {
    static const QStringList table = {
        QStringLiteral("/"),
        QStringLiteral("/inscriptions"),
        QStringLiteral("/inscriptions/classe"),
        QStringLiteral("/inscriptions/confirmation"),
        QStringLiteral("/preinscriptions"),
        QStringLiteral("/preinscriptions/origine"),
        QStringLiteral("/preinscriptions/niveau"),
        QStringLiteral("/preinscriptions/statut"),
        QStringLiteral("/preinscriptions/tuteur"),
        QStringLiteral("/preinscriptions/complements"),
        QStringLiteral("/preinscriptions/acces"),
        QStringLiteral("/preinscriptions/suivi"),
        QStringLiteral("/dossiers"),
        QStringLiteral("/cartes-scolaires"),
        QStringLiteral("/fiche-classe"),
        QStringLiteral("/plan-classe"),
        QStringLiteral("/emargement"),
        QStringLiteral("/emploi-du-temps"),
        QStringLiteral("/emploi-du-temps/grille"),
        QStringLiteral("/emploi-du-temps/seance/nouvelle"),
        QStringLiteral("/emploi-du-temps/seance/:id"),
        QStringLiteral("/emploi-du-temps/creneaux"),
        QStringLiteral("/emploi-du-temps/salles"),
        QStringLiteral("/emploi-du-temps/plages"),
        QStringLiteral("/fournitures"),
        QStringLiteral("/agenda"),
        QStringLiteral("/annonces"),
        QStringLiteral("/gouvernance"),
        QStringLiteral("/annuaire"),
        QStringLiteral("/suppleances"),
        QStringLiteral("/finances"),
        QStringLiteral("/duplicatas"),
        QStringLiteral("/journal-caisse"),
        QStringLiteral("/cloture-caisse"),
        QStringLiteral("/mouvements-caisse"),
        QStringLiteral("/grand-livre"),
        QStringLiteral("/releves-compte"),
        QStringLiteral("/echeanciers"),
        QStringLiteral("/tresorerie-locale"),
        QStringLiteral("/depots-wave"),
        QStringLiteral("/demandes-raf"),
        QStringLiteral("/trop-percus"),
        QStringLiteral("/cahier-texte"),
        QStringLiteral("/pedagogie"),
        QStringLiteral("/bulletins"),
        QStringLiteral("/certificats"),
        QStringLiteral("/appel"),
        QStringLiteral("/appel/feuille"),
        QStringLiteral("/appel-creneau"),
        QStringLiteral("/appel-creneau/liste"),
        QStringLiteral("/appel-creneau/feuille"),
        QStringLiteral("/justifications"),
        QStringLiteral("/billets-reprise"),
        QStringLiteral("/sorties-anticipees"),
        QStringLiteral("/infirmerie"),
        QStringLiteral("/internat"),
        QStringLiteral("/signalement"),
        QStringLiteral("/cantine"),
        QStringLiteral("/transport"),
        QStringLiteral("/bibliotheque"),
        QStringLiteral("/pointage"),
        QStringLiteral("/conges"),
        QStringLiteral("/sync-status"),
        QStringLiteral("/parametres"),
        QStringLiteral("/profil"),
        QStringLiteral("/pilotage"),
        QStringLiteral("/strategie"),
        QStringLiteral("/suivi-pedagogique"),
        QStringLiteral("/caissiere"),
        QStringLiteral("/educateur/rentree"),
        QStringLiteral("/educateur/rentree/nouveau"),
        QStringLiteral("/educateur/rentree/:id"),
        QStringLiteral("/director/classes-a-confirmer"),
        QStringLiteral("/director/classes-a-confirmer/:id"),
        QStringLiteral("/caissiere/inscriptions"),
        QStringLiteral("/caissiere/inscriptions/:id/eleve/:eleveId"),
        QStringLiteral("/caissiere/debiteurs"),
        QStringLiteral("/caissiere/depots-wave"),
        QStringLiteral("/debiteurs"),
        QStringLiteral("/depenses"),
        QStringLiteral("/examens"),
        QStringLiteral("/conseils-classe"),
    };
    return table;
}

bool RouteTable::matches(const QString& pattern, const QString& path, QMap<QString, QString>* params) {
    // Both start with "/", so the first piece of each split is empty.
    const QStringList want = pattern.split(QLatin1Char('/'));
    const QStringList have = path.split(QLatin1Char('/'));
    if (want.size() != have.size())
        return false;
    QMap<QString, QString> found;
    for (qsizetype i = 0; i < want.size(); ++i) {
        if (want[i].startsWith(QLatin1Char(':'))) {
            if (have[i].isEmpty())
                return false;
            found.insert(want[i].mid(1), QUrl::fromPercentEncoding(have[i].toUtf8()));
        } else if (want[i] != have[i]) {
            return false;
        }
    }
    if (params)
        *params = std::move(found);
    return true;
}

Route RouteTable::resolve(const QString& address) {
    Route r = Route::parse(address);
    for (const QString& p : patterns()) {
        if (matches(p, r.path, &r.params)) {
            r.pattern = p;
            break;
        }
    }
    return r;
}

bool RouteTable::isTimetableEditing(const QString& pattern) {
    static const QStringList editing = {
        QStringLiteral("/emploi-du-temps/seance/nouvelle"), QStringLiteral("/emploi-du-temps/seance/:id"),
        QStringLiteral("/emploi-du-temps/creneaux"),        QStringLiteral("/emploi-du-temps/salles"),
        QStringLiteral("/emploi-du-temps/plages"),
    };
    return editing.contains(pattern);
}

} // namespace brevaro::shell
