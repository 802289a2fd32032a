#pragma once

#include <QStyledItemDelegate>

namespace brevaro::kit {

// A list of people, one per line: the name in body type with a line of
// secondary text under it (the class); the selected line on the soft green
// surface with a green bar at its left.
class NameListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    NameListDelegate(int nameColumn, int detailColumn, QObject* parent = nullptr);

    int nameColumn() const { return m_name; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The height of every line.
    static int lineHeight();
    // Where the selection bar of a line is drawn.
    static QRect barRect(const QRect& line);

private:
    int m_name;
    int m_detail;
};

} // namespace brevaro::kit
