/*
 * Packs an image into a flat block of bytes, an eight-byte size header followed by tight pixel
 * rows, and unpacks it again. The two directions mirror each other, so a change of pixel format or
 * row order has to be made in both. Unpacking accepts a block only when its length matches its own
 * header exactly.
 */
#include "ui/shell/waiting/WaitingArt.h"

#include <cstdint>
#include <cstring>

namespace brevaro::shell::waiting {

namespace {
constexpr qsizetype kHeaderSize = 2 * sizeof(std::uint32_t);
constexpr std::uint32_t kLargestSide = 4096;
} // namespace

QString artFileName(const char* name, int scale) {
    return QStringLiteral("%1@%2x.argb").arg(QLatin1String(name)).arg(scale);
}

QByteArray encodeArt(const QImage& image) {
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const std::uint32_t size[2] = {std::uint32_t(pixels.width()), std::uint32_t(pixels.height())};
    QByteArray data(reinterpret_cast<const char*>(size), kHeaderSize);
    for (int y = 0; y < pixels.height(); ++y)
        data.append(reinterpret_cast<const char*>(pixels.constScanLine(y)), qsizetype(pixels.width()) * 4);
    return data;
}

QImage decodeArt(const QByteArray& data) {
    if (data.size() < kHeaderSize)
        return {};
    std::uint32_t size[2];
    std::memcpy(size, data.constData(), kHeaderSize);
    const auto [width, height] = size;
    // Sides are bounded before the length is compared. A 96 by 96 picture must be 8 + 96 * 96 * 4
    // = 36872 bytes; one byte more or less gives a null image.
    if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide ||
        data.size() != kHeaderSize + qsizetype(width) * height * 4)
        return {};
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    const char* rows = data.constData() + kHeaderSize;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), rows + qsizetype(y) * width * 4, qsizetype(width) * 4);
    return image;
}

} // namespace brevaro::shell::waiting
