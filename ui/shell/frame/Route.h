#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <optional>

namespace brevaro::shell {

// One opened address of the interface: the path, its query, and what the
// route table made of it.
struct Route {
    QString path;    // "/emploi-du-temps/seance/12"
    QUrlQuery query; // "path=%2Ftoday" for /page-web
    // The table row that matched ("/emploi-du-temps/seance/:id"), empty when none did.
    QString pattern;
    QMap<QString, QString> params; // values of the :name segments

    bool matched() const { return !pattern.isEmpty(); }
    QString param(const QString& name) const { return params.value(name); }
    // Decoded value of a query parameter, nullopt when the parameter is absent.
    std::optional<QString> queryValue(const QString& name) const;
    // The address as it is kept in the history: path, then "?query" when there is one.
    QString address() const;

    // Splits "/a/b?x=1" into path and query, without matching.
    static Route parse(const QString& address);
};

// The desktop routes: the patterns the feature folders register. Each path is
// matched exactly; a ":name" segment matches any one non-empty segment. When two
// rows match, the one with fewer ":name" segments wins ("/emploi-du-temps/seance/nouvelle"
// over "/emploi-du-temps/seance/:id"), then the one added first, so the order in
// which the folders register does not matter.
class RouteTable {
public:
    static bool matches(const QString& pattern, const QString& path,
                        QMap<QString, QString>* params = nullptr);
    // "/" or slash-separated non-empty segments; false for anything else.
    static bool isWellFormed(const QString& pattern);

    // False for a malformed pattern or one the table already holds.
    bool add(const QString& pattern);
    bool contains(const QString& pattern) const { return m_patterns.contains(pattern); }
    const QStringList& patterns() const { return m_patterns; }
    // Parses the address and fills pattern and params from the matching row.
    Route resolve(const QString& address) const;

private:
    QStringList m_patterns;
};

} // namespace brevaro::shell
