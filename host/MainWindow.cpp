/*
 * Sets up the main window from the configured sizes and titles, and reports its first paint once
 * through a signal.
 */
#include "host/MainWindow.h"

#include "host/Config.h"

#include <QTimer>

namespace brevaro::host {

Q_LOGGING_CATEGORY(startupLog, "brevaro.startup", QtWarningMsg)

MainWindow::MainWindow(QWidget* content, QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(QString::fromLatin1(config::window::label));
    setWindowTitle(QString::fromLatin1(config::window::title));
    setMinimumSize(config::window::minWidth, config::window::minHeight);
    resize(config::window::width, config::window::height);
    setCentralWidget(content);
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    if (m_painted)
        return;
    // Set before the timer is queued, so a second paint arriving before it fires does not queue
    // another signal. The timer is tied to this window and dies with it.
    m_painted = true;
    // Reported once the event loop is back, when the painted frame has been flushed.
    QTimer::singleShot(0, this, [this] {
        qCDebug(startupLog) << "first frame painted";
        emit firstFramePainted();
    });
}

} // namespace brevaro::host
