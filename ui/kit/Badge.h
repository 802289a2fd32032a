#pragma once

#include "ui/kit/Style.h"

#include <QFrame>

class QLabel;
class QVariantAnimation;

namespace brevaro::kit {

// A small rounded label in one of the tones: status pills in tables, the
// connectivity badge, "Mode hors-ligne actif" beside a title.
class Badge : public QFrame {
    Q_OBJECT
public:
    explicit Badge(const QString& text = {}, Tone tone = Tone::Neutral, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    void setTone(Tone tone);
    Tone tone() const { return m_tone; }
    // A coloured dot before the text; a pulsing one draws the eye (offline).
    void setDot(bool dot);
    bool hasDot() const;
    void setPulsing(bool pulsing);
    bool isPulsing() const;

private:
    class Dot;
    QLabel* m_label;
    Dot* m_dot;
    Tone m_tone = Tone::Neutral;
};

// A pill is a badge; the two names are used for the same look.
using Pill = Badge;

// The standard offline badge shown beside page titles.
inline const QString kOfflineBadgeText = QStringLiteral("Mode hors-ligne actif");
Badge* makeOfflineBadge(QWidget* parent = nullptr, const QString& text = kOfflineBadgeText);

} // namespace brevaro::kit
