/*
 * Holds the screen descriptors and answers from them where a route leads, who may open it and
 * which cards a home shows. Adding a descriptor also enters its pattern in the route table, so the
 * pattern of a matched route leads back to its descriptor through find. The two free functions at
 * the end let a widget reach its router by climbing its parents, so a screen can navigate without
 * being handed one.
 */
#include "ui/shell/frame/ScreenRegistry.h"

#include "ui/shell/frame/Router.h"

#include <QDebug>
#include <QWidget>
#include <algorithm>

namespace brevaro::shell {

bool ScreenRegistry::add(ScreenDescriptor descriptor) {
    const bool routed = !descriptor.pattern.isEmpty();
    const bool homeTaken = descriptor.home && homeScreen(*descriptor.home);
    // The table is changed by the last test, after the others have passed, so a descriptor refused
    // for its home kind leaves no pattern behind.
    if ((!routed && !descriptor.home) || homeTaken || (routed && !m_routes.add(descriptor.pattern))) {
        qWarning().noquote() << "Écran refusé :" << descriptor.pattern
                             << (descriptor.home ? homeKindCode(*descriptor.home) : QString());
        return false;
    }
    m_descriptors.append(std::move(descriptor));
    return true;
}

void ScreenRegistry::add(const QList<ScreenDescriptor>& descriptors) {
    for (const ScreenDescriptor& d : descriptors)
        add(d);
}

// The pointer leads into the list, so a later add may invalidate it. The empty pattern is turned
// away first because homes without a route are stored with one, and an unmatched route would
// otherwise find such a home.
const ScreenDescriptor* ScreenRegistry::find(const QString& pattern) const {
    if (pattern.isEmpty())
        return nullptr;
    for (const ScreenDescriptor& d : m_descriptors)
        if (d.pattern == pattern)
            return &d;
    return nullptr;
}

const ScreenDescriptor* ScreenRegistry::homeScreen(HomeKind kind) const {
    for (const ScreenDescriptor& d : m_descriptors)
        if (d.home == kind)
            return &d;
    return nullptr;
}

std::optional<QString> ScreenRegistry::redirectFor(const Route& route,
                                                   const std::optional<QJsonObject>& user) const {
    const ScreenDescriptor* d = find(route.pattern);
    if (!d)
        return std::nullopt;
    if (!isInRoleGroup(d->access.group, user))
        return d->access.refusedTarget;
    return d->redirect ? d->redirect(route) : std::nullopt;
}

QList<PlacedCard> ScreenRegistry::cardsFor(HomeKind home, const std::optional<QJsonObject>& user) const {
    QList<PlacedCard> cards;
    for (const ScreenDescriptor& d : m_descriptors) {
        if (!isInRoleGroup(d.access.group, user))
            continue;
        for (const HomeCard& card : d.cards)
            if (card.home == home)
                cards.append({card, d.pattern});
    }
    // The sort is stable, so cards with equal places keep their order of registration: places 2,
    // 1, 2 give the 1, then the earlier 2, then the later 2.
    std::stable_sort(cards.begin(), cards.end(),
                     [](const PlacedCard& a, const PlacedCard& b) { return a.card.place < b.card.place; });
    return cards;
}

Router* routerFor(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property("brevaroRouter");
        // The nearest widget carrying the property decides. The climb ends there even when the
        // value is not a Router, and the result is then null.
        if (v.isValid())
            return qobject_cast<Router*>(v.value<QObject*>());
    }
    return nullptr;
}

bool navigateFrom(const QWidget* widget, const QString& address, bool replace) {
    Router* router = routerFor(widget);
    if (!router)
        return false;
    if (replace)
        router->replace(address);
    else
        router->navigate(address);
    return true;
}

} // namespace brevaro::shell
