#include "host/MainWindow.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    brevaro::host::MainWindow window(new QLabel(QStringLiteral("Brevaro")));
    window.show();
    return app.exec();
}
