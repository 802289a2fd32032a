/*
 * Checks that the kit's fonts, colours and sizes are the ones really used. The evidence is what Qt
 * resolved or painted, taken from font info, glyph runs, size hints and grabbed pixels, and not
 * the values that were asked for. The colour and scroll bar tests set up no style themselves, so
 * they depend on an application that already has the kit's style sheet.
 */
#include "ui/kit/Kit.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace brevaro::kit;

namespace {

// Compares red, green and blue one by one and leaves alpha out. With the default tolerance, 200
// against 206 passes and 200 against 207 does not.
bool near(QColor a, QColor b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Polished first so that the style sheet's padding is part of the size hint. Each side is then
// raised to its minimum: a hint of 90 by 52 becomes 160 by 52.
QColor centrePixel(QWidget* w) {
    w->ensurePolished();
    w->resize(w->sizeHint().expandedTo(QSize(160, 48)));
    const QImage image = w->grab().toImage();
    // A point inside the padding, clear of text and border.
    return image.pixelColor(6, image.height() / 2);
}

} // namespace

TEST(KitStyle, CompiledInFontsResolveWithTheirWeights) {
    // Two tests here make this call, so it has to report success again when both run in one
    // program.
    ASSERT_TRUE(loadFonts());
    struct Case {
        QString family;
        QStringList styles;
    };
    const Case cases[] = {
        {kBodyFamily, {"Regular", "Medium", "SemiBold", "Bold", "ExtraBold"}},
        {kDisplayFamily, {"Medium", "SemiBold", "Bold"}},
        {kMonoFamily, {"Regular", "Medium", "SemiBold"}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(QFontDatabase::families().contains(c.family)) << c.family.toStdString();
        const QStringList styles = QFontDatabase::styles(c.family);
        for (const QString& style : c.styles)
            EXPECT_TRUE(styles.contains(style)) << c.family.toStdString() << " lacks " << style.toStdString();
    }
    // QFontInfo tells which font Qt picked; QFont would repeat the requested family even after a
    // fallback.
    EXPECT_EQ(QFontInfo(monoFont(14, QFont::DemiBold)).family(), kMonoFamily);
    EXPECT_EQ(QFontInfo(displayFont(26)).family(), kDisplayFamily);
    EXPECT_EQ(QFontInfo(bodyFont(14)).family(), kBodyFamily);
    EXPECT_EQ(QFontInfo(qApp->font()).family(), kBodyFamily);
}

TEST(KitStyle, EmojiInBodyTextRenderInColour) {
    QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(bodyFont(28));
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("💰"));
    painter.end();
    int coloured = 0;
    // Black, white and the greys between them have saturation 0, so pixels above 80 on the scale
    // of 255 speak for a colour glyph. More than 40 of the 64 * 48 = 3072 are required.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            coloured += image.pixelColor(x, y).hsvSaturation() > 80 ? 1 : 0;
    EXPECT_GT(coloured, 40) << "the emoji came out as a monochrome glyph or a box";
}

TEST(KitStyle, EmojiSelectorsAreDrawnByTheMarksFontAndTakeNoRoom) {
    ASSERT_TRUE(loadFonts());
    // Text that needs a fallback font is split into several glyph runs, so listing the family of
    // each run shows which fonts were used for the line.
    const auto families = [](const QFont& font, const QString& text) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QStringList names;
        for (const QGlyphRun& run : layout.glyphRuns())
            names << run.rawFont().familyName();
        return names;
    };
    const QString selected = QStringLiteral("\u26A0\uFE0F Session absente \u2699\uFE0E fin");
    // U+FE0F asks for the emoji form of the sign before it and U+FE0E for the text form. The copy
    // without them gives the width to compare with.
    const QString bare = QString(selected).remove(QChar(0xFE0F)).remove(QChar(0xFE0E));
    QFont sheetTitle(kBodyFamily); // as a style sheet rule naming the family alone
    sheetTitle.setPixelSize(24);
    sheetTitle.setWeight(QFont::ExtraBold);
    const struct {
        const char* what;
        QFont font;
        QString family;
    } cases[] = {
        {"body", bodyFont(14, QFont::DemiBold), kBodyFamily},
        {"display", displayFont(22, QFont::Bold), kDisplayFamily},
        {"mono", monoFont(13), kMonoFamily},
        {"style sheet title", sheetTitle, kBodyFamily},
    };
    for (const auto& c : cases) {
        const QStringList used = families(c.font, selected);
        EXPECT_TRUE(used.contains(kMarksFamily)) << c.what << ": " << used.join(", ").toStdString();
        for (const QString& family : used)
            EXPECT_TRUE(family == c.family || family == kEmojiFamily ||
                        family == kMarksFamily)
                << c.what << " reached the system font " << family.toStdString();
        // The whole line is there, and the selectors add nothing to its width.
        EXPECT_EQ(QFontMetrics(c.font).horizontalAdvance(selected), QFontMetrics(c.font).horizontalAdvance(bare))
            << c.what;
        // Guards the equality above, which would also hold if both lines were cut short at the
        // same place.
        EXPECT_GT(QFontMetrics(c.font).horizontalAdvance(bare),
                  QFontMetrics(c.font).horizontalAdvance(QStringLiteral("\u26A0 Session")))
            << c.what;
    }
}

TEST(KitStyle, SheetGivesKitWidgetsTheirColours) {
    struct Case {
        const char* what;
        std::function<QWidget*()> make;
        QRgb expected;
    };
    const Case cases[] = {
        {"primary button", [] { return makeButton("Valider", ButtonKind::Primary); }, color::green},
        {"danger button", [] { return makeButton("Supprimer", ButtonKind::Danger); }, color::danger},
        {"gold button", [] { return makeButton("Allouer", ButtonKind::Gold); }, color::gold},
        {"secondary button", [] { return makeButton("Annuler"); }, color::card},
        {"green pill", [] { return new Badge("present", Tone::Green); }, color::greenSoft},
        {"gold pill", [] { return new Badge("IA", Tone::Gold); }, color::goldSoft},
        {"teal pill", [] { return new Badge("pedagogique", Tone::Teal); }, color::tealSoft},
        {"card", [] { return new Card("Titre"); }, color::card},
    };
    for (const Case& c : cases) {
        // The cases hold functions, so each widget is built for its own turn and deleted at the
        // end of it.
        std::unique_ptr<QWidget> w(c.make());
        EXPECT_TRUE(near(centrePixel(w.get()), QColor(c.expected)))
            << c.what << ": " << centrePixel(w.get()).name().toStdString();
    }
    // A tone changed after creation shows at once.
    Badge badge("absent", Tone::Green);
    badge.setTone(Tone::Red);
    EXPECT_TRUE(near(centrePixel(&badge), QColor(0xf7, 0xe5, 0xe0)));
}

TEST(KitStyle, ScrollBarsAreSixPixels) {
    // Thickness is the width of a vertical bar but the height of a horizontal one. Neither bar is
    // shown, so each is polished by hand before its size is read.
    QScrollBar vertical(Qt::Vertical);
    vertical.ensurePolished();
    EXPECT_EQ(vertical.sizeHint().width(), 6);
    QScrollBar horizontal(Qt::Horizontal);
    horizontal.ensurePolished();
    EXPECT_EQ(horizontal.sizeHint().height(), 6);
}
