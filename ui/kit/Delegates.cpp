/*
 * Paints pills, buttons, multi-line cells and cards straight from model data, without a widget per
 * cell. Table cells get the view's selection and hover surface first and their content on top,
 * while cards draw their own surface. A tone on the index selects a pill; without one, the cell
 * falls back to plain text or a button. Button rectangles come from actionRect(), which painting
 * shares, and the view is asked which button has focus or hover. Size hints repeat the paddings
 * and fonts of the painting, so both must change together.
 */
#include "ui/kit/Delegates.h"

#include "ui/kit/RecordsModel.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <algorithm>

namespace brevaro::kit {

namespace {

// Cells keep the padding the style sheet gives table items.
constexpr int kCellPadding = 10;

// Measuring and painting both take the font from here; a different font in one of them would make
// the text overflow its pill.
QFont pillFont() {
    return bodyFont(12, QFont::Bold);
}

QFont choiceFont() {
    return bodyFont(13, QFont::DemiBold);
}

// No tone is a state of its own, not the same as Tone::Neutral: it means that no pill is drawn.
std::optional<Tone> toneOf(const QModelIndex& index) {
    const QVariant tone = index.data(RecordsModelBase::ToneRole);
    if (!tone.isValid())
        return std::nullopt;
    return Tone(tone.toInt());
}

// The selection and hover surface the view would draw under the cell,
// without its text: the pill or the buttons come on top.
void paintCellSurface(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
    QStyleOptionViewItem surface = option;
    surface.text.clear();
    surface.features &= ~QStyleOptionViewItem::HasDisplay;
    surface.index = index;
    const QWidget* widget = option.widget;
    // Options built without a widget fall back to the application style. With one, the widget is
    // passed on so that its style sheet rules apply.
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &surface, painter, widget);
}

void paintPill(QPainter* painter, const QRect& rect, const QString& text, Tone tone) {
    // The view uses the same painter for the cells that follow, so pen, brush, font and smoothing
    // must be put back.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(tonePillSurface(tone)));
    painter->drawRoundedRect(QRectF(rect), 10, 10);
    painter->setFont(pillFont());
    painter->setPen(QColor(tonePillText(tone)));
    painter->drawText(rect, Qt::AlignCenter, text);
    painter->restore();
}

// The two looks of the kit's push buttons: quiet, and primary when chosen.
void paintChoiceButton(QPainter* painter, const QRect& rect, const QString& label, bool chosen, bool focused,
                       bool hovered) {
    QColor fill(chosen ? (hovered ? color::greenDark : color::green)
                       : (hovered ? color::sunken : color::card));
    // A chosen button has an edge in its fill colour, so no outline shows. Focus then replaces the
    // edge: gold on a chosen button, green on a quiet one.
    QColor edge(chosen ? fill.rgb() : (hovered ? color::controlHover : color::control));
    if (focused)
        edge = QColor(chosen ? color::gold : color::green);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(edge, focused ? 2.0 : 1.0));
    painter->setBrush(fill);
    // The half-pixel inset puts a stroke of width 1 on whole pixels inside the rectangle, which
    // keeps it sharp and unclipped.
    painter->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter->setFont(choiceFont());
    painter->setPen(QColor(chosen ? color::card : color::ink));
    painter->drawText(rect, Qt::AlignCenter, label);
    painter->restore();
}

} // namespace

// ---- pill -----------------------------------------------------------------

QRect PillDelegate::pillRect(const QRect& cell, const QString& text) {
    // The text gets 10 pixels on each side and 3 above and below, and the pill is centred in the
    // cell's height. A text 40 wide and 16 high gives a pill of 60 by 22, which starts 11 below
    // the top of a cell 44 high.
    const QFontMetrics metrics(pillFont());
    const int width = metrics.horizontalAdvance(text) + 20;
    const int height = metrics.height() + 6;
    return {cell.left() + kCellPadding, cell.top() + (cell.height() - height) / 2, width, height};
}

void PillDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    const std::optional<Tone> tone = toneOf(index);
    if (!tone) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    paintCellSurface(painter, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    paintPill(painter, pillRect(option.rect, text), text, *tone);
}

QSize PillDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!toneOf(index))
        return QStyledItemDelegate::sizeHint(option, index);
    // The empty cell makes the position meaningless; only the width and height are used. The extra
    // 8 leaves 4 pixels free above and below the pill.
    const QRect pill = pillRect({}, index.data(Qt::DisplayRole).toString());
    return {pill.width() + 2 * kCellPadding, pill.height() + 8};
}

