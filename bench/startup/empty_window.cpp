// The floor of the start-up benchmark: the smallest Qt Widgets window built
// with the same compiler, flags and Qt as the application.
#include <QApplication>
#include <QLoggingCategory>
#include <QTimer>
#include <QWidget>

Q_LOGGING_CATEGORY(startupLog, "brevaro.startup", QtWarningMsg)

namespace {
class EmptyWindow final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        if (m_painted)
            return;
        m_painted = true;
        QTimer::singleShot(0, this, [] { qCDebug(startupLog) << "first frame painted"; });
    }

private:
    bool m_painted = false;
};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    EmptyWindow window;
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
