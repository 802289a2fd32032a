#pragma once

#include <QString>
#include <optional>

namespace brevaro::runtime {

// Text keys to text values. The persistent store survives restarts; the
// session store is emptied when the application closes.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;
    virtual std::optional<QString> read(const QString& key) const = 0;
    virtual void write(const QString& key, const QString& value) = 0;
    virtual void remove(const QString& key) = 0;
};

// Keys whose values are credentials (the session token, the offline sign-in
// secret). The shell keeps these in the system's secret store instead of the
// plain storage file. The offline salt is not a secret on its own.
bool isSecretKey(const QString& key);

} // namespace brevaro::runtime
