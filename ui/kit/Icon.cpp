/*
 * Turns stroked 24 x 24 path data into pixmaps, icons and a small widget. Path data, looked up by
 * name or given directly, is wrapped in an SVG document and rendered in one colour by
 * renderIconPixmap(), which both the icon engine and IconView draw through. The engine caches its
 * pixmaps by size and mode, builtinIcon() shares whole icons across callers, and IconView keeps
 * the one pixmap it last painted. The logo takes a separate path, with no colour to choose. Sizes
 * are logical in the public functions and in IconView, but device pixels inside the engine.
 */
#include "ui/kit/Icon.h"

#include "ui/resources/Resources.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

namespace brevaro::kit {

namespace {

// Drawn on a 24 x 24 grid, meant to be stroked (never filled).
const QHash<QString, QString>& builtinIcons() {
    // Dots are strokes .01 long, as in "M12 19.5h.01": the round caps set in svgDocument() swell
    // them into discs about 2 units wide.
    static const QHash<QString, QString> icons = {
        {QStringLiteral("home"),
         QStringLiteral("M3 10.5 12 3l9 7.5M5 9v11a1 1 0 0 0 1 1h4v-6h4v6h4a1 1 0 0 0 1-1V9")},
        {QStringLiteral("user"),
         QStringLiteral("M18 20v-1.5a4 4 0 0 0-4-4h-4a4 4 0 0 0-4 4V20M12 11a3.5 3.5 0 1 0 0-7 3.5 3.5 0 0 0 0 7z")},
        {QStringLiteral("users"),
         QStringLiteral(
             "M16 20v-1.5a3.5 3.5 0 0 0-3.5-3.5h-5A3.5 3.5 0 0 0 4 18.5V20M10 11a3.5 3.5 0 1 0 0-7 3.5 "
             "3.5 0 0 0 0 7zM20 20v-1.5a3.5 3.5 0 0 0-2.5-3.35M15.5 4.15a3.5 3.5 0 0 1 0 6.7")},
        {QStringLiteral("calendar"),
         QStringLiteral(
             "M5 5h14a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V7a2 2 0 0 1 2-2zM16 3v4M8 3v4M3 "
             "11h18")},
        {QStringLiteral("cash"),
         QStringLiteral(
             "M4 6h16a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1zM12 14.5a2.5 2.5 0 1 "
             "0 0-5 2.5 2.5 0 0 0 0 5zM6.5 10v4M17.5 10v4")},
        {QStringLiteral("receipt"),
         QStringLiteral("M6 3h12v18l-2-1.5-2 1.5-2-1.5-2 1.5-2-1.5L6 21zM9 8h6M9 12h6M9 16h3")},
        {QStringLiteral("printer"),
         QStringLiteral(
             "M7 9V3h10v6M7 18H5a2 2 0 0 1-2-2v-5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v5a2 2 0 0 1-2 2h-2M7 "
             "14h10v7H7z")},
        {QStringLiteral("refresh"),
         QStringLiteral("M20 11a8 8 0 0 0-14.9-3.5M4 4v4h4M4 13a8 8 0 0 0 14.9 3.5M20 20v-4h-4")},
        {QStringLiteral("search"), QStringLiteral("M11 18a7 7 0 1 0 0-14 7 7 0 0 0 0 14zM21 21l-5-5")},
        {QStringLiteral("wifi"),
         QStringLiteral("M2 8.8a15 15 0 0 1 20 0M5 12.5a10 10 0 0 1 14 0M8.5 16a5 5 0 0 1 7 0M12 19.5h.01")},
        {QStringLiteral("wifi-off"),
         QStringLiteral(
             "M3 3l18 18M8.5 16a5 5 0 0 1 7 0M2 8.8a15 15 0 0 1 4.2-2.6M10.7 5.1A15 15 0 0 1 22 8.8M5 "
             "12.5a10 10 0 0 1 4.2-2.4M16.9 10.9A10 10 0 0 1 19 12.5M12 19.5h.01")},
        {QStringLiteral("logout"),
         QStringLiteral("M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4M16 17l5-5-5-5M21 12H9")},
        {QStringLiteral("chevron"), QStringLiteral("M9 6l6 6-6 6")},
        {QStringLiteral("chevron-left"), QStringLiteral("M15 6l-6 6 6 6")},
        {QStringLiteral("chevron-down"), QStringLiteral("M6 9l6 6 6-6")},
        {QStringLiteral("check"), QStringLiteral("M5 12.5l4.5 4.5L19 7.5")},
        {QStringLiteral("x"), QStringLiteral("M6 6l12 12M18 6 6 18")},
        {QStringLiteral("alert"), QStringLiteral("M12 3.5 2.5 20h19zM12 10v4.5M12 17.5h.01")},
        {QStringLiteral("info"), QStringLiteral("M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM12 11v5M12 8h.01")},
        {QStringLiteral("check-circle"),
         QStringLiteral("M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM8.5 12.5l2.5 2.5 4.5-5")},
        {QStringLiteral("inbox"),
         QStringLiteral("M3 13h5l1.5 3h5l1.5-3h5M5.5 5h13L21 13v6a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1v-6z")},
        {QStringLiteral("plus"), QStringLiteral("M12 5v14M5 12h14")},
        {QStringLiteral("book"),
         QStringLiteral("M5 19.5A2.5 2.5 0 0 1 7.5 17H19V3H7.5A2.5 2.5 0 0 0 5 5.5zM5 19.5A2.5 2.5 0 0 0 7.5 "
                        "22H19v-5")},
    };
    return icons;
}

// The colour is written without its alpha, which renderIconPixmap() applies afterwards. Both
// values go through a single arg() call, so a "%2" inside the path data stays as it is instead of
// being replaced by the colour.
QByteArray svgDocument(const QString& pathData, const QColor& color) {
    // The path data may come from the server: it only ever lands inside one
    // escaped attribute, so it cannot add elements or references.
    const QString doc =
        QStringLiteral(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" width=\"24\" height=\"24\">"
            "<path d=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"2\" stroke-linecap=\"round\" "
            "stroke-linejoin=\"round\"/></svg>")
            .arg(pathData.toHtmlEscaped(), color.name(QColor::HexRgb));
    return doc.toUtf8();
}

} // namespace

// An unknown name gives an empty string, which renders as a transparent pixmap rather than an
// error.
QString builtinIconPath(const QString& name) {
    return builtinIcons().value(name);
}

QStringList builtinIconNames() {
    QStringList names = builtinIcons().keys();
    // A hash has no stable order of its own, so sorting is what makes the list the same on each
    // run.
    names.sort();
    return names;
}

QPixmap renderIconPixmap(const QString& svgPathData, const QColor& color, int size, qreal devicePixelRatio) {
    // A size of 16 at ratio 1.25 gives 20 device pixels. At least one pixel is kept, because a
    // painter cannot open on a null pixmap.
    const int device = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pixmap(device, device);
    pixmap.fill(Qt::transparent);
    if (svgPathData.trimmed().isEmpty())
        return pixmap;
    QSvgRenderer renderer(svgDocument(svgPathData, color));
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, device, device));
        // The painter must let go here: the pixmap is read and then replaced below, which Qt
        // refuses while it is being painted on.
        painter.end();
        // The colour's alpha applies to the whole icon, not per stroke.
        if (color.alpha() < 255) {
            QPixmap faded(device, device);
            faded.fill(Qt::transparent);
            QPainter fader(&faded);
            fader.setOpacity(color.alphaF());
            fader.drawPixmap(0, 0, pixmap);
            fader.end();
            pixmap = faded;
        }
    }
    // Tagging the ratio makes the 20 pixel image of the example above draw at 16 logical units
    // again.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QPixmap logoPixmap(int size, qreal devicePixelRatio) {
    const int device = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pixmap(device, device);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resources::kLogo);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, device, device));
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

