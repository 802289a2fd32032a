// The executable paints the waiting screen first and loads the application
// module once that frame is on screen, so a person sees the window at about
// the cost of an empty one. It links Qt Widgets and nothing else.
#include "host/ApplicationModule.h"
#include "host/Config.h"
#include "host/MainWindow.h"
#include "ui/kit/Colors.h"
#include "ui/shell/waiting/WaitingScreen.h"

#include <QApplication>
#include <QLibrary>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <memory>
#include <utility>

using namespace brevaro;

namespace {

// Null with the reason in `error` when the module cannot be loaded or the
// application context cannot be built.
host::LoadedApplication* loadApplication(QMainWindow* window, QString* error) {
    // Kept loaded for the life of the process: the QLibrary object does not unload it.
    QLibrary module(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                    QLatin1String(host::kApplicationModuleFile));
    if (!module.load()) {
        *error = module.errorString();
        return nullptr;
    }
    const auto entry = reinterpret_cast<host::ApplicationEntry>(module.resolve(host::kApplicationEntry));
    if (!entry) {
        *error = module.errorString();
        return nullptr;
    }
    return entry(window, error);
}

} // namespace

int main(int argc, char** argv) {
    config::setPreApplicationAttributes();
    QApplication app(argc, argv);
#ifdef SIGPIPE
    // A restarted program keeps the first one's output; when whoever read it
    // has gone, a diagnostic line must fail quietly, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    QApplication::setApplicationName(QStringLiteral("Brevaro Desktop"));
    QApplication::setApplicationVersion(QString::fromLatin1(config::version));
    // The waiting screen stands on the window's own background: the paper colour from the first frame.
    QApplication::setPalette(kit::brandPalette());

    host::MainWindow window(new shell::WaitingScreen);
    std::unique_ptr<host::LoadedApplication> application;
    // A window that is never painted (started minimised, say) loads the
    // application after a short delay.
    bool loading = false;
    const auto load = [&] {
        if (std::exchange(loading, true))
            return;
        QString error;
        application.reset(loadApplication(&window, &error));
        if (!application) {
            std::fprintf(stderr, "brevaro-desktop: cannot build the application context: %s\n",
                         qPrintable(error));
            QCoreApplication::exit(101);
            return;
        }
        qCDebug(host::startupLog) << "application loaded";
    };
    QObject::connect(&window, &host::MainWindow::firstFramePainted, &window, load);
    QTimer::singleShot(500, &window, load);
    window.show();
    const int status = app.exec();
    application.reset();
    return status;
}
