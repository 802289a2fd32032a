/*
 * Wraps a QTableWidget as a read-only table that shows a message row when it has no data. m_rows
 * counts the data rows, while the inner table's own count also includes the message row, so index
 * checks go against m_rows. Adding a row first removes the message, and clearing puts it back.
 * Changes to content ask for a column fit, which is queued and runs once for a burst. The height
 * is recomputed along the way, because in fit mode the table is exactly as tall as its rows.
 */
#include "ui/kit/DataTable.h"

#include "ui/kit/Style.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace brevaro::kit {

namespace {
// Marks the item of the message row. The mark goes with the item, so removing the row also ends
// the empty state and no separate flag has to be kept in step.
constexpr int kEmptyRole = Qt::UserRole + 41;
constexpr int kRowHeight = 44;

// Cell widgets take the whole cell. The default delegate would shrink them by
// the style sheet's item padding, which the column width does not count, and
// cut pills and buttons; the holder brings its own padding instead.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Cell widgets are placed through this editor hook too, so it matters although editing is
    // switched off.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        editor->setGeometry(option.rect);
    }
};
} // namespace

DataTable::DataTable(const QStringList& headers, QWidget* parent)
    : QWidget(parent)
    , m_table(new QTableWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);

    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setItemDelegate(new CellDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setAlternatingRowColors(false);
    m_table->setShowGrid(false);
    m_table->setWordWrap(true);
    m_table->setFocusPolicy(Qt::StrongFocus);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setMinimumSectionSize(48);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setAccessibleName(QStringLiteral("Tableau"));
    // With no data m_rows is 0, so activating the message row at index 0 is not reported as a data
    // row.
    connect(m_table, &QTableWidget::cellActivated, this, [this](int row, int) {
        if (row < m_rows)
            emit rowActivated(row);
    });
    setHeaders(headers);
}

void DataTable::setHeaders(const QStringList& headers) {
    m_headers = headers;
    m_table->setColumnCount(headers.size());
    m_table->setHorizontalHeaderLabels(headers);
    if (!headers.isEmpty())
        m_table->setAccessibleName(headers.join(QStringLiteral(", ")));
    scheduleFit();
    if (m_rows == 0)
        showEmptyRow(true);
}

void DataTable::setEmptyText(const QString& text) {
    m_emptyText = text;
    // If the message is not on screen, the stored text is enough: showEmptyRow() reads it when it
    // next builds the item.
    if (isShowingEmptyRow()) {
        if (QTableWidgetItem* item = m_table->item(0, 0))
            item->setText(text);
    }
}

// A table with a single data row also has a count of 1, so the mark on the item decides.
bool DataTable::isShowingEmptyRow() const {
    const QTableWidgetItem* item = m_table->rowCount() == 1 ? m_table->item(0, 0) : nullptr;
    return item && item->data(kEmptyRole).toBool();
}

void DataTable::showEmptyRow(bool show) {
    // Nothing to do when the message is already shown, or when it is absent and the table holds
    // just the data rows. The height is still refreshed, since callers may have changed it.
    if (show == isShowingEmptyRow() && (show || m_table->rowCount() == m_rows)) {
        updateFitHeight();
        return;
    }
    if (show) {
        m_table->clearSpans();
        m_table->setRowCount(1);
        auto* item = new QTableWidgetItem(m_emptyText);
        item->setData(kEmptyRole, true);
        // Enabled but not selectable, unlike the data cells, so the message cannot be picked as a
        // row.
        item->setFlags(Qt::ItemIsEnabled);
        item->setTextAlignment(Qt::AlignCenter);
        item->setForeground(QColor(color::tertiary));
        m_table->setItem(0, 0, item);
        if (m_table->columnCount() > 1)
            m_table->setSpan(0, 0, 1, m_table->columnCount());
        m_table->setRowHeight(0, 72);
    } else if (isShowingEmptyRow()) {
        // The span has to go with the row, otherwise the first data row would be merged across the
        // columns. Setting the count to 0 deletes the marked item.
        m_table->clearSpans();
        m_table->setRowCount(0);
    }
    updateFitHeight();
}

void DataTable::clearRows() {
    m_rows = 0;
    m_table->setRowCount(0);
    showEmptyRow(true);
}

int DataTable::addRow(const QStringList& cells) {
    // Must come before m_rows grows: the message sits in row 0, where the first data row goes.
    showEmptyRow(false);
    const int row = m_rows++;
    m_table->setRowCount(m_rows);
    for (int c = 0; c < m_table->columnCount(); ++c) {
        // Each column gets an item, so setCellText() finds one later. Two texts in a table of four
        // columns leave empty items in columns 2 and 3, and texts beyond the last column are
        // dropped.
        auto* item = new QTableWidgetItem(c < cells.size() ? cells[c] : QString());
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_table->setItem(row, c, item);
    }
    // Font and alignment are set on the items, not on the column, so each new row has to receive
    // them again.
    applyColumnLook(row);
    updateFitHeight();
    scheduleFit();
    return row;
}