// ---- lead line ------------------------------------------------------------

namespace {

// Works on a copy, so the caller's font stays regular for the lines after the first.
QFont leadFont(QFont font) {
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

void LeadLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    // Fills in the font for this index, on which both sets of metrics below depend.
    initStyleOption(&cell, index);
    paintCellSurface(painter, option, index);
    // The model's own text: the option's has its line breaks turned into separators.
    const QStringList lines = index.data(Qt::DisplayRole).toString().split(QLatin1Char('\n'));
    const QFont lead = leadFont(cell.font);
    const QFontMetrics leadMetrics(lead);
    const QFontMetrics restMetrics(cell.font);
    const QRect inner = cell.rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
    // One bold line plus the plain ones. split() returns one entry even for an empty text, so the
    // count is at least 1. With a bold height of 18 and a plain one of 17, three lines take 52 and
    // start 4 below the top of a cell 60 high.
    const int height = leadMetrics.height() + int(lines.size() - 1) * restMetrics.height();
    const QVariant ink = index.data(Qt::ForegroundRole);
    painter->save();
    // A colour given by the model wins over the ink, and it applies to all the lines.
    painter->setPen(ink.isValid() ? ink.value<QBrush>().color() : QColor(color::ink));
    int y = inner.top() + (inner.height() - height) / 2;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QFontMetrics& metrics = i == 0 ? leadMetrics : restMetrics;
        painter->setFont(i == 0 ? lead : cell.font);
        // Each line is shortened on its own and does not wrap, so the block keeps the height
        // computed above.
        painter->drawText(QRect(inner.left(), y, inner.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(lines.at(i), Qt::ElideRight, inner.width()));
        y += metrics.height();
    }
    painter->restore();
}

QSize LeadLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The plain measure, widened for the bold line.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // This measure uses the regular weight, in which a long first line comes out too narrow. The
    // larger of the two widths keeps the bold text from being cut.
    const QSize plain = QStyledItemDelegate::sizeHint(option, index);
    const QString first = index.data(Qt::DisplayRole).toString().section(QLatin1Char('\n'), 0, 0);
    return {std::max(plain.width(), QFontMetrics(leadFont(cell.font)).horizontalAdvance(first) + 2 * kCellPadding),
            plain.height()};
}

// ---- row actions ----------------------------------------------------------

QString RowActionDelegate::actionName(const QModelIndex& index, int action) const {
    // The row title tells apart buttons that carry the same label in different rows: label "A" in
    // row "B" gives "A — B".
    return actionLabel(index, action) + QStringLiteral(" — ") +
           index.data(RecordsModelBase::RowTitleRole).toString();
}

// ---- status choice --------------------------------------------------------

namespace {
constexpr int kChoiceSpacing = 6;
constexpr int kChoiceHeight = 32;
} // namespace

StatusChoiceDelegate::StatusChoiceDelegate(QList<Option> options, QObject* parent)
    : RowActionDelegate(parent)
    , m_options(std::move(options)) {}

QString StatusChoiceDelegate::actionLabel(const QModelIndex&, int action) const {
    // value() gives a default Option for an index out of range, so the label is then empty and
    // nothing is read past the list.
    return m_options.value(action).label;
}

bool StatusChoiceDelegate::isActionChecked(const QModelIndex& index, int action) const {
    // The range is tested first because at() requires a valid index. The comparison is by text, so
    // an option is chosen only when its value matches the model's string exactly.
    return action >= 0 && action < m_options.size() &&
           index.data(RecordsModelBase::ValueRole).toString() == m_options.at(action).value;
}

QString StatusChoiceDelegate::actionKey(int action) const {
    const QChar key = m_options.value(action).key;
    // An option without a key gives an empty string, not a string holding a null character.
    return key.isNull() ? QString() : QString(key);
}

// All widths are measured at the first call and kept, because actionRect() adds them up for each
// button it places. This relies on labels and font staying the same afterwards.
int StatusChoiceDelegate::buttonWidth(int action) const {
    if (m_widths.isEmpty()) {
        const QFontMetrics metrics(choiceFont());
        for (const Option& o : m_options)
            m_widths.append(metrics.horizontalAdvance(o.label) + 28);
    }
    return m_widths.value(action);
}

