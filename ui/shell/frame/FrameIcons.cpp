/*
 * Forwards the frame's icon requests to the kit, which turns path data and a colour into a pixmap
 * or an icon.
 */
#include "ui/shell/frame/FrameIcons.h"

#include "ui/kit/Icon.h"

namespace brevaro::shell::icons {

QPixmap pixmap(const QString& pathData, const QColor& color, int size, qreal devicePixelRatio) {
    return kit::renderIconPixmap(pathData, color, size, devicePixelRatio);
}

QIcon icon(const QString& pathData, const QColor& color, int) {
    return kit::iconFromPath(pathData, color);
}

} // namespace brevaro::shell::icons
