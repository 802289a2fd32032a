#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace brevaro::kit {

// 24 x 24 outline icons: SVG path data stroked 2 px wide with round caps and
// joins, no fill. Menu icons arrive from the server in the same form.

// The path data of a built-in icon ("home", "users", "calendar", "cash",
// "receipt", "printer", "refresh", "search", "wifi", "wifi-off", "logout",
// "chevron", "check", "x", "alert", ...); empty for an unknown name.
QString builtinIconPath(const QString& name);
QStringList builtinIconNames();

// Renders path data at size x size logical pixels in the given colour.
// Path data that is not valid renders as a transparent pixmap.
QPixmap renderIconPixmap(const QString& svgPathData, const QColor& color, int size = 24,
                         qreal devicePixelRatio = 1.0);

// An icon from SVG path data in one colour, drawn at each size and pixel
// ratio when first shown at it.
QIcon iconFromPath(const QString& svgPathData, const QColor& color);
// The same for a built-in icon by name.
QIcon builtinIcon(const QString& name, const QColor& color);

// The product mark (book and leaf), rendered at size x size logical pixels.
QPixmap logoPixmap(int size, qreal devicePixelRatio = 1.0);

// Shows an icon in its palette's text colour (foreground role), so it follows
// the style sheet's "color" and the disabled state like the text around it.
class IconView : public QWidget {
    Q_OBJECT
public:
    explicit IconView(const QString& iconName = {}, int size = 24, QWidget* parent = nullptr);

    void setIconName(const QString& name);
    void setPathData(const QString& svgPathData);
    QString pathData() const { return m_path; }
    void setIconSize(int size);
    int iconSize() const { return m_size; }

    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_path;
    int m_size;
    QPixmap m_cache;
    QRgb m_cacheColor = 0;
    qreal m_cacheDpr = 0;
};

} // namespace brevaro::kit
