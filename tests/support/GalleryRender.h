#pragma once

#include "ui/kit/gallery/Gallery.h"

#include <QDir>
#include <QImage>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace brevaro::support {

// Where the gallery pages are written: <build>/kit-gallery.
inline QDir galleryOutputDir() {
    QString base = qEnvironmentVariable("BREVARO_BUILD_DIR");
    if (base.isEmpty())
        base = QDir::currentPath();
    QDir dir(base);
    dir.mkpath(QStringLiteral("kit-gallery"));
    dir.cd(QStringLiteral("kit-gallery"));
    return dir;
}

// Shows a gallery page at its full height, saves it as <name>.png and
// returns the picture (null when it could not be shown or saved).
inline QImage renderGalleryPage(const kit::gallery::Section& section) {
    std::unique_ptr<QWidget> page(section.widget);
    page->resize(1100, 200);
    page->show();
    if (!QTest::qWaitForWindowExposed(page.get()))
        return {};
    page->resize(1100, qMax(page->sizeHint().height(), page->minimumSizeHint().height()));
    QTest::qWait(20);
    const QImage image = page->grab().toImage();
    if (!image.save(galleryOutputDir().filePath(section.name + QStringLiteral(".png"))))
        return {};
    return image;
}

// How many colours a picture shows, sampled every third pixel: a page of one
// flat colour would mean a broken style sheet.
inline int sampledColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

} // namespace brevaro::support
