#include "ui/kit/Style.h"

#include "ui/kit/Colors.h"
#include "ui/kit/Icon.h"
#include "ui/resources/Resources.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QWidget>

namespace brevaro::kit {

QString toneName(Tone tone) {
    switch (tone) {
    case Tone::Green:
        return QStringLiteral("green");
    case Tone::Red:
        return QStringLiteral("red");
    case Tone::Amber:
        return QStringLiteral("amber");
    case Tone::Gold:
        return QStringLiteral("gold");
    case Tone::Teal:
        return QStringLiteral("teal");
    case Tone::Neutral:
        break;
    }
    return QStringLiteral("neutral");
}

namespace {
struct ToneColours {
    QRgb strong;
    QRgb pillSurface;
    QRgb pillText;
};

ToneColours coloursOf(Tone tone) {
    switch (tone) {
    case Tone::Green:
        return {color::green, color::greenSoft, color::greenDark};
    case Tone::Red:
        return {color::danger, color::dangerSoft, color::dangerDark};
    case Tone::Amber:
        return {color::warning, color::warningSoft, color::warningDark};
    case Tone::Gold:
        return {color::gold, color::goldSoft, color::goldDark};
    case Tone::Teal:
        return {color::teal, color::tealSoft, color::tealDark};
    case Tone::Neutral:
        break;
    }
    return {color::tertiary, color::neutralSoft, color::secondary};
}
} // namespace

QRgb toneColor(Tone tone) {
    return coloursOf(tone).strong;
}

QRgb tonePillSurface(Tone tone) {
    return coloursOf(tone).pillSurface;
}

QRgb tonePillText(Tone tone) {
    return coloursOf(tone).pillText;
}

bool loadFonts() {
    // The font database needs the application object; before it exists
    // nothing is registered and a later call tries again.
    if (!QGuiApplication::instance())
        return false;
    // Registering twice would add duplicate faces, so remember the outcome.
    static const bool loaded = [] {
        bool ok = true;
        for (const QString& path : resources::fontFiles()) {
            // Registered from memory: every face of the font then shares these
            // bytes, where a font registered by its resource path is read
            // again into memory for each face that is drawn.
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly) ||
                QFontDatabase::addApplicationFontFromData(file.readAll()) < 0)
                ok = false;
        }
        // Titles and labels carry emoji; let every family reach the colour
        // font, then the selectors that follow many emoji ("⚠️"), which would
        // otherwise each load a system font to draw nothing.
        for (const QString& family : {kBodyFamily, kDisplayFamily, kMonoFamily})
            QFont::insertSubstitutions(family, {kEmojiFamily, kMarksFamily});
        return ok;
    }();
    return loaded;
}

QString styleSheet() {
    QFile file(resources::kStyleSheet);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

namespace {

// The product's own icons for the few standard ones the widgets ask for (the
// clear button of a search field, the calendar's month arrows). Qt's own are
// pictures it decodes by probing every image plugin, which maps them all into
// the process for three small arrows.
class ProductStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override {
        switch (icon) {
        case SP_LineEditClearButton:
            return builtinIcon(QStringLiteral("x"), QColor(color::secondary));
        case SP_ArrowLeft:
        case SP_ArrowBack:
            return builtinIcon(QStringLiteral("chevron-left"), QColor(color::ink));
        case SP_ArrowRight:
        case SP_ArrowForward:
            return builtinIcon(QStringLiteral("chevron"), QColor(color::ink));
        default:
            return QProxyStyle::standardIcon(icon, option, widget);
        }
    }
};

} // namespace

void applyStyle(QApplication& app) {
    loadFonts();
    // Set before the style sheet, which draws on top of it.
    app.setStyle(new ProductStyle(app.style()->name()));
    QFont font = bodyFont(14);
    app.setFont(font);
    app.setPalette(brandPalette());
    app.setStyleSheet(styleSheet());
}

static QFont familyFont(const QString& family, int pixelSize, QFont::Weight weight) {
    QFont font;
    font.setFamilies({family, kEmojiFamily});
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont bodyFont(int pixelSize, QFont::Weight weight) {
    return familyFont(kBodyFamily, pixelSize, weight);
}

QFont displayFont(int pixelSize, QFont::Weight weight) {
    return familyFont(kDisplayFamily, pixelSize, weight);
}

QFont monoFont(int pixelSize, QFont::Weight weight) {
    QFont font = familyFont(kMonoFamily, pixelSize, weight);
    font.setStyleHint(QFont::Monospace);
    return font;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setStyleProperty(QWidget* widget, const char* name, const QVariant& value) {
    if (!widget || widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    // A widget not polished yet reads the property when it first is; polishing
    // it now would make every later move into a parent polish it again.
    const auto repolish = [](QWidget* w) {
        if (!w->testAttribute(Qt::WA_WState_Polished))
            return;
        w->style()->unpolish(w);
        w->style()->polish(w);
    };
    repolish(widget);
    // Children selected through this widget's property need the same.
    for (QWidget* child : widget->findChildren<QWidget*>())
        repolish(child);
    widget->update();
}

} // namespace brevaro::kit
