#pragma once

#include <QStringList>
#include <QWidget>

class QTableWidget;

namespace brevaro::kit {

// A read-only table with header labels and rows of text or widgets. With no
// rows it shows one full-width row with the empty-state text.
class DataTable : public QWidget {
    Q_OBJECT
public:
    explicit DataTable(const QStringList& headers = {}, QWidget* parent = nullptr);

    void setHeaders(const QStringList& headers);
    QStringList headers() const { return m_headers; }
    void setEmptyText(const QString& text);
    QString emptyText() const { return m_emptyText; }

    void clearRows();
    int addRow(const QStringList& cells); // returns the row index
    void setRows(const QList<QStringList>& rows);
    void setCellText(int row, int column, const QString& text);
    void setCellWidget(int row, int column, QWidget* widget);
    QString cellText(int row, int column) const;
    QWidget* cellWidget(int row, int column) const;

    int rowCount() const { return m_rows; } // data rows, never the empty row
    bool isShowingEmptyRow() const;

    // Figures and codes in IBM Plex Mono, right-aligned when numeric.
    void setColumnMono(int column, bool rightAligned = false);
    void setColumnStretch(int column); // this column takes the spare width
    // Grows with its rows instead of scrolling (for tables inside a page).
    void setFitToRows(bool fit);

    QTableWidget* table() const { return m_table; }

signals:
    void rowActivated(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleFit();
    void fitColumns();
    void showEmptyRow(bool show);
    void applyColumnLook(int row);
    void updateFitHeight();

    QTableWidget* m_table;
    QStringList m_headers;
    QString m_emptyText = QStringLiteral("Aucune donnée à afficher.");
    QList<int> m_monoColumns;
    QList<int> m_rightColumns;
    int m_rows = 0;
    int m_stretch = -1; // -1: the last column takes the spare width
    bool m_fit = false;
    bool m_fitPending = false;
};

} // namespace brevaro::kit
