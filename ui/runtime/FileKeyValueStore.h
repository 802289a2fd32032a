#pragma once

#include "ui/runtime/KeyValueStore.h"

#include <QHash>
#include <QStringList>

namespace brevaro::runtime {

// The persistent store: one JSON object of text values in a file of the
// per-user configuration directory, readable only by the user (0600).
// Every change is written at once, through a temporary file renamed over the
// old one, so a crash leaves either the old or the new content. A file that
// cannot be read as such an object is renamed aside
// (<name>.damaged-<UTC yyyyMMddTHHmmssZ>) and the store starts empty.
class FileKeyValueStore final : public KeyValueStore {
public:
    explicit FileKeyValueStore(QString filePath);

    std::optional<QString> read(const QString& key) const override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

    QStringList keys() const;
    const QString& filePath() const { return m_path; }
    // Where a damaged file was moved at load, empty when none was.
    const QString& setAsidePath() const { return m_setAside; }
    // false when the last save could not reach the disk (the values stay in
    // memory for this run).
    bool lastSaveSucceeded() const { return m_saved; }

private:
    void load();
    void setAside(const QString& reason);
    void save();

    QString m_path;
    QString m_setAside;
    QHash<QString, QString> m_values;
    bool m_saved = true;
};

} // namespace brevaro::runtime
