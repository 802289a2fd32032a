#pragma once

#include <QAccessible>
#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <functional>

namespace brevaro::support {

// The accessibility tree as a screen reader walks it: interfaces and their
// children from root down, the first whose name is name (nullptr when none).
inline QAccessibleInterface* findAccessible(QWidget* root, const QString& name) {
    std::function<QAccessibleInterface*(QAccessibleInterface*)> walk =
        [&](QAccessibleInterface* node) -> QAccessibleInterface* {
        if (!node || !node->isValid())
            return nullptr;
        if (node->text(QAccessible::Name) == name)
            return node;
        for (int i = 0; i < node->childCount(); ++i) {
            if (QAccessibleInterface* found = walk(node->child(i)))
                return found;
        }
        return nullptr;
    };
    return walk(QAccessible::queryAccessibleInterface(root));
}

// Presses a node through its action interface, as assistive technologies do.
// A button animates the click: its effect comes a moment later.
inline bool pressAccessible(QAccessibleInterface* node) {
    if (!node || !node->actionInterface())
        return false;
    const QStringList actions = node->actionInterface()->actionNames();
    const QString press = QAccessibleActionInterface::pressAction();
    if (!actions.contains(press))
        return false;
    node->actionInterface()->doAction(press);
    return true;
}

// Shows window and makes it the active one, so that Tab moves the focus.
inline bool activate(QWidget* window) {
    window->show();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

inline QString accessibleName(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Presses Tab until the focus lands on a widget that reached() accepts;
// false after maxSteps presses. The accessible names of the stops on the way
// go to path (empty for a stop without a name).
inline bool tabUntil(const std::function<bool(QWidget*)>& reached, int maxSteps = 40, QStringList* path = nullptr) {
    for (int i = 0; i < maxSteps; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            return false;
        QTest::keyClick(focus, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now)
            return false;
        if (path)
            path->append(accessibleName(now));
        if (reached(now))
            return true;
    }
    return false;
}

// Tab to the widget a screen reader names name.
inline bool tabTo(const QString& name, QStringList* path = nullptr) {
    return tabUntil([&](QWidget* w) { return accessibleName(w) == name; }, 40, path);
}

// Tab to this widget (a drop-down, which Linux screen readers name by its
// current choice and label through a relation).
inline bool tabTo(QWidget* target, QStringList* path = nullptr) {
    return tabUntil([&](QWidget* w) { return w == target; }, 40, path);
}

} // namespace brevaro::support
