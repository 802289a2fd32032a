#pragma once

#include "ui/kit/Style.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

namespace brevaro::kit {

// The small charts of the dashboards, painted in the product's palette and
// fonts. Each is named by its title on the accessibility tree and described
// with its values in words, so a screen reader gets what the eye gets.

// Horizontal bars, one per line: the label at the left, the bar, the value
// written at the right. Bars share one scale: the largest value, or a fixed
// maximum (marks on 0–20), with an optional vertical rule (the pass mark).
class BarList : public QWidget {
    Q_OBJECT
public:
    struct Bar {
        QString label;
        double value = 0;
        QString valueText; // as the figure beside it reads ("12.5/20", "45 000 F")
        Tone tone = Tone::Green;
    };

    explicit BarList(const QString& title, QWidget* parent = nullptr);

    void setBars(QList<Bar> bars);
    const QList<Bar>& bars() const { return m_bars; }
    // The value of a full bar; 0 takes the largest value.
    void setMaximum(double maximum);
    void setRule(std::optional<double> value);
    // Where bar `index` is painted, in widget coordinates.
    QRect barRect(int index) const;
    // "label : value" of the line under `pos`, empty elsewhere: the tooltip.
    QString toolTipAt(const QPoint& pos) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double scale() const;
    QRect track(int index) const;
    void describe();

    QString m_title;
    QList<Bar> m_bars;
    double m_maximum = 0;
    std::optional<double> m_rule;
};

// One bar cut into shares: the split of the treasury, collected against
// still owed, spent against planned. The legend under it writes each share.
class ShareBar : public QWidget {
    Q_OBJECT
public:
    struct Share {
        QString label;
        double value = 0;
        QString valueText;
        Tone tone = Tone::Green;
    };

    explicit ShareBar(const QString& title, QWidget* parent = nullptr);

    void setShares(QList<Share> shares);
    const QList<Share>& shares() const { return m_shares; }
    // Where share `index` is painted, in widget coordinates (empty for a zero share).
    QRect shareRect(int index) const;
    // "label : value" of the share under `pos`, empty elsewhere: the tooltip.
    QString toolTipAt(const QPoint& pos) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect track() const;
    void describe();

    QString m_title;
    QList<Share> m_shares;
};

// The coloured dot that opens an alert line.
class ToneDot : public QWidget {
    Q_OBJECT
public:
    explicit ToneDot(Tone tone, QWidget* parent = nullptr);
    Tone tone() const { return m_tone; }
    QSize sizeHint() const override { return {10, 10}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tone m_tone;
};

} // namespace brevaro::kit
