#pragma once

#include "ui/runtime/KeyValueStore.h"

#include <QHash>
#include <QStringList>

namespace brevaro::runtime {

// A store held in memory only. It is the per-window session storage (it dies
// with the process, so it is empty at every start) and the test double of the
// persistent store.
class MemoryKeyValueStore final : public KeyValueStore {
public:
    std::optional<QString> read(const QString& key) const override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

    bool contains(const QString& key) const { return m_values.contains(key); }
    QStringList keys() const;
    int size() const { return int(m_values.size()); }
    void clear() { m_values.clear(); }

private:
    QHash<QString, QString> m_values;
};

} // namespace brevaro::runtime
