/*
 * Paints two small charts, rows of horizontal bars and one bar cut into shares with a legend, plus
 * a plain coloured dot. In both charts a data setter stores the values, rewrites the accessible
 * description and asks for a repaint; no layout is kept. Rectangles are worked out again on demand
 * from the current data and widget width. Painting and tooltips share those rectangles or the same
 * row constants, so the words shown belong to what is drawn under the pointer.
 */
#include "ui/kit/Charts.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QStringList>
#include <algorithm>

namespace brevaro::kit {

namespace {

constexpr int kTitleHeight = 22;
constexpr int kRowHeight = 22;
constexpr int kRowGap = 6;
constexpr int kLabelWidth = 150;
constexpr int kValueWidth = 96;
constexpr int kGap = 10;
constexpr int kBarHeight = 10;
constexpr int kLegendHeight = 20;

void paintTitle(QPainter& painter, const QRect& area, const QString& title) {
    painter.setFont(bodyFont(12, QFont::Bold));
    painter.setPen(QColor(color::secondary));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, title);
}

QString wordsOf(const QString& label, const QString& valueText) {
    return label + QStringLiteral(" : ") + valueText;
}

// Shows the words of what is under the pointer, or hides the tooltip.
bool showToolTip(QWidget* widget, QEvent* event, const QString& text) {
    // The cast holds because both callers test for QEvent::ToolTip first; another event type must
    // not reach this function.
    auto* help = static_cast<QHelpEvent*>(event);
    if (text.isEmpty()) {
        QToolTip::hideText();
        // Ignoring the event lets Qt offer it to the parent widget, which may have a tooltip of
        // its own. The function still returns true, so the base class does not handle the event a
        // second time.
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), text, widget);
    }
    return true;
}

} // namespace

// ---- BarList ----------------------------------------------------------------

BarList::BarList(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(title) {
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    describe();
}

void BarList::setBars(QList<Bar> bars) {
    m_bars = std::move(bars);
    describe();
    // The height hint depends on the number of bars and the vertical policy is Fixed, so the
    // layout must ask again. The maximum and the rule change only the painting and need no such
    // call.
    updateGeometry();
    update();
}

void BarList::setMaximum(double maximum) {
    m_maximum = maximum;
    update();
}

void BarList::setRule(std::optional<double> value) {
    m_rule = value;
    update();
}

// A positive fixed maximum wins over the data. The search starts at 0, so an empty list or one
// without positive values gives 0, which the callers read as "no scale" and must not divide by.
double BarList::scale() const {
    if (m_maximum > 0)
        return m_maximum;
    double largest = 0;
    for (const Bar& bar : m_bars)
        largest = std::max(largest, bar.value);
    return largest;
}

QRect BarList::track(int index) const {
    const int top = kTitleHeight + index * (kRowHeight + kRowGap);
    const int left = kLabelWidth + kGap;
    // The bar gets what the label, the value and two gaps leave: a widget 480 wide has 480 - 160 -
    // 10 - 96 = 214. A narrower widget stops at 0 instead of going negative.
    const int width = std::max(0, this->width() - left - kGap - kValueWidth);
    return {left, top + (kRowHeight - kBarHeight) / 2, width, kBarHeight};
}

QRect BarList::barRect(int index) const {
    if (index < 0 || index >= m_bars.size())
        return {};
    const QRect t = track(index);
    const double max = scale();
    // Values above the maximum fill the track and negative ones give no width. With 12.5 on a
    // maximum of 20 the share is 0.625, and a track of 214 rounds 133.75 to 134.
    const double share = max > 0 ? std::clamp(m_bars[index].value / max, 0.0, 1.0) : 0.0;
    return {t.left(), t.top(), int(t.width() * share + 0.5), t.height()};
}

QString BarList::toolTipAt(const QPoint& pos) const {
    const int step = kRowHeight + kRowGap;
    const int y = pos.y() - kTitleHeight;
    // A remainder of 22 or more falls in the gap under a row: y = 49 is still row 1, y = 50 is in
    // the gap. Negative y must be refused before the division, which rounds toward zero and would
    // give row 0.
    if (y < 0 || y % step >= kRowHeight || pos.x() < 0 || pos.x() >= width())
        return {};
    const int index = y / step;
    return index < m_bars.size() ? wordsOf(m_bars[index].label, m_bars[index].valueText) : QString();
}

bool BarList::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip)
        return showToolTip(this, event, toolTipAt(static_cast<QHelpEvent*>(event)->pos()));
    return QWidget::event(event);
}

QSize BarList::sizeHint() const {
    return {480, minimumSizeHint().height()};
}

QSize BarList::minimumSizeHint() const {
    const int rows = int(m_bars.size());
    // There is one gap fewer than rows: three bars need 22 + 66 + 12 = 100. The max() keeps an
    // empty list from subtracting a gap.
    return {kLabelWidth + kValueWidth + 120, kTitleHeight + rows * kRowHeight + std::max(0, rows - 1) * kRowGap};
}

