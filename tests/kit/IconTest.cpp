/*
 * Checks icon drawing by looking at the pixels it yields. Icons are drawn from path strings or
 * looked up by built-in name, then turned into images, and helpers pick out the solid stroke
 * pixels and compare them with an expected colour. The tests cover a widget that follows its
 * palette and style sheet, the geometry of the stroke, odd path strings, the built-in set, reuse
 * of drawn icons, and size and disabled state. Exact colours are compared on well covered pixels,
 * because blended edges would blur the result.
 */
#include "ui/kit/Icon.h"

#include <QPalette>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace brevaro::kit;

namespace {

// Pixels the stroke covers well (anti-aliased edges left out).
QList<QColor> strokePixels(const QImage& image) {
    // Pixels are gathered row by row, so two lists are equal only if the solid pixels have the
    // same colours in the same scan order.
    QList<QColor> pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 240)
                pixels.append(c);
        }
    return pixels;
}

// Allows a difference of 3 per channel for rounding when colours are blended. An empty list gives
// true, so a colour check says something only where pixels were found.
bool allNear(const QList<QColor>& pixels, QColor expected) {
    for (const QColor& c : pixels) {
        if (std::abs(c.red() - expected.red()) > 3 || std::abs(c.green() - expected.green()) > 3 ||
            std::abs(c.blue() - expected.blue()) > 3)
            return false;
    }
    return true;
}

