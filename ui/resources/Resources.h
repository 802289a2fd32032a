#pragma once

#include <QString>
#include <QStringList>

// Paths of the assets compiled into the application (fonts, logo, style sheet).
namespace brevaro::resources {

inline const QString kStyleSheet = QStringLiteral(":/brevaro/style.qss");
inline const QString kLogo = QStringLiteral(":/brevaro/logo.svg");

// Every font file shipped, in the order they are registered.
QStringList fontFiles();

} // namespace brevaro::resources
