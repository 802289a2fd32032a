#pragma once

#include "ui/shell/frame/Route.h"

#include <QObject>
#include <functional>

namespace brevaro::shell {

// The interface's address and its history. Opening a route pushes an entry
// (dropping any forward entries); replacing rewrites the current one; back and
// forward walk the list. A redirect rule may send an opened address elsewhere,
// in which case the target takes the place of the address that was asked for.
class Router : public QObject {
    Q_OBJECT
public:
    // Given the resolved route, the address to go to instead, or nullopt.
    using Redirect = std::function<std::optional<QString>(const Route&)>;

    // Addresses are resolved against `table` (not owned; nothing matches without one).
    explicit Router(const RouteTable* table = nullptr, const QString& initial = QStringLiteral("/"),
                    QObject* parent = nullptr);

    const Route& current() const { return m_current; }
    QString currentPath() const { return m_current.path; }

    void setRedirect(Redirect rule) { m_redirect = std::move(rule); }

    // Opens an address; the same address as the current one changes nothing.
    void navigate(const QString& address);
    void replace(const QString& address);
    bool back();
    bool forward();

    bool canGoBack() const { return m_index > 0; }
    bool canGoForward() const { return m_index + 1 < m_entries.size(); }
    const QStringList& entries() const { return m_entries; }
    qsizetype index() const { return m_index; }

signals:
    void routeChanged(const brevaro::shell::Route& route);

private:
    // Resolves the address and follows redirects (bounded, so a faulty rule cannot loop).
    Route settle(const QString& address) const;
    Route resolve(const QString& address) const;
    void show(Route route);

    const RouteTable* m_table;
    QStringList m_entries;
    qsizetype m_index = 0;
    Route m_current;
    Redirect m_redirect;
};

} // namespace brevaro::shell
