/*
 * Draws an indeterminate wait ring with a 16 ms timer that advances m_angle and requests a
 * repaint. Starting, stopping, showing and hiding each go through sync, which runs the timer only
 * when m_running and visibility both hold. paintEvent works out the box and leaves the drawing to
 * the virtual paintRing, so SpinningRing changes the look but shares the motion.
 */
#include "ui/kit/Spinner.h"

#include "ui/kit/Colors.h"

#include <QConicalGradient>
#include <QPainter>

namespace brevaro::kit {

Spinner::Spinner(int size, QWidget* parent)
    : QWidget(parent)
    , m_size(size) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, &Spinner::step);
    setAccessibleName(QStringLiteral("Chargement en cours"));
}

void Spinner::start() {
    m_running = true;
    sync();
}

void Spinner::stop() {
    m_running = false;
    sync();
}

void Spinner::sync() {
    if (m_running && isVisible())
        m_timer.start();
    else
        m_timer.stop();
}

void Spinner::step() {
    // 6 degrees per 16 ms tick make a full turn in 60 ticks, about 960 ms; fmod brings 354 + 6
    // back to 0.
    m_angle = std::fmod(m_angle + 6.0, 360.0);
    update();
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    sync();
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    sync();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = qMax<qreal>(2.0, m_size / 9.0);
    // Inset by half the pen plus half a pixel, or the antialiased stroke would be cut at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(pen / 2 + 0.5, pen / 2 + 0.5, -pen / 2 - 0.5, -pen / 2 - 0.5);
    paintRing(painter, box);
}

void Spinner::paintRing(QPainter& painter, const QRectF& box) {
    const qreal width = qMax<qreal>(2.0, m_size / 9.0);
    QColor track = palette().color(foregroundRole());
    track.setAlphaF(0.18);
    painter.setPen(QPen(track, width));
    painter.drawEllipse(box);
    painter.setPen(QPen(palette().color(foregroundRole()), width, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are counter-clockwise in 1/16 degree; turn clockwise.
    painter.drawArc(box, int(-m_angle * 16), 100 * 16);
}

SpinningRing::SpinningRing(int size, QWidget* parent)
    : Spinner(size, parent) {}

void SpinningRing::paintRing(QPainter& painter, const QRectF& box) {
    const qreal width = qMax<qreal>(3.0, m_size / 12.0);
    painter.setPen(QPen(QColor(color::line), width));
    painter.drawEllipse(box);
    // The bright head leads clockwise; the tail behind it fades out.
    QConicalGradient gradient(box.center(), -m_angle);
    QColor fade(color::gold);
    fade.setAlpha(0);
    gradient.setColorAt(0.0, QColor(color::green));
    gradient.setColorAt(0.35, QColor(color::gold));
    gradient.setColorAt(0.75, fade);
    gradient.setColorAt(1.0, fade);
    painter.setPen(QPen(QBrush(gradient), width, Qt::SolidLine, Qt::RoundCap));
    // 270 degrees is 0.75 of a turn, the stop where the gradient reaches zero alpha, so the tail
    // ends invisibly.
    painter.drawArc(box, int(-m_angle * 16), 270 * 16);
}

} // namespace brevaro::kit
