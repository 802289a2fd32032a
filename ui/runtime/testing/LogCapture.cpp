/*
 * Diverts tagged Qt log lines into the innermost living capture, for tests to read back. The
 * captures form a chain through m_outer whose head is the global pointer, changed and read under
 * the global mutex. Each capture's own mutex guards its lines, so they can be read while other
 * threads log.
 */
#include "ui/runtime/testing/LogCapture.h"

#include <cstdio>

namespace brevaro::runtime::testing {

namespace {
LogCapture* active = nullptr;
QMutex activeMutex;
} // namespace

LogCapture::LogCapture() {
    QMutexLocker lock(&activeMutex);
    m_outer = active;
    active = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

// Restores what the constructor saved, so captures must be destroyed in the reverse order of their
// creation.
LogCapture::~LogCapture() {
    QMutexLocker lock(&activeMutex);
    qInstallMessageHandler(m_previous);
    active = m_outer;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    QMutexLocker lock(&activeMutex);
    LogCapture* capture = active;
    LogTag tag{};
    if (capture && tagForCategory(context.category, &tag)) {
        QString text = message;
        const QString prefix = tagText(tag) + QLatin1Char(' ');
        // The tag is kept as a value and cut from the text; consoleLines() puts it back.
        if (text.startsWith(prefix))
            text = text.mid(prefix.size());
        // Taken while the global mutex is still held: the destructor needs that one first, so the
        // capture cannot vanish during the append.
        QMutexLocker own(&capture->m_mutex);
        capture->m_lines.append({tag, text, type});
        return;
    }
    const QtMessageHandler next = capture ? capture->m_previous : nullptr;
    lock.unlock();
    if (next) {
        next(type, context, message);
    } else {
        // Not qt_message_output: it would call this handler again.
        const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    }
}

QList<LogCapture::Line> LogCapture::lines() const {
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

QStringList LogCapture::texts(LogTag tag) const {
    QMutexLocker lock(&m_mutex);
    QStringList list;
    for (const Line& line : m_lines) {
        if (line.tag == tag)
            list.append(line.text);
    }
    return list;
}

QStringList LogCapture::consoleLines() const {
    QMutexLocker lock(&m_mutex);
    QStringList list;
    for (const Line& line : m_lines)
        list.append(tagText(line.tag) + QLatin1Char(' ') + line.text);
    return list;
}

bool LogCapture::contains(LogTag tag, const QString& text) const {
    // Matches a whole text, not a part of one.
    return texts(tag).contains(text);
}

void LogCapture::clear() {
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}

} // namespace brevaro::runtime::testing
