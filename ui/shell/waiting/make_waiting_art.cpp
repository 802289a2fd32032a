// Build tool: draws the waiting screen's logo and line of text into the pixel
// files the executable shows on its first frame.
//   make_waiting_art <logo.svg> <text font .ttf> <output directory>
#include "ui/shell/waiting/WaitingArt.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <cstdio>

using namespace brevaro::shell::waiting;

namespace {

// An SVG that cannot be parsed gives a null image, which write() turns into a failure.
QImage drawLogo(const QString& svgPath, int scale) {
    QSvgRenderer renderer(svgPath);
    if (!renderer.isValid())
        return {};
    const int side = kLogoSize * scale;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, side, side));
    return image;
}

// The text is measured once in unscaled pixels: an advance of 251.3 becomes 252 + 2 = 254 logical
// pixels, hence 508 real ones at 2x. Hinting is turned down so that glyph shapes and advances
// scale evenly between the two.
QImage drawCaption(const QString& family, int scale) {
    QFont font(family);
    font.setPixelSize(kCaptionPixelSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF metrics(font);
    // Whole logical pixels, so that the 1x and 2x pictures have the same logical size.
    const QSize logical(int(std::ceil(metrics.horizontalAdvance(kCaption))) + 2,
                        int(std::ceil(metrics.height())));
    QImage image(logical * scale, QImage::Format_ARGB32_Premultiplied);
    // Must be set before the painter is made: the painter then works in logical units, and the
    // same font size and rectangle serve both scales.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(QColor(kCaptionColor));
    painter.drawText(QRectF(QPointF(0, 0), QSizeF(logical)), Qt::AlignCenter, kCaption);
    return image;
}

// The null test comes first, so a failed drawing does not truncate a file already there. The flush
// brings out errors that buffered writing would hide.
bool write(const QString& directory, const char* name, int scale, const QImage& image) {
    QFile file(QDir(directory).filePath(artFileName(name, scale)));
    if (image.isNull() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(encodeArt(image)) >= 0 && file.flush();
}

} // namespace

// Exits with 2 for a wrong argument count and 1 for any failure to load, draw or write.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: make_waiting_art <logo.svg> <font.ttf> <output directory>\n");
        return 2;
    }
    const int fontId = QFontDatabase::addApplicationFont(args[2]);
    // A font that fails to load has the id -1, for which Qt returns no families, so the one
    // emptiness test covers it.
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    if (families.isEmpty()) {
        std::fprintf(stderr, "make_waiting_art: cannot load the font %s\n", qPrintable(args[2]));
        return 1;
    }
    if (!QDir().mkpath(args[3]))
        return 1;
    for (int scale : kArtScales) {
        if (!write(args[3], kLogoArt, scale, drawLogo(args[1], scale)) ||
            !write(args[3], kCaptionArt, scale, drawCaption(families.first(), scale))) {
            std::fprintf(stderr, "make_waiting_art: cannot draw or write the %dx pictures\n", scale);
            return 1;
        }
    }
    return 0;
}
