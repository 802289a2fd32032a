#include "host/MainWindow.h"

#include "host/Config.h"

namespace brevaro::host {

MainWindow::MainWindow(QWidget* content, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QString::fromLatin1(config::window::label));
    setWindowTitle(QString::fromLatin1(config::window::title));
    setMinimumSize(config::window::minWidth, config::window::minHeight);
    resize(config::window::width, config::window::height);
    setCentralWidget(content);
}

} // namespace brevaro::host
