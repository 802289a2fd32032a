/*
 * Narrows a source model to the rows that match a search text. The setters store the criteria and
 * invalidate the row filter, which makes Qt ask filterAcceptsRow again.
 */
#include "ui/kit/RecordsFilter.h"

#include <algorithm>

namespace brevaro::kit {

RecordsFilter::RecordsFilter(QObject* parent)
    : QSortFilterProxyModel(parent) {}

void RecordsFilter::setSearchColumns(const QList<int>& columns) {
    m_columns = columns;
    invalidateRowsFilter();
}

void RecordsFilter::setSearchText(const QString& text) {
    // An unchanged text spares another pass over the source rows.
    if (text == m_text)
        return;
    m_text = text;
    invalidateRowsFilter();
}

bool RecordsFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (m_text.isEmpty())
        return true;
    const QAbstractItemModel* source = sourceModel();
    const auto matches = [&](int column) {
        return source->index(sourceRow, column, sourceParent)
            .data(Qt::DisplayRole)
            .toString()
            .contains(m_text, Qt::CaseInsensitive);
    };
    if (m_columns.isEmpty()) {
        for (int column = 0; column < source->columnCount(sourceParent); ++column)
            if (matches(column))
                return true;
        return false;
    }
    // With columns 0 and 2 searched, "dup" keeps a row whose column 0 reads "Dupont", but not one
    // that has it only in column 1.
    return std::any_of(m_columns.begin(), m_columns.end(), matches);
}

} // namespace brevaro::kit
