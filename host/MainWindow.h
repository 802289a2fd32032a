#pragma once

#include <QMainWindow>

namespace brevaro::host {

// The one window, `main`. Its content is the interface's start-up gate.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* content, QWidget* parent = nullptr);
};

} // namespace brevaro::host
