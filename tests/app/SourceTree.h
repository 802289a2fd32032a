#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

namespace brevaro::support {

// The project's own sources, read from the checkout the tests were built from.
inline QString sourceDir() {
    return QString::fromUtf8(BREVARO_SOURCE_DIR);
}

// The .h and .cpp files below a folder, as paths from the project's root.
inline QStringList sourceFiles(const QString& top) {
    QStringList files;
    QDirIterator it(sourceDir() + QLatin1Char('/') + top, {"*.h", "*.cpp"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(sourceDir()).relativeFilePath(it.next());
    files.sort();
    return files;
}

inline QString sourceText(const QString& file) {
    QFile f(sourceDir() + QLatin1Char('/') + file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace brevaro::support
