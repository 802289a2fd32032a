#pragma once

#include <QAccessible>
#include <QHash>
#include <QTableView>

class QLabel;
class QStyledItemDelegate;

namespace brevaro::kit {

class CardListDelegate;
class NameListDelegate;
class RowActionDelegate;

// The table every list of records is shown in: header labels, rows of 44
// pixels, and one full-width row with the empty-state text while the model
// has no rows.
//
// Cells drawn by a RowActionDelegate hold actions of their row. With the
// keyboard, Tab enters and leaves the table, Up and Down change the row,
// Left and Right move between the row's actions, Space or Enter triggers the
// focused one, and an action's letter key triggers it on the current row.
// Assistive technologies see each row with its cells and actions as children
// (an action is named "Absent — Bamba Chloé"), which cell widgets never are.
class RecordsView : public QTableView {
    Q_OBJECT
public:
    explicit RecordsView(QWidget* parent = nullptr);
    ~RecordsView() override;

    void setModel(QAbstractItemModel* model) override;

    QStringList headers() const;
    int rowCount() const; // data rows, never the empty row
    QString cellText(int row, int column) const;

    void setEmptyText(const QString& text);
    QString emptyText() const;
    bool isShowingEmptyRow() const;

    void setColumnStretch(int column); // this column takes the spare width
    // Grows with its rows instead of scrolling (for tables inside a page).
    void setFitToRows(bool fit);
    bool fitsToRows() const { return m_fit; }
    // Shows each record as a card in place of columns (receipt lists).
    void setCards(CardListDelegate* delegate);
    // Shows each record as one line of a list of people.
    void setCards(NameListDelegate* delegate);

    // The delegate of a column when it holds row actions, or null.
    RowActionDelegate* actionDelegate(int column) const;
    // The action of the cell that has the keyboard focus, or -1.
    int focusedAction(const QModelIndex& index) const;
    int hoveredAction(const QModelIndex& index) const;
    // Moves the keyboard focus to an action of a cell (and its row).
    void focusAction(const QModelIndex& index, int action);
    // What a click, a key or an assistive technology does to an action.
    void triggerAction(const QModelIndex& index, int action);

    // The accessible row and its children (cells, actions), kept until the
    // rows change.
    QAccessibleInterface* accessibleRow(int row) const;
    QAccessibleInterface* accessibleRowItem(int row, int item) const;
    int accessibleRowItemCount(int row) const;
    // Which cell and action an item of a row stands for (action -1: a cell).
    std::pair<int, int> rowItem(int row, int item) const;
    QLabel* emptyLabel() const { return m_empty; }

signals:
    void rowActivated(int row);
    void actionTriggered(const QModelIndex& index, int action);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int first, int last) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    struct ActionPlace {
        int column = -1;
        int action = -1;
        bool operator==(const ActionPlace&) const = default;
    };
    // One column drawn by its delegate, the others hidden.
    void showOneColumn(QStyledItemDelegate* delegate, int column);
    QList<ActionPlace> actionPlaces(int row) const;
    ActionPlace actionAt(const QPoint& position, QModelIndex* index) const;
    void moveFocusedAction(int step);
    bool triggerKey(const QString& text);
    void announceFocus();
    void rowsChanged();
    // What any change of rows does but sizing the columns.
    void forgetRows();
    void widenColumnsFor(int first, int last);
    void rowsTakenOut();
    int measuredRows() const;
    // The widest cell of a column over those rows; 0 for none.
    int contentWidth(int column, int first, int last) const;
    void dropAccessibleItems();
    void scheduleFit();
    void fitColumns();
    void updateEmptyRow();
    void updateFitHeight();

    QLabel* m_empty;
    ActionPlace m_focus;
    QPersistentModelIndex m_hoverIndex;
    int m_hoverAction = -1;
    int m_stretch = -1; // -1: the last column takes the spare width
    bool m_fit = false;
    bool m_fitPending = false;
    bool m_cards = false;
    int m_cardColumn = 0;
    mutable QHash<quint64, QAccessible::Id> m_accessibleIds;
};

} // namespace brevaro::kit
