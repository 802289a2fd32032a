// The waiting screen the executable paints before it loads the application,
// its pictures drawn at build time, and the gate taking it over.
#include "ui/kit/Colors.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/StartupGate.h"
#include "ui/shell/waiting/WaitingArt.h"
#include "ui/shell/waiting/WaitingScreen.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::shell;

namespace {

// Builds the 8 bytes that open an encoded picture, width then height, in the machine's own byte
// order. It lets the tests forge sizes that encodeArt() would not be given.
QByteArray header(quint32 width, quint32 height) {
    const quint32 size[2] = {width, height};
    return QByteArray(reinterpret_cast<const char*>(size), sizeof size);
}

// Whether any pixel inside `area` is close to `color`.
bool hasColorNear(const QImage& image, const QRect& area, QRgb color) {
    // QRect's bottom() and right() are the last row and column inside it, hence <=. The area must
    // lie within the image.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Each channel may differ by up to 23, which allows for smoothed edges.
            if (qAbs(qRed(p) - qRed(color)) < 24 && qAbs(qGreen(p) - qGreen(color)) < 24 &&
                qAbs(qBlue(p) - qBlue(color)) < 24)
                return true;
        }
    }
    return false;
}

// The executable's palette for the length of a test.
struct BrandPalette {
    BrandPalette() { QApplication::setPalette(kit::brandPalette()); }
    ~BrandPalette() { QApplication::setPalette(previous); }
    // A member initializer runs before the constructor body, so this holds the palette from before
    // the change. Moving it into the body after setPalette() would save the wrong one.
    const QPalette previous = QApplication::palette();
};

} // namespace

TEST(WaitingArt, DecodesWhatItEncodesAndRefusesAnythingElse) {
    QImage image(3, 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(10, 20, 30, 255));
    // One fully transparent pixel among opaque ones shows that alpha survives the round trip.
    image.setPixel(2, 1, qRgba(0, 0, 0, 0));
    const QByteArray encoded = waiting::encodeArt(image);
    EXPECT_EQ(waiting::decodeArt(encoded), image);

    struct Case {
        const char* what;
        QByteArray data;
    };
    // A refused input gives a null image. The oversized entry carries exactly 5000 * 4 bytes of
    // pixels, so its length is consistent and only the limit on a side can reject it.
    const Case refused[] = {
        {"empty", {}},
        {"shorter than its header", encoded.left(5)},
        {"one byte short", encoded.chopped(1)},
        {"one byte over", encoded + 'x'},
        {"no width", header(0, 2)},
        {"a side past the limit", header(5000, 1) + QByteArray(5000 * 4, '\0')},
    };
    for (const Case& c : refused)
        EXPECT_TRUE(waiting::decodeArt(c.data).isNull()) << c.what;
}

TEST(WaitingScreen, ShowsTheBuiltPicturesOnThePaper) {
    // Declared before the screen, so the palette is in place while the screen is built and is
    // restored only after the screen is gone.
    const BrandPalette palette;
    WaitingScreen screen;
    screen.resize(1280, 800);
    auto* logo = screen.findChild<WaitingPicture*>(QStringLiteral("waitingLogo"));
    auto* text = screen.findChild<WaitingPicture*>(QStringLiteral("waitingText"));
    ASSERT_TRUE(logo && text);
    for (const WaitingPicture* picture : {logo, text}) {
        ASSERT_FALSE(picture->picture(1.0).isNull());
        // The sharp one exists, at twice the size, and is used above 1x.
        EXPECT_EQ(picture->picture(2.0).size(), picture->sizeHint() * 2);
        EXPECT_EQ(picture->picture(1.25).size(), picture->sizeHint() * 2);
        EXPECT_EQ(picture->picture(1.0).size(), picture->sizeHint());
    }
    EXPECT_EQ(logo->sizeHint(), QSize(waiting::kLogoSize, waiting::kLogoSize));
    // A line of 14-pixel text: wider than tall, and not a blank placeholder.
    EXPECT_GT(text->sizeHint().width(), 150);
    EXPECT_LT(text->sizeHint().height(), 40);
    EXPECT_EQ(logo->accessibleName(), QStringLiteral("Brevaro Logo"));
    EXPECT_EQ(text->accessibleName(), QStringLiteral("Votre connexion va se faire bientôt..."));

    // The colours are checked in a rendering of the whole screen, so a picture that loads but is
    // never painted fails as well.
    const QImage shot = screen.grab().toImage();
    EXPECT_EQ(shot.pixel(5, 5), kit::color::paper);
    const QRect logoArea(logo->mapTo(&screen, QPoint(0, 0)), logo->size());
    const QRect textArea(text->mapTo(&screen, QPoint(0, 0)), text->size());
    EXPECT_TRUE(hasColorNear(shot, logoArea, kit::color::green));
    EXPECT_TRUE(hasColorNear(shot, logoArea, kit::color::gold));
    EXPECT_TRUE(hasColorNear(shot, textArea, kit::color::ink));
    // Logo above ring above text, centred.
    EXPECT_LT(logoArea.bottom(), textArea.top());
    // The screen is 1280 wide, so its centre is 640; 2 pixels are allowed for rounding.
    EXPECT_NEAR(logoArea.center().x(), 640, 2);
    EXPECT_NEAR(textArea.center().x(), 640, 2);
}

TEST(WaitingScreen, TheGateTakesOverTheScreenAlreadyShown) {
    shell::AppContext context;
    auto* shown = new WaitingScreen;
    // Turns null when the widget is deleted, which is how the test sees that the gate owns the
    // screen it was given and destroys it with itself.
    QPointer<QWidget> watched(shown);
    {
        StartupGate gate(context, {}, shown);
        EXPECT_TRUE(gate.isWaiting());
        EXPECT_EQ(gate.currentWidget(), shown);
        EXPECT_EQ(shown->parent(), &gate);
    }
    EXPECT_TRUE(watched.isNull());

    // Without a screen to take over, the gate makes its own.
    StartupGate own(context, {});
    EXPECT_TRUE(own.isWaiting());
    EXPECT_NE(qobject_cast<WaitingScreen*>(own.currentWidget()), nullptr);
}
