/*
 * Splits an address into path and query and finds the registered pattern that the path fits.
 * Parsing gives a path that starts with "/", and the table takes only well-formed patterns, which
 * is what lets matching compare the two segment by segment. If no pattern fits, the route comes
 * back as parsed.
 */
#include "ui/shell/frame/Route.h"

namespace brevaro::shell {

std::optional<QString> Route::queryValue(const QString& name) const {
    // Tells an absent parameter from an empty one: "?tab=" gives an empty string, no tab gives
    // nullopt.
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
    // The fragment goes first, so a "?" inside it does not start a query: "/a#b?c" is just "/a".
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest.truncate(hash);
    const qsizetype mark = rest.indexOf(QLatin1Char('?'));
    r.path = mark >= 0 ? rest.left(mark) : rest;
    if (mark >= 0)
        r.query = QUrlQuery(rest.mid(mark + 1));
    // "notes" becomes "/notes", and an empty address becomes "/".
    if (!r.path.startsWith(QLatin1Char('/')))
        r.path.prepend(QLatin1Char('/'));
    return r;
}

bool RouteTable::isWellFormed(const QString& pattern) {
    if (pattern == QLatin1String("/"))
        return true;
    if (!pattern.startsWith(QLatin1Char('/')))
        return false;
    // A trailing or doubled slash leaves an empty segment, so "/a/" is refused, as is a ":"
    // without a name.
    const QStringList segments = pattern.mid(1).split(QLatin1Char('/'));
    for (const QString& segment : segments)
        if (segment.isEmpty() || segment == QLatin1String(":"))
            return false;
    return true;
}

bool RouteTable::add(const QString& pattern) {
    if (!isWellFormed(pattern) || contains(pattern))
        return false;
    m_patterns.append(pattern);
    return true;
}

bool RouteTable::matches(const QString& pattern, const QString& path, QMap<QString, QString>* params) {
    // Both start with "/", so the first piece of each split is empty.
    const QStringList want = pattern.split(QLatin1Char('/'));
    const QStringList have = path.split(QLatin1Char('/'));
    if (want.size() != have.size())
        return false;
    // Collected apart, so a failed match leaves the caller's map untouched.
    QMap<QString, QString> found;
    for (qsizetype i = 0; i < want.size(); ++i) {
        if (want[i].startsWith(QLatin1Char(':'))) {
            if (have[i].isEmpty())
                return false;
            // Decoded after the split, so an encoded slash stays inside its value: "x%2Fy" gives
            // "x/y".
            found.insert(want[i].mid(1), QUrl::fromPercentEncoding(have[i].toUtf8()));
        } else if (want[i] != have[i]) {
            return false;
        }
    }
    if (params)
        *params = std::move(found);
    return true;
}

Route RouteTable::resolve(const QString& address) const {
    Route r = Route::parse(address);
    qsizetype fewestParams = -1;
    for (const QString& p : m_patterns) {
        QMap<QString, QString> params;
        if (!matches(p, r.path, &params))
            continue;
        // The pattern with the fewest parameters wins: "/notes/new" beats "/notes/:id" whatever
        // their order. On a tie the one added first stays.
        if (fewestParams < 0 || params.size() < fewestParams) {
            fewestParams = params.size();
            r.pattern = p;
            r.params = std::move(params);
        }
    }
    return r;
}

} // namespace brevaro::shell
