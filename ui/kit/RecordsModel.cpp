/*
 * Answers Qt's questions about a flat table of records by turning each role into a call to one of
 * the virtual cell or row methods, which the typed model implements. The column heads kept here
 * supply the header, font and alignment. Changes inside existing rows are announced through
 * rowChanged and allRowsChanged; a change in the number of rows needs the insert, remove or reset
 * calls instead.
 */
#include "ui/kit/RecordsModel.h"

#include <QAbstractProxyModel>
#include <QBrush>
#include <QColor>

namespace brevaro::kit {

RecordsModelBase::RecordsModelBase(QList<ColumnHead> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_columns(std::move(columns)) {}

int RecordsModelBase::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells have no children in a table, so the count below one is
    // 0.
    return parent.isValid() ? 0 : recordCount();
}

int RecordsModelBase::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordsModelBase::data(const QModelIndex& index, int role) const {
    // Past this check the row and column are in range, which the at() calls below and in the typed
    // model rely on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return cellText(row, column);
    case Qt::FontRole:
        if (m_columns.at(column).look != ColumnLook::Text)
            return monoFont(13);
        return {};
    case Qt::TextAlignmentRole:
        return int(m_columns.at(column).look == ColumnLook::Figure ? Qt::AlignRight | Qt::AlignVCenter
                                                                   : Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (const std::optional<Tone> ink = cellInk(row, column))
            return QBrush(QColor::fromRgba(toneColor(*ink)));
        return {};
    case Qt::BackgroundRole:
        if (const std::optional<Tone> surface = rowSurface(row))
            return QBrush(QColor::fromRgba(tonePillSurface(*surface)));
        return {};
    case ToneRole:
        if (const std::optional<Tone> tone = cellTone(row, column))
            return int(*tone);
        return {};
    case ValueRole:
        return cellValue(row, column);
    case RowTitleRole: {
        const QString title = rowTitle(row);
        // A record with no title of its own is named by the text of its first column, whichever
        // cell was asked.
        return title.isEmpty() && !m_columns.isEmpty() ? cellText(row, 0) : title;
    }
    default:
        return {};
    }
}

QVariant RecordsModelBase::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and sections out of range go to Qt's default, which numbers them from 1 for
    // display.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_columns.at(section).header;
    if (role == Qt::TextAlignmentRole)
        return int(m_columns.at(section).look == ColumnLook::Figure ? Qt::AlignRight | Qt::AlignVCenter
                                                                    : Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags RecordsModelBase::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void RecordsModelBase::rowChanged(int row) {
    // A row out of range, or a table without columns, would put invalid indexes in the signal.
    if (row < 0 || row >= recordCount() || m_columns.isEmpty())
        return;
    emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

void RecordsModelBase::allRowsChanged() {
    if (recordCount() == 0 || m_columns.isEmpty())
        return;
    emit dataChanged(index(0, 0), index(recordCount() - 1, int(m_columns.size()) - 1));
}

int RecordsModelBase::sourceRow(const QModelIndex& index) {
    QModelIndex source = index;
    // Steps down one proxy at a time, so row 0 of a filtered view may come out as row 5 of the
    // records. An index that maps to nothing becomes invalid and has a null model, which ends the
    // loop and gives -1.
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(source.model()))
        source = proxy->mapToSource(source);
    return source.isValid() ? source.row() : -1;
}

} // namespace brevaro::kit
