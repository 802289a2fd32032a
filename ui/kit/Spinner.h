#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace brevaro::kit {

// A small turning arc in the current text colour, for buttons and lines
// that wait. It turns only while visible and running.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size = 18, QWidget* parent = nullptr);

    void start();
    void stop();
    bool isSpinning() const { return m_running; }
    qreal angle() const { return m_angle; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    virtual void paintRing(QPainter& painter, const QRectF& box);

    int m_size;
    qreal m_angle = 0;

private:
    void step();
    void sync();

    QTimer m_timer;
    bool m_running = true;
};

// The large ring of the start-up waiting screen: a quiet track with a green
// arc fading into gold.
class SpinningRing : public Spinner {
    Q_OBJECT
public:
    explicit SpinningRing(int size = 64, QWidget* parent = nullptr);

protected:
    void paintRing(QPainter& painter, const QRectF& box) override;
};

} // namespace brevaro::kit
