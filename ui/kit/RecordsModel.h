#pragma once

#include "ui/kit/Style.h"

#include <QAbstractTableModel>
#include <QList>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace brevaro::kit {

// How a column's text is set: body text, or IBM Plex Mono for codes and
// figures (figures right-aligned).
enum class ColumnLook { Text, Mono, Figure };

// The table behind every list of records. Rows are typed in RecordsModel<Row>;
// this base answers Qt from what a column says of a row.
class RecordsModelBase : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        // The Tone (as int) of a cell drawn as a pill; absent for plain text.
        ToneRole = Qt::UserRole + 100,
        // The current value of a cell that offers a choice (a status code).
        ValueRole,
        // Who or what the row is about, for any cell of it: "Bamba Chloé".
        RowTitleRole,
    };

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Tells the views that something a row shows has changed.
    void rowChanged(int row);
    void allRowsChanged();

    // The row of the records model under any chain of proxies.
    static int sourceRow(const QModelIndex& index);

protected:
    struct ColumnHead {
        QString header;
        ColumnLook look = ColumnLook::Text;
    };
    explicit RecordsModelBase(QList<ColumnHead> columns, QObject* parent);

    virtual int recordCount() const = 0;
    virtual QString cellText(int row, int column) const = 0;
    virtual std::optional<Tone> cellTone(int row, int column) const = 0;
    virtual QString cellValue(int row, int column) const = 0;
    // The tone a cell's text is written in (a late date in red); none: ink.
    virtual std::optional<Tone> cellInk(int row, int column) const = 0;
    // The tone of a row's surface (an overdue row); none: the table's own.
    virtual std::optional<Tone> rowSurface(int row) const = 0;
    // Empty: the first column's text names the row.
    virtual QString rowTitle(int row) const = 0;

private:
    QList<ColumnHead> m_columns;
};

// Records of one type with a description per column:
//
//   RecordsModel<Student> model({
//       {"Élève", [](const Student& s) { return s.displayName(); }},
//       {"Statut", status, statusTone},
//   });
template <typename Row> class RecordsModel final : public RecordsModelBase {
public:
    struct Column {
        QString header;
        std::function<QString(const Row&)> text;
        // A tone draws the text as a pill; none leaves it plain.
        std::function<std::optional<Tone>(const Row&)> tone = {};
        ColumnLook look = ColumnLook::Text;
        // The chosen value of a choice column (a status code).
        std::function<QString(const Row&)> value = {};
        // A tone writes the text in that tone's colour; none leaves it in ink.
        std::function<std::optional<Tone>(const Row&)> ink = {};
    };

    explicit RecordsModel(QList<Column> columns, QObject* parent = nullptr)
        : RecordsModelBase(heads(columns), parent)
        , m_specs(std::move(columns)) {}

    void setRows(QList<Row> rows) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    // Puts records in at a row, the others moving down; the views keep what
    // they have drawn and measured of the others.
    void insertRecords(int at, QList<Row> rows) {
        if (rows.isEmpty())
            return;
        beginInsertRows({}, at, at + int(rows.size()) - 1);
        // Added at the end, then turned into place: the records below move
        // once, not once for each record put in above them.
        const qsizetype end = m_rows.size();
        m_rows.append(std::move(rows));
        std::rotate(m_rows.begin() + at, m_rows.begin() + end, m_rows.end());
        endInsertRows();
    }
    // Takes records out from a row, the others moving up; the views keep the
    // widths they measured.
    void removeRecords(int at, int count) {
        if (count <= 0)
            return;
        beginRemoveRows({}, at, at + count - 1);
        m_rows.remove(at, count);
        endRemoveRows();
    }
    // Replaces one record in place; the views keep their current row.
    void setRow(int index, Row row) {
        m_rows[index] = std::move(row);
        rowChanged(index);
    }
    const QList<Row>& rows() const { return m_rows; }
    const Row& row(int index) const { return m_rows.at(index); }
    // Who or what a row is about, when no single column says it.
    void setRowTitle(std::function<QString(const Row&)> title) { m_title = std::move(title); }
    // Rows that stand out get a surface of their tone's soft colour.
    void setRowSurface(std::function<std::optional<Tone>(const Row&)> surface) { m_surface = std::move(surface); }

protected:
    int recordCount() const override { return int(m_rows.size()); }
    QString cellText(int row, int column) const override {
        const auto& text = m_specs.at(column).text;
        return text ? text(m_rows.at(row)) : QString();
    }
    std::optional<Tone> cellTone(int row, int column) const override {
        const auto& tone = m_specs.at(column).tone;
        return tone ? tone(m_rows.at(row)) : std::nullopt;
    }
    QString cellValue(int row, int column) const override {
        const auto& value = m_specs.at(column).value;
        return value ? value(m_rows.at(row)) : QString();
    }
    std::optional<Tone> cellInk(int row, int column) const override {
        const auto& ink = m_specs.at(column).ink;
        return ink ? ink(m_rows.at(row)) : std::nullopt;
    }
    std::optional<Tone> rowSurface(int row) const override {
        return m_surface ? m_surface(m_rows.at(row)) : std::nullopt;
    }
    QString rowTitle(int row) const override { return m_title ? m_title(m_rows.at(row)) : QString(); }

private:
    static QList<ColumnHead> heads(const QList<Column>& columns) {
        QList<ColumnHead> list;
        for (const Column& c : columns)
            list.append({c.header, c.look});
        return list;
    }

    QList<Column> m_specs;
    QList<Row> m_rows;
    std::function<QString(const Row&)> m_title;
    std::function<std::optional<Tone>(const Row&)> m_surface;
};

} // namespace brevaro::kit
