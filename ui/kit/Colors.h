#pragma once

#include <QPalette>
#include <QRgb>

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
inline constexpr QRgb dangerDark = 0xff8f3a28;
inline constexpr QRgb dangerSoft = 0xfff7e5e0;
inline constexpr QRgb warning = 0xffa8721c;
inline constexpr QRgb warningDark = 0xff7d5412;
inline constexpr QRgb warningSoft = 0xfff6ecd8;
// Teal marks days of teacher training on the calendar.
inline constexpr QRgb teal = 0xff2a7472;
inline constexpr QRgb tealDark = 0xff1b4e4c;
inline constexpr QRgb tealSoft = 0xffdcedec;
inline constexpr QRgb neutralSoft = 0xffeeebe5;
// Button edges: quiet, and under the pointer.
inline constexpr QRgb control = 0xffd9d1c3;
inline constexpr QRgb controlHover = 0xffcbc2b1;
} // namespace color

// The application palette built from those colours. The executable sets it
// before its first frame; the style sets it again with the style sheet.
QPalette brandPalette();

} // namespace brevaro::kit
