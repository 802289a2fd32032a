#pragma once

#include <QLoggingCategory>
#include <QMainWindow>

namespace brevaro::host {

// Off by default; the start-up benchmark turns it on to time the first frame.
Q_DECLARE_LOGGING_CATEGORY(startupLog)

// The one window, `main`. It opens on the waiting screen, which the
// application module then takes over as the first page of its start-up gate.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* content, QWidget* parent = nullptr);

signals:
    // Once, on the event loop's turn after the first paint, when the frame
    // has reached the screen.
    void firstFramePainted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_painted = false;
};

} // namespace brevaro::host
