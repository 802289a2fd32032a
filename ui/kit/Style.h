#pragma once

#include "ui/kit/Colors.h"

#include <QFont>
#include <QString>
#include <QVariant>

class QApplication;
class QLabel;
class QWidget;

namespace brevaro::kit {

// Family names as registered by loadFonts().
inline const QString kBodyFamily = QStringLiteral("Manrope");
inline const QString kDisplayFamily = QStringLiteral("Lora");
inline const QString kMonoFamily = QStringLiteral("IBM Plex Mono");
inline const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");
// Zero-width emoji variation selectors, which no other family maps.
inline const QString kMarksFamily = QStringLiteral("Brevaro Marks");

// The colour families of badges, pills, counters and figures.
enum class Tone { Neutral, Green, Red, Amber, Gold, Teal };
QString toneName(Tone tone); // "neutral", "green", ...
QRgb toneColor(Tone tone);   // the strong colour of the tone (dots, figures)
// A pill of the tone as the style sheet draws badges: soft surface, dark text.
QRgb tonePillSurface(Tone tone);
QRgb tonePillText(Tone tone);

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

// A label for text that may come from the server or the database: always
// shown as written, so "<b>x</b>" reads as those eight characters and never
// turns into markup or a link.
QLabel* plainLabel(const QString& text = {}, QWidget* parent = nullptr);

// Sets a dynamic property that the style sheet selects on and re-applies the
// sheet to the widget, which Qt does not do by itself when a property changes.
void setStyleProperty(QWidget* widget, const char* name, const QVariant& value);

} // namespace brevaro::kit