QRect StatusChoiceDelegate::actionRect(const QRect& cell, const QModelIndex&, int action) const {
    if (action < 0 || action >= m_options.size())
        return {};
    // Buttons run from the left, so the place of one depends on the widths before it. With widths
    // of 60 and 70, the second starts at 10 + 60 + 6 = 76.
    int x = cell.left() + kCellPadding;
    for (int a = 0; a < action; ++a)
        x += buttonWidth(a) + kChoiceSpacing;
    // Keeps 4 pixels free above and below in low rows: a cell of 44 gives the full 32, a cell of
    // 30 gives 22.
    const int height = qMin(kChoiceHeight, cell.height() - 8);
    return {x, cell.top() + (cell.height() - height) / 2, buttonWidth(action), height};
}

void StatusChoiceDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    paintCellSurface(painter, option, index);
    const auto* view = qobject_cast<const RecordsView*>(option.widget);
    // In a view of another type there is no focus or hover to ask for, and -1 matches no button.
    const int focused = view ? view->focusedAction(index) : -1;
    const int hovered = view ? view->hoveredAction(index) : -1;
    for (int a = 0; a < m_options.size(); ++a)
        paintChoiceButton(painter, actionRect(option.rect, index, a), m_options.at(a).label,
                          isActionChecked(index, a), a == focused, a == hovered);
}

QSize StatusChoiceDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // The cell can have zero width because buttons are placed from its left edge. right() is the
    // last pixel inside, hence the + 1: with widths of 60 and 70 the hint is 145 + 1 + 10 = 156.
    const QRect last = actionRect(QRect(0, 0, 0, kChoiceHeight + 8), index, int(m_options.size()) - 1);
    return {last.right() + 1 + kCellPadding, kChoiceHeight + 8};
}

// ---- one button -----------------------------------------------------------

RowButtonDelegate::RowButtonDelegate(QString label, QObject* parent)
    : RowActionDelegate(parent)
    , m_label(std::move(label)) {}

int RowButtonDelegate::actionCount(const QModelIndex& index) const {
    // A row has its button only when it carries no tone and its value is not empty. Painting and
    // actionRect() both ask here, so a row without a button has no button area either.
    return toneOf(index) || index.data(RecordsModelBase::ValueRole).toString().isEmpty() ? 0 : 1;
}

QString RowButtonDelegate::actionLabel(const QModelIndex& index, int) const {
    // Without a fixed label, the cell's own text becomes the label, so it can differ from row to
    // row.
    return m_label.isEmpty() ? index.data(Qt::DisplayRole).toString() : m_label;
}

QString RowButtonDelegate::actionName(const QModelIndex& index, int action) const {
    // A naming function, when set, replaces the default of label and row title altogether.
    return m_name ? m_name(index) : RowActionDelegate::actionName(index, action);
}

bool RowButtonDelegate::isActionEnabled(const QModelIndex& index, int) const {
    // Without a condition set, the button is enabled in each row.
    return !m_enabled || m_enabled(index);
}

QRect RowButtonDelegate::actionRect(const QRect& cell, const QModelIndex& index, int action) const {
    if (action != 0 || actionCount(index) == 0)
        return {};
    // Measured on each call and not cached as in StatusChoiceDelegate, since the label may come
    // from the row.
    const int width = QFontMetrics(choiceFont()).horizontalAdvance(actionLabel(index, 0)) + 28;
    const int height = qMin(kChoiceHeight, cell.height() - 8);
    return {cell.left() + kCellPadding, cell.top() + (cell.height() - height) / 2, width, height};
}

void RowButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    paintCellSurface(painter, option, index);
    // The tone is tested first, so such a row shows its text as a pill in the place of the button.
    if (const std::optional<Tone> tone = toneOf(index)) {
        const QString text = index.data(Qt::DisplayRole).toString();
        paintPill(painter, PillDelegate::pillRect(option.rect, text), text, *tone);
        return;
    }
    if (actionCount(index) == 0)
        return;
    const auto* view = qobject_cast<const RecordsView*>(option.widget);
    const bool enabled = isActionEnabled(index, 0);
    painter->save();
    // The opacity has to be set before paintChoiceButton(), whose own save() inherits it. The
    // outer restore() ends it, so the next cells are not faded.
    if (!enabled)
        painter->setOpacity(0.45);
    paintChoiceButton(painter, actionRect(option.rect, index, 0), actionLabel(index, 0), false,
                      view && view->focusedAction(index) == 0,
                      enabled && view && view->hoveredAction(index) == 0);
    painter->restore();
}

