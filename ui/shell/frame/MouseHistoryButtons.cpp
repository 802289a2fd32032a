/*
 * Filters the events of the whole application and turns presses of the mouse's back and forward
 * buttons inside one area into router steps. The area is also the filter's parent, so the filter
 * is deleted with it.
 */
#include "ui/shell/frame/MouseHistoryButtons.h"

#include "ui/shell/frame/Router.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace brevaro::shell {

MouseHistoryButtons::MouseHistoryButtons(QWidget* area, Router* router)
    : QObject(area)
    , m_area(area)
    , m_router(router) {
    qApp->installEventFilter(this);
}

MouseHistoryButtons::~MouseHistoryButtons() {
    qApp->removeEventFilter(this);
}

bool MouseHistoryButtons::eventFilter(QObject* watched, QEvent* event) {
    // Objects that are not widgets pass through this filter too; the check makes the cast to
    // QWidget below valid.
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
        return false;
    const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
    if (button != Qt::BackButton && button != Qt::ForwardButton)
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget != m_area && !m_area->isAncestorOf(widget))
        return false;
    if (button == Qt::BackButton)
        m_router->back();
    else
        m_router->forward();
    // Consumes the press, so the widget under the pointer does not receive it.
    return true;
}

} // namespace brevaro::shell
