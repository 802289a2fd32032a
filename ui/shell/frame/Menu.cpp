/*
 * Turns the navigation view's JSON into menu structures and decides which item counts as current.
 * Reading is lenient: a missing or wrongly typed field becomes empty and a list entry that is not
 * an object is skipped, so a null view gives an empty menu.
 */
#include "ui/shell/frame/Menu.h"

#include <QJsonArray>
#include <QJsonObject>

namespace brevaro::shell {

namespace {

MenuItem itemFrom(const QJsonObject& o) {
    MenuItem item;
    // Goes through a variant so that a numeric key is kept: 12 becomes "12", where toString() on
    // the JSON value would give an empty string.
    item.key = o.value(QLatin1String("key")).toVariant().toString();
    item.label = o.value(QLatin1String("label")).toString();
    item.icon = o.value(QLatin1String("icon")).toString();
    item.nativePath = o.value(QLatin1String("native_path")).toString();
    item.webPath = o.value(QLatin1String("web_path")).toString();
    return item;
}

QList<MenuItem> itemsFrom(const QJsonValue& v) {
    QList<MenuItem> out;
    for (const QJsonValue& e : v.toArray())
        if (e.isObject())
            out.append(itemFrom(e.toObject()));
    return out;
}

} // namespace

QList<MenuSection> menuSections(const QJsonValue& navigationView) {
    QList<MenuSection> out;
    const QJsonArray sections = navigationView.toObject().value(QLatin1String("sections")).toArray();
    for (const QJsonValue& v : sections) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        MenuSection s;
        s.title = o.value(QLatin1String("section")).toString();
        const QJsonValue direct = o.value(QLatin1String("direct"));
        // A direct item wins: the section's groups and items are then not read. A null or absent
        // direct leads to the lists.
        if (direct.isObject()) {
            s.direct = itemFrom(direct.toObject());
        } else {
            for (const QJsonValue& g : o.value(QLatin1String("groups")).toArray()) {
                if (!g.isObject())
                    continue;
                const QJsonObject go = g.toObject();
                s.groups.append({go.value(QLatin1String("label")).toString(),
                                 itemsFrom(go.value(QLatin1String("items")))});
            }
            s.items = itemsFrom(o.value(QLatin1String("items")));
        }
        out.append(std::move(s));
    }
    return out;
}

bool isMenuItemActive(const QString& itemPath, const QString& currentPath) {
    // An item with only a web path has an empty native path. Without this test the prefix below
    // would be "/" and match every route.
    if (itemPath.isEmpty())
        return false;
    if (itemPath == QLatin1String("/"))
        return currentPath == itemPath;
    // The added slash keeps the match to whole segments: "/notes" covers "/notes/4" but not
    // "/notes-old".
    return currentPath == itemPath || currentPath.startsWith(itemPath + QLatin1Char('/'));
}

} // namespace brevaro::shell
