#pragma once

#include "host/database/Connection.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace brevaro::host::sqlite_detail {

// The connections of one loaded address. A call borrows one for its whole
// duration, so a connection is only ever used by one thread at a time; a
// thread is handed back the connection it used last whenever that one is
// free. At most `maxConnections` are open; a borrower waits up to
// `acquireTimeout` for one to free up.
class Pool : public std::enable_shared_from_this<Pool> {
public:
    Pool(QString path, int maxConnections, std::chrono::milliseconds acquireTimeout);

    // Hands a connection back, or adopts the one load opened first
    // (`counted` false). A transaction left open is rolled back first.
    void release(std::unique_ptr<Connection> connection, bool counted = true);

    // A borrowed connection, handed back when the lease ends.
    class Lease {
    public:
        Lease(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> connection);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Connection* operator->() const { return m_connection.get(); }

    private:
        std::shared_ptr<Pool> m_pool;
        std::unique_ptr<Connection> m_connection;
    };

    // Throws HostError when no connection frees up in time or a new one
    // cannot be opened.
    Lease acquire();

private:
    const QString m_path;
    const int m_max;
    const std::chrono::milliseconds m_timeout;
    std::mutex m_mutex;
    std::condition_variable m_available;
    std::vector<std::unique_ptr<Connection>> m_idle;
    int m_total = 0;
};

} // namespace brevaro::host::sqlite_detail