namespace {

// Draws the path at each size (in device pixels) and mode the first time it
// is asked for: drawn ahead at every pixel ratio, each icon would keep
// pixmaps for screens the window is not on.
class PathIconEngine final : public QIconEngine {
public:
    PathIconEngine(const QString& pathData, const QColor& color)
        : m_path(pathData)
        , m_color(color) {}

    // QIcon clones its engine when a shared icon is about to be modified; the copy starts with the
    // pixmaps already drawn.
    QIconEngine* clone() const override { return new PathIconEngine(*this); }

    // Icons are square, so the shorter side decides: a request for 24 x 16 gives 16 x 16.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = qMin(size.width(), size.height());
        return {side, side};
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // The size is already in device pixels, so the scale argument is ignored and cached pixmaps
    // keep a ratio of 1.0. The on/off state is ignored too, as it does not change the drawing.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal) override {
        const int side = qMin(size.width(), size.height());
        // Without this, an empty size would be raised to one pixel by renderIconPixmap() and
        // cached.
        if (side <= 0)
            return {};
        const QPair<int, int> key(side, int(mode));
        if (auto it = m_drawn.constFind(key); it != m_drawn.constEnd())
            return *it;
        QPixmap drawn = renderIconPixmap(m_path, m_color, side, 1.0);
        // Disabled and selected icons take the style's treatment, as icons made of pixmaps do.
        if (mode == QIcon::Disabled || mode == QIcon::Selected) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            drawn = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
        }
        return *m_drawn.insert(key, drawn);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // The rectangle is logical. At ratio 1.5 a 16 x 16 one asks for 24 pixels, which the tag
        // below brings back to 16 logical units. A 40 x 16 rectangle gets the same square,
        // centred.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        QPixmap drawn = scaledPixmap(rect.size() * ratio, mode, state, ratio);
        // This changes a copy; the cached pixmap keeps its ratio of 1.0.
        drawn.setDevicePixelRatio(ratio);
        const QSize logical = drawn.deviceIndependentSize().toSize();
        painter->drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, logical, rect), drawn);
    }

