/*
 * Keeps a list of visited addresses, an index into it and the route now shown. Each move passes
 * the address through settle, which resolves it and applies the redirect rule, stores the address
 * it ended at, and hands the route to show, which emits the signal. The constructor adds the first
 * entry, so the index points at an entry from the start.
 */
#include "ui/shell/frame/Router.h"

namespace brevaro::shell {

Router::Router(const RouteTable* table, const QString& initial, QObject* parent)
    : QObject(parent)
    , m_table(table) {
    // The first address is only resolved: no redirect rule is set yet and no signal is emitted.
    m_current = resolve(initial);
    m_entries.append(m_current.address());
}

Route Router::resolve(const QString& address) const {
    return m_table ? m_table->resolve(address) : Route::parse(address);
}

Route Router::settle(const QString& address) const {
    Route route = resolve(address);
    // At most four redirects are followed. A target equal to the route's own address counts as no
    // redirect, so a rule may name the address it was given.
    for (int hop = 0; hop < 4 && m_redirect; ++hop) {
        const std::optional<QString> target = m_redirect(route);
        if (!target || *target == route.address())
            break;
        route = resolve(*target);
    }
    return route;
}

void Router::show(Route route) {
    m_current = std::move(route);
    emit routeChanged(m_current);
}

void Router::navigate(const QString& address) {
    Route route = settle(address);
    if (route.address() == m_current.address())
        return;
    // With entries A, B, C and index 0, opening D leaves A, D and index 1.
    m_entries.erase(m_entries.begin() + m_index + 1, m_entries.end());
    m_entries.append(route.address());
    m_index = m_entries.size() - 1;
    show(std::move(route));
}

void Router::replace(const QString& address) {
    Route route = settle(address);
    m_entries[m_index] = route.address();
    show(std::move(route));
}

bool Router::back() {
    if (!canGoBack())
        return false;
    --m_index;
    Route route = settle(m_entries[m_index]);
    m_entries[m_index] = route.address();
    show(std::move(route));
    return true;
}

bool Router::forward() {
    if (!canGoForward())
        return false;
    ++m_index;
    Route route = settle(m_entries[m_index]);
    m_entries[m_index] = route.address();
    show(std::move(route));
    return true;
}

} // namespace brevaro::shell
