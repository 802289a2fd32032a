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

// The fixed table of desktop routes. Each path is matched exactly; a ":name"
// segment matches any one non-empty segment; the first row that matches wins.
class RouteTable {
public:
    static const QStringList& patterns();
    static bool matches(const QString& pattern, const QString& path,
                        QMap<QString, QString>* params = nullptr);
    // Parses the address and fills pattern and params from the first matching row.
    static Route resolve(const QString& address);
    static bool isPattern(const QString& pattern) { return patterns().contains(pattern); }
    // The timetable's editing screens, which only the direction roles may open.
    static bool isTimetableEditing(const QString& pattern);
};

} // namespace brevaro::shell
