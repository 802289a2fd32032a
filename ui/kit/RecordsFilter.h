#pragma once

#include <QList>
#include <QSortFilterProxyModel>

namespace brevaro::kit {

// Keeps the rows whose text in one of the searched columns contains the
// search text, whatever its case; an empty search keeps every row.
class RecordsFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit RecordsFilter(QObject* parent = nullptr);

    // The columns a search looks in; all of them unless set.
    void setSearchColumns(const QList<int>& columns);
    void setSearchText(const QString& text);
    QString searchText() const { return m_text; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QList<int> m_columns;
    QString m_text;
};

} // namespace brevaro::kit
