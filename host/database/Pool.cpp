#include "host/database/Pool.h"

#include "host/api/HostError.h"

#include <algorithm>
#include <sqlite3.h>
#include <thread>

namespace brevaro::host::sqlite_detail {

namespace {
const QString kPoolTimeout = QStringLiteral("pool timed out while waiting for an open connection");
}

Pool::Pool(QString path, int maxConnections, std::chrono::milliseconds acquireTimeout)
    : m_path(std::move(path))
    , m_max(std::max(1, maxConnections))
    , m_timeout(acquireTimeout) {}

void Pool::release(std::unique_ptr<Connection> connection, bool counted) {
    bool keep = true;
    if (connection->inTransaction()) {
        // Nothing may carry an open transaction to the next borrower.
        sqlite3_exec(connection->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        keep = !connection->inTransaction();
    }
    // A connection that cannot be cleaned is closed after the lock.
    std::unique_ptr<Connection> closing;
    {
        std::lock_guard lock(m_mutex);
        if (!counted)
            ++m_total;
        if (keep) {
            m_idle.push_back(std::move(connection));
        } else {
            closing = std::move(connection);
            --m_total;
        }
    }
    m_available.notify_one();
}

Pool::Lease::Lease(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> connection)
    : m_pool(std::move(pool))
    , m_connection(std::move(connection)) {}

Pool::Lease::~Lease() {
    if (m_connection)
        m_pool->release(std::move(m_connection));
}

Pool::Lease Pool::acquire() {
    std::unique_lock lock(m_mutex);
    if (!m_available.wait_for(lock, m_timeout, [this] { return !m_idle.empty() || m_total < m_max; }))
        throw HostError(kPoolTimeout);
    if (!m_idle.empty()) {
        // A thread gets back the connection it used last when it is free,
        // so in practice each thread keeps its own connection and its warm
        // statement cache; otherwise the most recently used one.
        auto chosen = std::prev(m_idle.end());
        const auto self = std::this_thread::get_id();
        for (auto it = m_idle.begin(); it != m_idle.end(); ++it)
            if ((*it)->lastUser == self)
                chosen = it;
        auto connection = std::move(*chosen);
        m_idle.erase(chosen);
        connection->lastUser = self;
        return Lease(shared_from_this(), std::move(connection));
    }
    ++m_total;
    lock.unlock();
    try {
        auto connection = std::make_unique<Connection>(m_path, false);
        connection->lastUser = std::this_thread::get_id();
        return Lease(shared_from_this(), std::move(connection));
    } catch (...) {
        lock.lock();
        --m_total;
        lock.unlock();
        m_available.notify_one();
        throw;
    }
}

} // namespace brevaro::host::sqlite_detail
