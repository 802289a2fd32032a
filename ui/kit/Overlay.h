#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace brevaro::kit {

class Card;

// A panel over a window (search palette, assistant, dialogs drawn in the
// window): it dims what is behind, takes the focus, and closes on Escape or,
// when allowed, on a click outside the panel.
class Overlay : public QWidget {
    Q_OBJECT
public:
    explicit Overlay(QWidget* host, const QString& accessibleName);

    Card* panel() const { return m_panel; }
    QVBoxLayout* body() const;
    void setPanelWidth(int width);
    void setCloseOnBackdrop(bool close) { m_closeOnBackdrop = close; }
    bool isOpen() const { return isVisible(); }

public slots:
    void open();
    void dismiss();

signals:
    void opened();
    void dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fitHost();

    QPointer<QWidget> m_host;
    QPointer<QWidget> m_previousFocus;
    Card* m_panel;
    bool m_closeOnBackdrop = true;
};

} // namespace brevaro::kit
