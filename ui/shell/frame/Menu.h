#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace brevaro::shell {

// The menu as the server sends it in the navigation view.
struct MenuItem {
    QString key;
    QString label;
    QString icon;       // 24×24 path data, empty for none
    QString nativePath; // a desktop route, empty for none
    QString webPath;    // a portal path, used when nativePath is empty
};

struct MenuGroup {
    QString label;
    QList<MenuItem> items;
};

struct MenuSection {
    QString title;
    std::optional<MenuItem> direct; // when set, the section is this one item
    QList<MenuGroup> groups;
    QList<MenuItem> items;
};

QList<MenuSection> menuSections(const QJsonValue& navigationView);

// An item "/" is active only on "/"; any other item on its own path and below it.
bool isMenuItemActive(const QString& itemPath, const QString& currentPath);

} // namespace brevaro::shell
