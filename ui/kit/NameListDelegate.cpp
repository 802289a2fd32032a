/*
 * Paints one row of an item view as two stacked texts, read from two columns of the model, over a
 * background that shows selection and focus. Painting and the size hint share the fonts and the
 * vertical spacing, so a change to the insets in one has to be carried into the other.
 */
#include "ui/kit/NameListDelegate.h"

#include "ui/kit/Style.h"

#include <QFontMetrics>
#include <QPainter>

namespace brevaro::kit {

namespace {

constexpr int kPadding = 12;
constexpr int kBarWidth = 4;

QFont nameFont() {
    return bodyFont(14, QFont::DemiBold);
}

QFont detailFont() {
    return bodyFont(12);
}

} // namespace

NameListDelegate::NameListDelegate(int nameColumn, int detailColumn, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_name(nameColumn)
    , m_detail(detailColumn) {}

QRect NameListDelegate::barRect(const QRect& line) {
    return {line.left(), line.top() + 2, kBarWidth, line.height() - 4};
}

void NameListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = (option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus();
    painter->save();
    painter->fillRect(option.rect, QColor(selected ? color::greenSoft : color::card));
    if (selected)
        painter->fillRect(barRect(option.rect), QColor(color::green));
    if (focused) {
        painter->setPen(QPen(QColor(color::gold), 1.0));
        // A 1 px pen draws one pixel past the rectangle's width and height, so shrinking by one
        // keeps the frame inside the line.
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->setPen(QColor(color::line));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());

    // The bar's width is reserved on unselected lines too, so the text does not shift sideways on
    // selection.
    const QRect inner = option.rect.adjusted(kPadding + kBarWidth, 6, -kPadding, -6);
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics detailMetrics(detailFont());
    painter->setFont(nameFont());
    painter->setPen(QColor(color::ink));
    painter->drawText(QRect(inner.left(), inner.top(), inner.width(), nameMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.siblingAtColumn(m_name).data().toString(), Qt::ElideRight,
                                             inner.width()));
    painter->setFont(detailFont());
    painter->setPen(QColor(color::secondary));
    painter->drawText(QRect(inner.left(), inner.top() + nameMetrics.height() + 2, inner.width(),
                            detailMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      detailMetrics.elidedText(index.siblingAtColumn(m_detail).data().toString(), Qt::ElideRight,
                                               inner.width()));
    painter->restore();
}

int NameListDelegate::lineHeight() {
    // 12 is the 6 px inset above and below in paint(), 2 the gap between the texts: fonts 19 and
    // 16 px high give 49.
    return 12 + QFontMetrics(nameFont()).height() + 2 + QFontMetrics(detailFont()).height();
}

QSize NameListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {qMax(option.rect.width(), 160), lineHeight()};
}

} // namespace brevaro::kit
