#pragma once

#include "ui/runtime/Log.h"

#include <QList>
#include <QMutex>
#include <QStringList>
#include <optional>

namespace brevaro::runtime::testing {

// Collects the tagged diagnostic lines written while it lives, instead of
// printing them. Other messages go on to the handler installed before.
// Captures nest: the innermost one collects.
class LogCapture {
public:
    struct Line {
        LogTag tag;
        QString text; // without the tag
        QtMsgType type;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<Line> lines() const;
    // The texts of one tag, in order.
    QStringList texts(LogTag tag) const;
    // The lines as the console shows them: "[Sync] message".
    QStringList consoleLines() const;
    bool contains(LogTag tag, const QString& text) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    mutable QMutex m_mutex;
    QList<Line> m_lines;
    LogCapture* m_outer = nullptr;
    QtMessageHandler m_previous = nullptr;
};

} // namespace brevaro::runtime::testing
