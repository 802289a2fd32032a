#pragma once

#include <QObject>

class QWidget;

namespace brevaro::shell {

class Router;

// The mouse's own back and forward buttons, wherever they are pressed inside
// `area`: they walk the router's history. It watches the whole application,
// as the press goes to the innermost widget under the pointer.
class MouseHistoryButtons : public QObject {
    Q_OBJECT
public:
    MouseHistoryButtons(QWidget* area, Router* router);
    ~MouseHistoryButtons() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_area;
    Router* m_router;
};

} // namespace brevaro::shell
