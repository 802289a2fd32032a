#pragma once

#include <QFont>
#include <QRgb>
#include <QString>
#include <QVariant>

class QApplication;
class QWidget;

namespace brevaro::kit {

// The palette of the visual identity. Widgets take their colours from the
// style sheet; these are for code that paints (icons, rings, dots).
namespace color {
inline constexpr QRgb paper = 0xfffaf8f4;
inline constexpr QRgb card = 0xfffdfcfa;
inline constexpr QRgb sunken = 0xfff5f2ec;
inline constexpr QRgb line = 0xffe6e0d5;
inline constexpr QRgb ink = 0xff10151b;
inline constexpr QRgb secondary = 0xff4f5b68;
inline constexpr QRgb tertiary = 0xff8b95a1;
inline constexpr QRgb gold = 0xffb8892f;
inline constexpr QRgb goldDark = 0xff8e6822;
inline constexpr QRgb goldSoft = 0xfff3e9cd;
inline constexpr QRgb green = 0xff1f5f4a;
inline constexpr QRgb greenDark = 0xff163f32;
inline constexpr QRgb greenSoft = 0xffe2efe9;
inline constexpr QRgb danger = 0xffb1503a;
inline constexpr QRgb warning = 0xffa8721c;
} // namespace color

// Family names as registered by loadFonts().
inline const QString kBodyFamily = QStringLiteral("Manrope");
inline const QString kDisplayFamily = QStringLiteral("Lora");
inline const QString kMonoFamily = QStringLiteral("IBM Plex Mono");
inline const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");

// The colour families of badges, pills, counters and figures.
enum class Tone { Neutral, Green, Red, Amber, Gold };
QString toneName(Tone tone); // "neutral", "green", ...
QRgb toneColor(Tone tone);   // the strong colour of the tone (dots, figures)

// Registers the compiled-in fonts with QFontDatabase. Safe to call more than
// once; returns false when a font file could not be registered.
bool loadFonts();

// The compiled-in style sheet text.
QString styleSheet();

// Loads the fonts, sets the application font and palette, and the style sheet.
void applyStyle(QApplication& app);

// Fonts of the three families, falling back to colour emoji.
QFont bodyFont(int pixelSize = 14, QFont::Weight weight = QFont::Normal);
QFont displayFont(int pixelSize = 26, QFont::Weight weight = QFont::DemiBold);
QFont monoFont(int pixelSize = 14, QFont::Weight weight = QFont::Medium);

// Sets a dynamic property that the style sheet selects on and re-applies the
// sheet to the widget, which Qt does not do by itself when a property changes.
void setStyleProperty(QWidget* widget, const char* name, const QVariant& value);

} // namespace brevaro::kit
