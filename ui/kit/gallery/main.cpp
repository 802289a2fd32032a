/*
 * Runs the kit's gallery as a program of its own, from style to event loop, and returns the loop's
 * exit code.
 */
#include "ui/kit/Style.h"
#include "ui/kit/gallery/Gallery.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    brevaro::kit::applyStyle(app);
    QWidget* window = brevaro::kit::gallery::buildGalleryWindow();
    window->setWindowTitle(QStringLiteral("Brevaro — galerie des composants"));
    window->resize(1180, 860);
    window->show();
    const int code = app.exec();
    // The window has no parent to delete it, and widgets must go before the QApplication does.
    delete window;
    return code;
}
