/*
 * Draws a rounded label with an optional dot that can pulse. The badge keeps the tone and passes
 * its colour to the dot, while the dot keeps the wish to pulse apart from the running animation,
 * so that hiding and showing it suspends and resumes the pulse.
 */
#include "ui/kit/Badge.h"

#include "ui/kit/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

namespace brevaro::kit {

class Badge::Dot : public QWidget {
public:
    explicit Dot(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(8, 8);
        // Opacity goes from 1.0 to 0.3 and back in 1400 ms, without end. The steps are linear, so
        // at 350 ms, halfway to the middle key, it is 0.65.
        m_pulse.setStartValue(1.0);
        m_pulse.setKeyValueAt(0.5, 0.3);
        m_pulse.setEndValue(1.0);
        m_pulse.setDuration(1400);
        m_pulse.setLoopCount(-1);
        QObject::connect(&m_pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

    QColor color;
    QVariantAnimation m_pulse;
    bool pulsing = false;

    void setPulsing(bool on) {
        pulsing = on;
        syncAnimation();
        update();
    }

    // Animates only while the dot is really on screen, so a hidden badge causes no repaints. A
    // pulse requested before the badge is shown starts from showEvent().
    void syncAnimation() {
        if (pulsing && isVisible())
            m_pulse.start();
        else
            m_pulse.stop();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // A stopped animation keeps its last value, so its state is checked too; otherwise the dot
        // could stay faded.
        p.setOpacity(pulsing && m_pulse.state() == QAbstractAnimation::Running
                         ? m_pulse.currentValue().toReal()
                         : 1.0);
        p.setBrush(color);
        p.drawEllipse(rect());
    }
    void showEvent(QShowEvent*) override { syncAnimation(); }
    void hideEvent(QHideEvent*) override { m_pulse.stop(); }
};

Badge::Badge(const QString& text, Tone tone, QWidget* parent)
    : QFrame(parent)
    , m_label(plainLabel(text, this))
    , m_dot(new Dot(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 3, 10, 3);
    layout->setSpacing(6);
    layout->addWidget(m_dot, 0, Qt::AlignVCenter);
    layout->addWidget(m_label, 0, Qt::AlignVCenter);
    m_dot->hide();
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_tone = Tone::Green; // force the first setTone to apply
    setTone(tone);
}

void Badge::setText(const QString& text) {
    m_label->setText(text);
}

QString Badge::text() const {
    return m_label->text();
}

void Badge::setTone(Tone tone) {
    // The property check lets the very first call through even for Green, which equals the value
    // the constructor seeds.
    if (tone == m_tone && property("tone").isValid())
        return;
    m_tone = tone;
    m_dot->color = QColor(toneColor(tone));
    m_dot->update();
    setStyleProperty(this, "tone", toneName(tone));
}

void Badge::setDot(bool dot) {
    m_dot->setVisible(dot);
}

// isHidden() reflects the dot's own setting, whereas isVisible() would be false whenever the badge
// or a parent is not shown.
bool Badge::hasDot() const {
    return !m_dot->isHidden();
}

// Pulsing brings the dot into view, but turning it off leaves a steady dot; setDot(false) removes
// it.
void Badge::setPulsing(bool pulsing) {
    if (pulsing)
        setDot(true);
    m_dot->setPulsing(pulsing);
}

bool Badge::isPulsing() const {
    return m_dot->pulsing;
}

Badge* makeOfflineBadge(QWidget* parent) {
    auto* badge = new Badge(kOfflineBadgeText, Tone::Amber, parent);
    badge->setDot(true);
    return badge;
}

} // namespace brevaro::kit
