#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace brevaro::support {

// A small plain PNG, as a chosen photo or scan would be.
inline QByteArray pngPicture(int side = 4) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace brevaro::support