// Polishing applies the style sheet and resizing lets the layout place the icon before it is
// drawn. The image starts transparent and DrawChildren leaves out the widget's own background, so
// what is left is the stroke. The caller can change the palette or style and grab again with the
// same widgets.
QImage grabIcon(QWidget* holder, IconView* icon) {
    holder->ensurePolished();
    holder->resize(holder->sizeHint());
    QImage image(icon->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    icon->render(&image, {}, {}, QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(KitIcon, IconViewStrokesInItsPaletteTextColourAndFollowsChanges) {
    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    auto* icon = new IconView(QStringLiteral("users"), 24);
    layout->addWidget(icon);

    // With the application's style sheet in place, the ink of the palette.
    const QList<QColor> ink = strokePixels(grabIcon(&holder, icon));
    // Makes sure there is a real stroke to judge before its colour is compared.
    ASSERT_GT(ink.size(), 40);
    EXPECT_TRUE(allNear(ink, QColor(0x10, 0x15, 0x1b)));

    QPalette palette = icon->palette();
    palette.setColor(QPalette::WindowText, QColor(0xb1, 0x50, 0x3a));
    icon->setPalette(palette);
    const QList<QColor> red = strokePixels(grabIcon(&holder, icon));
    // An equal pixel count means the recolouring left the shape alone.
    EXPECT_EQ(red.size(), ink.size());
    EXPECT_TRUE(allNear(red, QColor(0xb1, 0x50, 0x3a)));

    // A style sheet colour on a surrounding widget, which is how kit widgets
    // and screens set it.
    holder.setObjectName(QStringLiteral("holder"));
    // In a Qt style sheet selector the "::" of a namespaced class is written "--", so this matches
    // brevaro::kit::IconView inside the holder.
    holder.setStyleSheet(QStringLiteral("#holder brevaro--kit--IconView { color: #1f5f4a; }"));
    const QList<QColor> green = strokePixels(grabIcon(&holder, icon));
    EXPECT_EQ(green.size(), ink.size());
    EXPECT_TRUE(allNear(green, QColor(0x1f, 0x5f, 0x4a)));

    // Disabled, it takes the disabled text colour like the label beside it.
    holder.setStyleSheet(QString());
    // Both overrides have to go first, the sheet on the line above and the icon's own palette
    // here. Otherwise the earlier colours could hide the disabled one.
    icon->setPalette(QPalette());
    icon->setEnabled(false);
    EXPECT_TRUE(allNear(strokePixels(grabIcon(&holder, icon)), QColor(0x8b, 0x95, 0xa1)));
}

TEST(KitIcon, StrokeIsTwoPixelsWithRoundCaps) {
    const QImage image = renderIconPixmap(QStringLiteral("M4 12h16"), Qt::black, 24).toImage();
    // The path runs from x 4 to x 20 at y 12. A stroke two wide spans y 11 to 13, so column 12
    // should cross exactly two well covered pixels, in rows 11 and 12.
    int covered = 0;
    for (int y = 0; y < 24; ++y)
        covered += image.pixelColor(12, y).alpha() > 128 ? 1 : 0;
    EXPECT_EQ(covered, 2);
    // Round caps reach one pixel past each end of the line.
    EXPECT_GT(image.pixelColor(3, 12).alpha(), 100);
    EXPECT_GT(image.pixelColor(20, 12).alpha(), 100);
    // With a radius of 1 the left cap ends at x 3, so pixel 3 is inked and pixel 1 must be fully
    // clear.
    EXPECT_EQ(image.pixelColor(1, 12).alpha(), 0);
    // Nothing is filled: the inside of a closed square stays clear.
    const QImage square = renderIconPixmap(QStringLiteral("M4 4h16v16H4z"), Qt::black, 24).toImage();
    // The square's edges lie at 4 and 20, which puts (12, 12) well inside it and (4, 12) on the
    // left edge.
    EXPECT_EQ(square.pixelColor(12, 12).alpha(), 0);
    EXPECT_GT(square.pixelColor(4, 12).alpha(), 128);
}

TEST(KitIcon, PathDataCannotAddAttributesOrElements) {
    // Server data that tries to break out of the d attribute.
    const QString hostile = QStringLiteral("M4 12h16\" stroke=\"#ff0000\" stroke-width=\"8");
    // The requested blue has no red in it, so a red value of 40 or more in some pixel would mean
    // the string had changed the stroke.
    const QImage image = renderIconPixmap(hostile, QColor(0, 0, 255), 24).toImage();
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_LT(image.pixelColor(x, y).red(), 40) << "injected stroke colour rendered";
    const QImage broken = renderIconPixmap(QStringLiteral("</svg><svg>"), Qt::black, 24).toImage();
    EXPECT_EQ(strokePixels(broken).size(), 0);
}

TEST(KitIcon, EveryBuiltinIconDraws) {
    const QStringList required = {"home",    "users",   "calendar", "cash", "receipt",
                                  "printer", "refresh", "search",   "wifi", "wifi-off",
                                  "logout",  "chevron", "check",    "x",    "alert"};
    for (const QString& name : required)
        EXPECT_FALSE(builtinIconPath(name).isEmpty()) << name.toStdString();
    // An unknown name gives an empty path, so a caller can tell that there is no such icon.
    EXPECT_TRUE(builtinIconPath(QStringLiteral("no-such-icon")).isEmpty());
    for (const QString& name : builtinIconNames()) {
        const QImage image = renderIconPixmap(builtinIconPath(name), Qt::black, 24).toImage();
        EXPECT_GE(strokePixels(image).size(), 10) << name.toStdString();
        const QIcon icon = builtinIcon(name, Qt::black);
        EXPECT_FALSE(icon.isNull()) << name.toStdString();
        // A logical size of 24 at a ratio of 2 needs 48 device pixels each way.
        EXPECT_EQ(icon.pixmap(QSize(24, 24), 2.0).size(), QSize(48, 48)) << name.toStdString();
    }
}

TEST(KitIcon, ABuiltinIconIsDrawnOncePerNameAndColour) {
    const QIcon red = builtinIcon(QStringLiteral("search"), QColor(200, 0, 0));
    const QIcon again = builtinIcon(QStringLiteral("search"), QColor(200, 0, 0));
    // Equal cache keys mean both QIcon objects share the same contents, so the second call did not
    // draw a new icon.
    EXPECT_EQ(again.cacheKey(), red.cacheKey());
    // Another colour or another name is drawn anew, never taken from the first.
    const QIcon blue = builtinIcon(QStringLiteral("search"), QColor(0, 0, 200));
    const QIcon home = builtinIcon(QStringLiteral("home"), QColor(200, 0, 0));
    EXPECT_NE(blue.cacheKey(), red.cacheKey());
    EXPECT_NE(home.cacheKey(), red.cacheKey());
    const auto pixels = [](const QIcon& icon) { return strokePixels(icon.pixmap(24, 24).toImage()); };
    EXPECT_TRUE(allNear(pixels(red), QColor(200, 0, 0)));
    EXPECT_TRUE(allNear(pixels(blue), QColor(0, 0, 200)));
    // Both icons have the same colour here, so the difference has to come from the shape.
    EXPECT_NE(pixels(home), pixels(red));
}

TEST(KitIcon, APathIconIsDrawnAtTheSizeAskedAndDimmedWhenDisabled) {
    const QIcon icon = iconFromPath(builtinIconPath(QStringLiteral("check")), QColor(200, 0, 0));
    // Icons stay square inside the size asked for. For 20 by 16 at ratio 1.5 the box is 30 by 24
    // device pixels, and the shorter side gives 24 by 24.
    const struct {
        QSize logical;
        qreal ratio;
        QSize drawn;
    } cases[] = {{{24, 24}, 1.0, {24, 24}}, {{14, 14}, 1.0, {14, 14}}, {{24, 24}, 2.0, {48, 48}},
                 {{20, 16}, 1.5, {24, 24}}};
    for (const auto& c : cases) {
        const QPixmap pixmap = icon.pixmap(c.logical, c.ratio);
        EXPECT_EQ(pixmap.size(), c.drawn) << c.logical.width() << "@" << c.ratio;
        // Stroked in its own colour at every size (a thin stroke has few fully covered pixels).
        const QImage image = pixmap.toImage();
        EXPECT_TRUE(allNear(strokePixels(image), QColor(200, 0, 0)));
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += image.pixelColor(x, y).alpha() > 100 ? 1 : 0;
        // Uses a lower alpha limit than strokePixels, because at 14 pixels the thin stroke is
        // mostly blended edge. At least as many inked pixels as the image is wide shows that
        // something was drawn.
        EXPECT_GE(inked, c.drawn.width());
    }
    // Size and ratio are the same in both calls, so only the icon mode can make the two lists
    // differ.
    const QList<QColor> disabled = strokePixels(icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled).toImage());
    const QList<QColor> normal = strokePixels(icon.pixmap(QSize(24, 24), 1.0, QIcon::Normal).toImage());
    EXPECT_FALSE(normal.isEmpty());
    EXPECT_NE(disabled, normal) << "a disabled icon looks like an enabled one";
}