QSize RowButtonDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    // The button's width counts even in a row that shows a pill or nothing; the wider of the two
    // decides.
    const int button = QFontMetrics(choiceFont()).horizontalAdvance(actionLabel(index, 0)) + 28;
    const int pill = toneOf(index) ? PillDelegate::pillRect({}, text).width() : 0;
    return {qMax(button, pill) + 2 * kCellPadding, kChoiceHeight + 8};
}

// ---- card list ------------------------------------------------------------

namespace {
// Neighbouring cards therefore stand 6 pixels apart. The gap is part of each item's height, not a
// spacing set on the view.
constexpr int kCardGap = 3; // above and below each card
constexpr int kCardPadding = 12;

QFont cardTitleFont() {
    return monoFont(14, QFont::DemiBold);
}

QFont lineFont(bool muted) {
    return bodyFont(muted ? 12 : 13);
}
} // namespace

CardListDelegate::CardListDelegate(Parts parts, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_parts(std::move(parts)) {}

void CardListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // One card shows a whole row: whichever column the index has, the parts are read from their
    // own columns in that row.
    const auto cell = [&](int column) { return index.siblingAtColumn(column); };
    const QRect card = option.rect.adjusted(0, kCardGap, 0, -kCardGap);
    const bool selected = option.state & QStyle::State_Selected;
    // The current item gets the gold edge only while the list itself has keyboard focus; otherwise
    // the selection's green or the plain line shows.
    const bool focused =
        (option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(focused ? color::gold : selected ? color::green : color::line), 1.0));
    painter->setBrush(QColor(selected ? color::greenSoft : color::card));
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    const QRect inner = card.adjusted(kCardPadding, 8, -kCardPadding, -8);
    const QFontMetrics titleMetrics(cardTitleFont());
    QRect top(inner.left(), inner.top(), inner.width(), titleMetrics.height());
    // The last free pixel of the title line. The pill and then the figure move it left, and since
    // it is inclusive, the widths below add 1.
    int right = top.right();
    if (m_parts.pill >= 0) {
        if (const std::optional<Tone> tone = toneOf(cell(m_parts.pill))) {
            const QString text = cell(m_parts.pill).data().toString();
            // pillRect() places the pill at the left and centres it on the title line; moveRight()
            // then shifts it to the edge without changing its size.
            QRect pill = PillDelegate::pillRect(top, text);
            pill.moveRight(right);
            paintPill(painter, pill, text, *tone);
            // On a line from 0 to 299, a pill 60 wide starts at 240 and leaves 232 as the last
            // free pixel. A figure 50 wide then leaves 170, so the title has 171 pixels.
            right = pill.left() - 8;
        }
    }
    painter->setPen(QColor(color::ink));
    painter->setFont(cardTitleFont());
    // A negative column means that the card has no such part, and the room goes to the title.
    if (m_parts.figure >= 0) {
        const QString figure = cell(m_parts.figure).data().toString();
        painter->drawText(QRect(top.left(), top.top(), right - top.left() + 1, top.height()),
                          Qt::AlignRight | Qt::AlignVCenter, figure);
        right -= titleMetrics.horizontalAdvance(figure) + 12;
    }
    // Drawn last, once the remaining width is known. The title is shortened when room is tight,
    // while the figure and the pill keep their full text.
    painter->drawText(QRect(top.left(), top.top(), right - top.left() + 1, top.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(cell(m_parts.title).data().toString(), Qt::ElideRight,
                                              right - top.left() + 1));
    int y = top.bottom() + 3;
    for (const Line& line : m_parts.lines) {
        const QFontMetrics metrics(lineFont(line.muted));
        painter->setFont(lineFont(line.muted));
        painter->setPen(QColor(line.muted ? color::tertiary : color::ink));
        painter->drawText(
            QRect(inner.left(), y, inner.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(cell(line.column).data().toString(), Qt::ElideRight, inner.width()));
        y += metrics.height() + 2;
    }
    painter->restore();
}

QSize CardListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Must follow the steps of paint(): two gaps of 3, 8 of padding above and below, the title and
    // its 3, then each line with 2. A title of 18 with lines of 17 and 16 gives 6 + 16 + 18 + 3 +
    // 19 + 18 = 80.
    int height = 2 * kCardGap + 16 + QFontMetrics(cardTitleFont()).height() + 3;
    for (const Line& line : m_parts.lines)
        height += QFontMetrics(lineFont(line.muted)).height() + 2;
    // The width follows the view but does not fall below 200. The height is the same for all rows,
    // because the text is shortened to one line per part.
    return {qMax(option.rect.width(), 200), height};
}

} // namespace brevaro::kit
