#pragma once

#include "ui/kit/Colors.h"

#include <QImage>
#include <QString>

// The still parts of the waiting screen, the logo and its line of text, are
// drawn once at build time into plain pixel files. The first frame then needs
// neither the SVG renderer nor the font system, whose set-up alone costs more
// than an empty window. The build tool and the screen share these figures.
namespace brevaro::shell::waiting {

inline const QString kCaption = QStringLiteral("Votre connexion va se faire bientôt...");
inline constexpr int kLogoSize = 96;
inline constexpr int kRingSize = 64;
inline constexpr int kCaptionPixelSize = 14;
inline constexpr QRgb kCaptionColor = kit::color::ink;
inline constexpr int kSpacing = 20;

// The two pictures, each made at these device pixel ratios.
inline constexpr const char* kLogoArt = "logo";
inline constexpr const char* kCaptionArt = "caption";
inline constexpr int kArtScales[] = {1, 2};

// "<name>@<scale>x.argb": two native-endian 32-bit sizes (width, height),
// then the premultiplied ARGB32 rows without padding.
QString artFileName(const char* name, int scale);
QByteArray encodeArt(const QImage& image);
// A null image when the data is not such a file.
QImage decodeArt(const QByteArray& data);

} // namespace brevaro::shell::waiting
