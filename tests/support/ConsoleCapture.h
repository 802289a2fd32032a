/*
 * Swaps Qt's process-wide message handler for one that appends messages to a list, from
 * construction to destruction. The handler is a plain function, so it finds the live object
 * through a static pointer. Instances must not overlap, because the destructor clears that
 * pointer.
 */
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace brevaro::support {

// The console lines written with qWarning/qInfo while it lives (the screens'
// untagged diagnostics), instead of printing them.
class ConsoleCapture {
public:
    ConsoleCapture() {
        current() = this;
        m_previous = qInstallMessageHandler(&ConsoleCapture::handler);
    }
    ~ConsoleCapture() {
        // Reverse of the constructor's order: no message reaches the handler once the pointer is
        // null.
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QStringList lines() const {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    bool containsPrefix(const QString& prefix) const {
        for (const QString& l : lines())
            if (l.startsWith(prefix))
                return true;
        return false;
    }

private:
    static ConsoleCapture*& current() {
        static ConsoleCapture* c = nullptr;
        return c;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) {
        // Message types are not told apart.
        if (ConsoleCapture* c = current()) {
            QMutexLocker lock(&c->m_mutex);
            c->m_lines.append(message);
        }
    }
    mutable QMutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace brevaro::support