private:
    QString m_path;
    QColor m_color;
    QHash<QPair<int, int>, QPixmap> m_drawn;
};

} // namespace

// The icon owns the engine, and nothing is rendered until a pixmap is asked for.
QIcon iconFromPath(const QString& svgPathData, const QColor& color) {
    return QIcon(new PathIconEngine(svgPathData, color));
}

QIcon builtinIcon(const QString& name, const QColor& color) {
    // Drawn once per name and colour: screens build the same few icons every
    // time they open, and an SVG render costs more than the widget it sits on.
    // Widgets live on the GUI thread only, so the cache needs no lock; it is
    // never destroyed, since its pixmaps would otherwise be freed after the
    // application object.
    static auto* drawn = new QHash<QPair<QString, QRgb>, QIcon>;
    // The key includes alpha, so the same colour at two opacities makes two icons.
    const QPair<QString, QRgb> key(name, color.rgba());
    auto it = drawn->constFind(key);
    if (it == drawn->constEnd())
        it = drawn->insert(key, iconFromPath(builtinIconPath(name), color));
    // Copies of a QIcon share one engine, so a size drawn for one screen is ready for the next.
    return *it;
}

IconView::IconView(const QString& iconName, int size, QWidget* parent)
    : QWidget(parent)
    , m_path(builtinIconPath(iconName))
    , m_size(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Keeps Qt from filling the background, so the parent shows through around the strokes.
    setAttribute(Qt::WA_TranslucentBackground);
}

void IconView::setIconName(const QString& name) {
    setPathData(builtinIconPath(name));
}

void IconView::setPathData(const QString& svgPathData) {
    if (svgPathData == m_path)
        return;
    m_path = svgPathData;
    // A null pixmap is what paintEvent() takes as the sign to render again.
    m_cache = {};
    update();
}

void IconView::setIconSize(int size) {
    if (size == m_size)
        return;
    m_size = size;
    m_cache = {};
    // The layout has to ask for the size again, which a change of path does not need.
    updateGeometry();
    update();
}

// Path and size changes empty the cache in their setters, while colour and pixel ratio are
// compared here, since they can change from outside, for instance when the window moves to another
// screen.
void IconView::paintEvent(QPaintEvent*) {
    const QColor current =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole());
    const qreal dpr = devicePixelRatioF();
    if (m_cache.isNull() || m_cacheColor != current.rgba() || m_cacheDpr != dpr) {
        m_cache = renderIconPixmap(m_path, current, m_size, dpr);
        m_cacheColor = current.rgba();
        m_cacheDpr = dpr;
    }
    QPainter painter(this);
    // Centres the icon in logical units: 20 in a width of 30 starts at 5. In a narrower widget the
    // origin turns negative and the edges are cropped evenly.
    const QPoint origin((width() - m_size) / 2, (height() - m_size) / 2);
    painter.drawPixmap(origin, m_cache);
}

// A repaint is enough, because paintEvent() notices the new colour by itself.
void IconView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace brevaro::kit