void DataTable::setRows(const QList<QStringList>& rows) {
    // Painting is held back while the rows go in, so the cleared table and the partial fills do
    // not show.
    m_table->setUpdatesEnabled(false);
    clearRows();
    for (const QStringList& cells : rows)
        addRow(cells);
    m_table->setUpdatesEnabled(true);
}

void DataTable::setCellText(int row, int column, const QString& text) {
    if (row < 0 || row >= m_rows)
        return;
    if (QTableWidgetItem* item = m_table->item(row, column))
        item->setText(text);
}

void DataTable::setCellWidget(int row, int column, QWidget* widget) {
    // A refused position returns before the holder is made, so the widget keeps its parent and
    // stays with the caller.
    if (row < 0 || row >= m_rows || column < 0 || column >= m_table->columnCount())
        return;
    // Wrapped so the widget keeps its own size and sits left, vertically centred.
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(10, 4, 10, 4);
    // The widget must stay the first entry of this layout, because cellWidget() takes entry 0 to
    // hand back the caller's widget and not the holder.
    layout->addWidget(widget, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    holder->setProperty("kitCell", true);
    // Polished now so that the column sizes itself from the styled widget,
    // not from its unstyled size.
    holder->ensurePolished();
    m_table->setCellWidget(row, column, holder);
    scheduleFit();
}

QString DataTable::cellText(int row, int column) const {
    const QTableWidgetItem* item = row < m_rows ? m_table->item(row, column) : nullptr;
    return item ? item->text() : QString();
}

QWidget* DataTable::cellWidget(int row, int column) const {
    QWidget* holder = row < m_rows ? m_table->cellWidget(row, column) : nullptr;
    if (!holder || !holder->layout() || holder->layout()->count() == 0)
        return nullptr;
    return holder->layout()->itemAt(0)->widget();
}

// Calls add up: a column once right-aligned stays so after a later call without the flag. Rows
// already present are restyled here, and later ones in addRow().
void DataTable::setColumnMono(int column, bool rightAligned) {
    if (!m_monoColumns.contains(column))
        m_monoColumns.append(column);
    if (rightAligned && !m_rightColumns.contains(column))
        m_rightColumns.append(column);
    for (int r = 0; r < m_rows; ++r)
        applyColumnLook(r);
}

void DataTable::setColumnStretch(int column) {
    m_stretch = column;
    QHeaderView* header = m_table->horizontalHeader();
    // Stretching the last section as well would compete with the chosen column for the spare
    // width.
    header->setStretchLastSection(false);
    for (int c = 0; c < m_table->columnCount(); ++c)
        header->setSectionResizeMode(c, c == column ? QHeaderView::Stretch : QHeaderView::Interactive);
    scheduleFit();
}

void DataTable::scheduleFit() {
    // Rows usually arrive in a burst; size the columns once after it.
    if (m_fitPending)
        return;
    m_fitPending = true;
    // The queued call runs once control is back in the event loop, after the caller has finished
    // adding rows.
    QMetaObject::invokeMethod(this, &DataTable::fitColumns, Qt::QueuedConnection);
}

void DataTable::fitColumns() {
    // Cleared first, so that a change made from here on can queue another fit.
    m_fitPending = false;
    QHeaderView* header = m_table->horizontalHeader();
    const int last = m_table->columnCount() - 1;
    for (int c = 0; c <= last; ++c) {
        // The header itself sizes the stretched column: the chosen one, or the last when m_stretch
        // is negative.
        if (c == m_stretch || (m_stretch < 0 && c == last))
            continue;
        // The empty-state row spans every column and must not widen the first.
        if (m_rows == 0)
            header->resizeSection(c, header->sectionSizeHint(c));
        else
            m_table->resizeColumnToContents(c);
    }
    // Done after the widths, since they decide whether a horizontal scroll bar takes up height.
    updateFitHeight();
}

void DataTable::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Called directly, so the columns are sized at show time without waiting for the event loop.
    fitColumns();
}

void DataTable::setFitToRows(bool fit) {
    m_fit = fit;
    m_table->setVerticalScrollBarPolicy(fit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    updateFitHeight();
}

void DataTable::applyColumnLook(int row) {
    for (int c : std::as_const(m_monoColumns)) {
        if (QTableWidgetItem* item = m_table->item(row, c)) {
            item->setFont(monoFont(13));
            if (m_rightColumns.contains(c))
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
    }
}

void DataTable::updateFitHeight() {
    if (!m_fit) {
        // setFixedHeight() sets both limits, so both must be released when fit mode is off.
        m_table->setMinimumHeight(0);
        m_table->setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    // With a header of 30 and a frame of 1, the base is 34, and three rows of 44 bring it to 166.
    // The message row counts with its own height of 72.
    int height = m_table->horizontalHeader()->sizeHint().height() + 2 * m_table->frameWidth() + 2;
    for (int r = 0; r < m_table->rowCount(); ++r)
        height += m_table->rowHeight(r);
    // A visible horizontal bar takes its room from the rows, so its height is added to keep the
    // last row uncovered.
    if (m_table->horizontalScrollBar()->isVisible())
        height += m_table->horizontalScrollBar()->height();
    m_table->setFixedHeight(height);
}

} // namespace brevaro::kit