void BarList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    paintTitle(painter, QRect(0, 0, width(), kTitleHeight), m_title);
    for (int i = 0; i < m_bars.size(); ++i) {
        const Bar& bar = m_bars[i];
        const QRect t = track(i);
        const QRect row(0, kTitleHeight + i * (kRowHeight + kRowGap), width(), kRowHeight);
        painter.setFont(bodyFont(12));
        painter.setPen(QColor(color::ink));
        painter.drawText(QRect(row.left(), row.top(), kLabelWidth, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(bar.label, Qt::ElideRight, kLabelWidth));
        painter.fillRect(t, QColor(color::sunken));
        painter.fillRect(barRect(i), QColor(toneColor(bar.tone)));
        // The pen is still the ink set for the label, since fillRect() does not use it; only the
        // font changes for the figure.
        painter.setFont(monoFont(12));
        painter.drawText(QRect(width() - kValueWidth, row.top(), kValueWidth, row.height()),
                         Qt::AlignRight | Qt::AlignVCenter, bar.valueText);
    }
    const double max = scale();
    if (m_rule && max > 0 && !m_bars.isEmpty()) {
        const QRect first = track(0);
        // Rounded in the same way as barRect(), so a bar whose value equals the rule ends just
        // before the line. It is drawn after the rows so that it lies over the bars.
        const int x = first.left() + int(first.width() * std::clamp(*m_rule / max, 0.0, 1.0) + 0.5);
        painter.setPen(QPen(QColor(color::secondary), 1, Qt::DashLine));
        painter.drawLine(x, kTitleHeight, x, minimumSizeHint().height());
    }
}

void BarList::describe() {
    QStringList words;
    for (const Bar& bar : m_bars)
        words << wordsOf(bar.label, bar.valueText);
    setAccessibleDescription(words.join(QStringLiteral(" ; ")));
}

// ---- ShareBar ---------------------------------------------------------------

ShareBar::ShareBar(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(title) {
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    describe();
}

void ShareBar::setShares(QList<Share> shares) {
    m_shares = std::move(shares);
    describe();
    update();
}

QRect ShareBar::track() const {
    return {0, kTitleHeight + 2, width(), 14};
}

QRect ShareBar::shareRect(int index) const {
    if (index < 0 || index >= m_shares.size())
        return {};
    // Negative values count as zero here and in the sums below. When nothing positive is left,
    // each share gets an empty rectangle and the division by the total is avoided.
    double total = 0;
    for (const Share& share : m_shares)
        total += std::max(0.0, share.value);
    if (total <= 0)
        return {};
    const QRect t = track();
    double before = 0;
    for (int i = 0; i < index; ++i)
        before += std::max(0.0, m_shares[i].value);
    // Both edges are rounded from running sums, not the width from its own share, so neighbours
    // meet without gap or overlap. Three equal shares of 100 pixels get edges 0, 33, 67 and 100.
    const int left = t.left() + int(t.width() * before / total + 0.5);
    const int right = t.left() + int(t.width() * (before + std::max(0.0, m_shares[index].value)) / total + 0.5);
    return {left, t.top(), right - left, t.height()};
}

QString ShareBar::toolTipAt(const QPoint& pos) const {
    // A share without width contains no point, so it can have no tooltip; its words remain in the
    // legend and the accessible description.
    for (int i = 0; i < m_shares.size(); ++i)
        if (shareRect(i).contains(pos))
            return wordsOf(m_shares[i].label, m_shares[i].valueText);
    return {};
}

bool ShareBar::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip)
        return showToolTip(this, event, toolTipAt(static_cast<QHelpEvent*>(event)->pos()));
    return QWidget::event(event);
}

QSize ShareBar::sizeHint() const {
    return {480, minimumSizeHint().height()};
}

QSize ShareBar::minimumSizeHint() const {
    // Always 64 high whatever the shares are, which is why setShares() repaints without
    // updateGeometry().
    return {240, kTitleHeight + 2 + 14 + 6 + kLegendHeight};
}

void ShareBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintTitle(painter, QRect(0, 0, width(), kTitleHeight), m_title);
    painter.fillRect(track(), QColor(color::sunken));
    for (int i = 0; i < m_shares.size(); ++i)
        painter.fillRect(shareRect(i), QColor(toneColor(m_shares[i].tone)));
    // The legend: a swatch and "label : value" per share, one after the other.
    int x = 0;
    // bottom() is the last row inside the bar, 37, so the legend starts at 44 and its 20 pixels
    // end exactly at the minimum height of 64.
    const int y = track().bottom() + 7;
    painter.setFont(bodyFont(12));
    for (const Share& share : m_shares) {
        painter.fillRect(QRect(x, y + 5, 10, 10), QColor(toneColor(share.tone)));
        x += 16;
        const QString text = wordsOf(share.label, share.valueText);
        painter.setPen(QColor(color::ink));
        painter.drawText(QRect(x, y, width() - x, kLegendHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
        // The next swatch starts after the measured text. The advance must be read while the
        // legend font is set on the painter.
        x += painter.fontMetrics().horizontalAdvance(text) + 18;
    }
}

void ShareBar::describe() {
    QStringList words;
    for (const Share& share : m_shares)
        words << wordsOf(share.label, share.valueText);
    setAccessibleDescription(words.join(QStringLiteral(" ; ")));
}

// ---- ToneDot ----------------------------------------------------------------

ToneDot::ToneDot(Tone tone, QWidget* parent)
    : QWidget(parent)
    , m_tone(tone) {
    setFixedSize(10, 10);
}

void ToneDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(toneColor(m_tone)));
    // The inset of one pixel leaves an 8 by 8 circle and keeps its smoothed edge inside the fixed
    // 10 by 10 box.
    painter.drawEllipse(rect().adjusted(1, 1, -1, -1));
}

} // namespace brevaro::kit
