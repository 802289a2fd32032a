/*
 * Shows a model's rows as a table, or as a single column of cards, whose cells can hold several
 * actions reached by mouse, keyboard or screen reader. All three routes end in triggerAction,
 * which checks the action before it emits actionTriggered. The focused action is a column and
 * action pair kept beside Qt's current index, so that it can follow the user from row to row. When
 * rows are added, removed or reordered, forgetRows drops the accessible objects, which are cached
 * by row number, and the columns are then measured again where needed. While there are no rows, a
 * label covers the top of the viewport.
 */
#include "ui/kit/RecordsView.h"

#include "ui/kit/Delegates.h"
#include "ui/kit/NameListDelegate.h"
#include "ui/kit/RecordsModel.h"
#include "ui/kit/Style.h"

#include <QAccessibleWidget>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <algorithm>

namespace brevaro::kit {

namespace {

constexpr int kRowHeight = 44;
// Caps the rows read per column in one sizing pass, for a full fit as well as for a batch of
// inserted rows.
constexpr int kMeasuredRows = 200;
// Both the label's geometry and the height computed in updateFitHeight use this value; they must
// agree or a fitted view would cut the label.
constexpr int kEmptyRowHeight = 72;

// Packs the row into the high 32 bits and the item plus one into the low 32. Item -1 stands for
// the row itself: row 2 gives 0x200000000, its item 0 gives 0x200000001, so a row never shares a
// key with its items.
quint64 accessibleKey(int row, int item) {
    return (quint64(quint32(row)) << 32) | quint32(item + 1);
}

// Accessible rectangles are in screen coordinates, while visualRect answers in those of the
// viewport.
QRect globalRect(const RecordsView* view, const QRect& local) {
    return QRect(view->viewport()->mapToGlobal(local.topLeft()), local.size());
}

// ---- accessible children of a records view ----------------------------------
// Rows, their cells and their actions have no widget of their own: these
// interfaces stand for them, looked up through the view each time so that
// they always tell what is drawn.

class RowPart : public QAccessibleInterface {
public:
    // The view creates these parts from const methods, yet an action part must later give it focus
    // and trigger on it, hence the cast.
    RowPart(const RecordsView* view, int row)
        : m_view(const_cast<RecordsView*>(view))
        , m_row(row) {}

    // The guarded pointer turns null once the view is destroyed, and rows may have gone since this
    // part was made. A part can thus outlive what it stands for, and the methods that use the view
    // test this first.
    bool isValid() const override { return m_view && m_row < m_view->rowCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    // Dereferences the view without a test: call it only after isValid() has returned true.
    QModelIndex index(int column) const { return m_view->model()->index(m_row, column); }
    QString rowTitle() const { return index(0).data(RecordsModelBase::RowTitleRole).toString(); }

    QPointer<RecordsView> m_view;
    int m_row;
};

// One row as seen by a screen reader. Its children follow the numbering of RecordsView::rowItem:
// one per action in an action column, one per cell in the other visible columns.
class RowAccessible final : public RowPart {
public:
    using RowPart::RowPart;

    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int item) const override {
        return isValid() ? m_view->accessibleRowItem(m_row, item) : nullptr;
    }
    int childCount() const override { return isValid() ? m_view->accessibleRowItemCount(m_row) : 0; }
    // Comparing pointers is enough because the view caches its parts: the same row and item give
    // the same object until the cache is dropped.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i)
            if (m_view->accessibleRowItem(m_row, i) == child)
                return i;
        return -1;
    }
    // The point and the rectangles compared are both in screen coordinates. The item needs no null
    // test, since the index stays below childCount().
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* item = m_view->accessibleRowItem(m_row, i);
            if (item->rect().contains(x, y))
                return item;
        }
        return nullptr;
    }
    QString text(QAccessible::Text t) const override {
        return isValid() && t == QAccessible::Name ? rowTitle() : QString();
    }
    QRect rect() const override {
        if (!isValid())
            return {};
        // A row has no rectangle of its own, so it is the union of its visible cells.
        QRect area;
        for (int c = 0; c < m_view->model()->columnCount(); ++c)
            if (!m_view->isColumnHidden(c))
                area |= m_view->visualRect(index(c));
        return globalRect(m_view, area);
    }
    QAccessible::Role role() const override { return QAccessible::Row; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.selectable = true;
        // The selection model is null as long as the view has no model.
        s.selected = m_view->selectionModel() && m_view->selectionModel()->isRowSelected(m_row);
        s.offscreen = !m_view->viewport()->rect().intersects(m_view->visualRect(index(0)));
        return s;
    }
};

// A cell of a column without an action delegate. It is a leaf: the child methods keep the empty
// answers of the base class.
class CellAccessible final : public RowPart {
public:
    CellAccessible(const RecordsView* view, int row, int column)
        : RowPart(view, row)
        , m_column(column) {}

    QAccessibleInterface* parent() const override {
        return isValid() ? m_view->accessibleRow(m_row) : nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        // The cell's own text is its name and the column header its description, so that a value
        // can be heard with what it means.
        if (t == QAccessible::Name)
            return index(m_column).data(Qt::AccessibleTextRole).toString();
        if (t == QAccessible::Description)
            return m_view->model()->headerData(m_column, Qt::Horizontal).toString();
        return {};
    }
    QRect rect() const override {
        return isValid() ? globalRect(m_view, m_view->visualRect(index(m_column))) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.readOnly = true;
        return s;
    }

private:
    int m_column;
};

// One action of one cell, offered as a button, or as a radio button when the delegate's actions
// are choices.
class ActionAccessible final : public RowPart, public QAccessibleActionInterface {
public:
    ActionAccessible(const RecordsView* view, int row, int column, int action)
        : RowPart(view, row)
        , m_column(column)
        , m_action(action) {}

    // A row can survive while its actions change, since their number is asked per cell. A true
    // result also proves that the column has an action delegate, which lets the other methods use
    // it without a null test.
    bool isValid() const override {
        if (!RowPart::isValid())
            return false;
        const RowActionDelegate* actions = m_view->actionDelegate(m_column);
        return actions && m_action < actions->actionCount(index(m_column));
    }
    QAccessibleInterface* parent() const override {
        return isValid() ? m_view->accessibleRow(m_row) : nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        const RowActionDelegate* actions = m_view->actionDelegate(m_column);
        switch (t) {
        case QAccessible::Name:
            return actions->actionName(index(m_column), m_action);
        case QAccessible::Accelerator:
            return actions->actionKey(m_action);
        default:
            return {};
        }
    }
    QRect rect() const override {
        if (!isValid())
            return {};
        const QModelIndex cell = index(m_column);
        return globalRect(
            m_view, m_view->actionDelegate(m_column)->actionRect(m_view->visualRect(cell), cell, m_action));
    }
    QAccessible::Role role() const override {
        return isValid() && m_view->actionDelegate(m_column)->isChoice() ? QAccessible::RadioButton
                                                                         : QAccessible::Button;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid())
            return s;
        const QModelIndex cell = index(m_column);
        const RowActionDelegate* actions = m_view->actionDelegate(m_column);
        s.focusable = true;
        // focusedAction answers -1 for a cell without the focused action, which no action number
        // equals, so at most one action in the view reports focus.
        s.focused = m_view->hasFocus() && m_view->focusedAction(cell) == m_action;
        s.disabled = !actions->isActionEnabled(cell, m_action);
        if (actions->isChoice()) {
            s.checkable = true;
            s.checked = actions->isActionChecked(cell, m_action);
        }
        s.offscreen = !m_view->viewport()->rect().intersects(m_view->visualRect(cell));
        return s;
    }
    // The cast must be made before the pointer becomes void*: with two base classes the action
    // part lies at another address than the object's start.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    // A press takes the same path as a click or a key, so triggerAction refuses a disabled action
    // here too.
    void doAction(const QString& name) override {
        if (!isValid())
            return;
        const QModelIndex cell = index(m_column);
        if (name == pressAction()) {
            m_view->triggerAction(cell, m_action);
        } else if (name == setFocusAction()) {
            // The view takes focus first, because announceFocus stays silent while it has none.
            m_view->setFocus(Qt::OtherFocusReason);
            m_view->focusAction(cell, m_action);
        }
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        const QString key = isValid() && name == pressAction()
                                ? m_view->actionDelegate(m_column)->actionKey(m_action)
                                : QString();
        return key.isEmpty() ? QStringList() : QStringList{key};
    }

private:
    int m_column;
    int m_action;
};

// The view itself: a table whose children are its rows, or the empty-state
// text while there are none.
class RecordsViewAccessible final : public QAccessibleWidget {
public:
    explicit RecordsViewAccessible(RecordsView* view)
        : QAccessibleWidget(view, QAccessible::Table) {}

    // The widget given to the constructor is a RecordsView, which makes the static cast valid.
    RecordsView* view() const { return static_cast<RecordsView*>(widget()); }

    // The empty label counts as one child, so a reader finds the message where rows would be.
    int childCount() const override { return view()->isShowingEmptyRow() ? 1 : view()->rowCount(); }
    QAccessibleInterface* child(int index) const override {
        if (view()->isShowingEmptyRow())
            return index == 0 ? QAccessible::queryAccessibleInterface(view()->emptyLabel()) : nullptr;
        return index >= 0 && index < view()->rowCount() ? view()->accessibleRow(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    // Goes from the row down to the item under the point. A point inside a row but between two
    // actions gives the row.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(local);
        if (!index.isValid())
            return nullptr;
        QAccessibleInterface* row = view()->accessibleRow(index.row());
        QAccessibleInterface* item = row->childAt(x, y);
        return item ? item : row;
    }
    // Names the part that has keyboard focus: the item matching the focused action, or the whole
    // row if there is none.
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = view()->currentIndex();
        if (!view()->hasFocus() || !current.isValid())
            return nullptr;
        const int action = view()->focusedAction(current);
        // With action at -1 the loop never starts. Otherwise each item is turned back into its
        // column and action, since the child number also counts plain cells.
        for (int i = 0; action >= 0 && i < view()->accessibleRowItemCount(current.row()); ++i) {
            if (view()->rowItem(current.row(), i) == std::pair{current.column(), action})
                return view()->accessibleRowItem(current.row(), i);
        }
        return view()->accessibleRow(current.row());
    }
    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        // A view given no accessible name is named after its columns.
        if (t == QAccessible::Name && text.isEmpty())
            text = view()->headers().join(QStringLiteral(", "));
        return text;
    }
};

// Qt tries the class name and then those of its base classes, so a subclass of the view is served
// here as well. A null result lets Qt go on to its other factories.
QAccessibleInterface* recordsViewFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(RecordsView::staticMetaObject.className()))
        if (auto* view = qobject_cast<RecordsView*>(object))
            return new RecordsViewAccessible(view);
    return nullptr;
}

} // namespace

// ---- view -------------------------------------------------------------------

RecordsView::RecordsView(QWidget* parent)
    : QTableView(parent)
    , m_empty(plainLabel({}, this)) {
    // The factory is global to the application; the static local installs it once, when the first
    // view is built.
    static const bool factoryInstalled = (QAccessible::installFactory(&recordsViewFactory), true);
    Q_UNUSED(factoryInstalled);

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(false);
    setShowGrid(false);
    setWordWrap(true);
    setFocusPolicy(Qt::StrongFocus);
    // Tab leaves the table; the arrows move inside it.
    setTabKeyNavigation(false);
    // Without tracking, mouse moves arrive only while a button is held, and actions could not
    // react to hovering.
    setMouseTracking(true);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    // Fixed heights spare a measure of each row; showOneColumn replaces this mode for cards.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setMinimumSectionSize(48);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Serves the columns that have no delegate of their own, which is the case contentWidth
    // shortens by measuring equal cells once.
    setItemDelegate(new PillDelegate(this));

    m_empty->setText(QStringLiteral("Aucune donnée à afficher."));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setProperty("kitRole", QStringLiteral("tertiary"));
    connect(this, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { emit rowActivated(index.row()); });
    updateEmptyRow();
}

// The parts are registered by id and belong to no QObject, so Qt would not delete them along with
// the view.
RecordsView::~RecordsView() {
    dropAccessibleItems();
}

void RecordsView::setModel(QAbstractItemModel* model) {
    // Setting the same model again would connect the slots below a second time.
    if (model == this->model())
        return;
    // Cuts everything between the old model and this view, including the lambda below, which has
    // no name to disconnect it by.
    if (QAbstractItemModel* old = this->model())
        disconnect(old, nullptr, this, nullptr);
    dropAccessibleItems();
    QTableView::setModel(model);
    if (model) {
        // Slots run in the order they were connected, so these come after the base class's own for
        // the same signals. Insertions need no line here: the base class already calls the
        // rowsInserted override.
        connect(model, &QAbstractItemModel::modelReset, this, &RecordsView::rowsChanged);
        connect(model, &QAbstractItemModel::layoutChanged, this, &RecordsView::rowsChanged);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &RecordsView::rowsTakenOut);
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& from, const QModelIndex& to) {
                    // The checked action of a changed row is news to a screen
                    // reader; only actions it has already asked about can have
                    // been heard of.
                    for (int row = from.row(); row <= to.row(); ++row) {
                        for (int item = 0; item < accessibleRowItemCount(row); ++item) {
                            // Tested before accessibleRowItem is called, because that would create
                            // and register the missing part.
                            if (!m_accessibleIds.contains(accessibleKey(row, item)))
                                continue;
                            QAccessible::State changed;
                            // In this event the flags tell which states changed, not their new
                            // values; the reader then asks the part for its state.
                            changed.checked = true;
                            QAccessibleStateChangeEvent event(accessibleRowItem(row, item), changed);
                            QAccessible::updateAccessibility(&event);
                        }
                    }
                });
    }
    // Runs for a null model too, so that the empty label appears.
    rowsChanged();
}

QStringList RecordsView::headers() const {
    QStringList list;
    if (!model())
        return list;
    for (int c = 0; c < model()->columnCount(); ++c)
        list.append(model()->headerData(c, Qt::Horizontal).toString());
    return list;
}

int RecordsView::rowCount() const {
    return model() ? model()->rowCount() : 0;
}

QString RecordsView::cellText(int row, int column) const {
    return model() ? model()->index(row, column).data().toString() : QString();
}

void RecordsView::setEmptyText(const QString& text) {
    m_empty->setText(text);
}

QString RecordsView::emptyText() const {
    return m_empty->text();
}

bool RecordsView::isShowingEmptyRow() const {
    // isVisible() would be false whenever the view itself is not shown; isHidden() tells just what
    // updateEmptyRow decided.
    return !m_empty->isHidden();
}

void RecordsView::setColumnStretch(int column) {
    m_stretch = column;
    QHeaderView* header = horizontalHeader();
    // Otherwise the last column would stretch as well and share the free space with the chosen
    // one.
    header->setStretchLastSection(false);
    // This reaches the columns present now. fitColumns sets the stretch mode again, so the call
    // may come before the model has its columns.
    for (int c = 0; c < header->count(); ++c)
        header->setSectionResizeMode(c, c == column ? QHeaderView::Stretch : QHeaderView::Interactive);
    scheduleFit();
}

void RecordsView::setFitToRows(bool fit) {
    m_fit = fit;
    // A view as tall as its rows has nothing to scroll vertically.
    setVerticalScrollBarPolicy(fit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    updateFitHeight();
}

void RecordsView::setCards(CardListDelegate* delegate) {
    showOneColumn(delegate, delegate->parts().title);
}

void RecordsView::setCards(NameListDelegate* delegate) {
    // Must come first: it sets rows to ResizeToContents, which the lines below replace.
    showOneColumn(delegate, delegate->nameColumn());
    // Every line has the same height: measuring each of thousands of rows
    // would cost more than reading them.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(NameListDelegate::lineHeight());
}

// Turns the table into a list drawn by one delegate. The other columns are hidden later, in
// fitColumns, when the model's columns are known.
void RecordsView::showOneColumn(QStyledItemDelegate* delegate, int column) {
    m_cards = true;
    m_cardColumn = column;
    // setItemDelegateForColumn does not take ownership, so the view becomes the parent and deletes
    // the delegate with itself.
    delegate->setParent(this);
    setItemDelegateForColumn(m_cardColumn, delegate);
    horizontalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setProperty("kitRole", QStringLiteral("cards"));
    rowsChanged();
}

// Null when the column has no delegate or one of another kind; callers take that to mean a plain
// cell.
RowActionDelegate* RecordsView::actionDelegate(int column) const {
    return qobject_cast<RowActionDelegate*>(itemDelegateForColumn(column));
}

// Lists the actions in the order the arrow keys visit them. With two actions in column 1 and one
// in column 3, the list is {1,0}, {1,1}, {3,0}. An unknown row gives an empty list.
QList<RecordsView::ActionPlace> RecordsView::actionPlaces(int row) const {
    QList<ActionPlace> places;
    if (!model() || row < 0 || row >= rowCount())
        return places;
    for (int c = 0; c < model()->columnCount(); ++c) {
        if (RowActionDelegate* actions = isColumnHidden(c) ? nullptr : actionDelegate(c)) {
            const int count = actions->actionCount(model()->index(row, c));
            for (int a = 0; a < count; ++a)
                places.append({c, a});
        }
    }
    return places;
}

// The focus pair holds no row; the current index supplies it. With the pair {3,1} and row 5
// current, cell (5,3) gives 1, while (5,2) and (4,3) give -1.
int RecordsView::focusedAction(const QModelIndex& index) const {
    const QModelIndex current = currentIndex();
    return current.isValid() && index.row() == current.row() && index.column() == m_focus.column
               ? m_focus.action
               : -1;
}

int RecordsView::hoveredAction(const QModelIndex& index) const {
    return index == m_hoverIndex ? m_hoverAction : -1;
}

void RecordsView::focusAction(const QModelIndex& index, int action) {
    if (!index.isValid() || !actionDelegate(index.column()))
        return;
    // Kept so that the cell losing the focus can be repainted after the current index has moved.
    const QModelIndex before = currentIndex();
    // Set before setCurrentIndex, which calls currentChanged: that method picks the row's first
    // action if none is set, and announces whatever the pair holds.
    m_focus = {index.column(), action};
    setCurrentIndex(index);
    // The same cell draws another focused action.
    viewport()->update(visualRect(before));
    viewport()->update(visualRect(index));
    if (before.row() == index.row())
        announceFocus(); // a new row is announced as the current one changes
}

// The one place that emits actionTriggered. An invalid index, a plain cell, a number out of range
// or a disabled action is ignored without a signal.
void RecordsView::triggerAction(const QModelIndex& index, int action) {
    RowActionDelegate* actions = index.isValid() ? actionDelegate(index.column()) : nullptr;
    if (!actions || action < 0 || action >= actions->actionCount(index) ||
        !actions->isActionEnabled(index, action))
        return;
    emit actionTriggered(index, action);
}

void RecordsView::moveFocusedAction(int step) {
    const QModelIndex current = currentIndex();
    const QList<ActionPlace> places = actionPlaces(current.row());
    if (places.isEmpty())
        return;
    // Gives -1 when the current row lacks the focused action, as a row with fewer actions may;
    // focus then goes to the first one. Otherwise the ends hold: from the last of three places, at
    // 2, a step of 1 stays at 2.
    const int at = int(places.indexOf(m_focus));
    const int next = at < 0 ? 0 : qBound(0, at + step, int(places.size()) - 1);
    focusAction(model()->index(current.row(), places.at(next).column), places.at(next).action);
}

// Runs the first action of the current row whose key matches, whatever the case. True means the
// key is used up, even if triggerAction then refuses a disabled action, so it does not reach the
// base class.
bool RecordsView::triggerKey(const QString& text) {
    const QModelIndex current = currentIndex();
    if (text.isEmpty() || !current.isValid())
        return false;
    for (const ActionPlace& place : actionPlaces(current.row())) {
        if (actionDelegate(place.column)->actionKey(place.action).compare(text, Qt::CaseInsensitive) == 0) {
            const QModelIndex cell = model()->index(current.row(), place.column);
            focusAction(cell, place.action);
            triggerAction(cell, place.action);
            return true;
        }
    }
    return false;
}

void RecordsView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    // Shift is left out, so a capital letter still reaches an action. The other modifiers leave
    // their shortcuts to the base class.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (current.isValid() && plain) {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            // In a row without actions the arrows keep their usual work of moving between cells.
            if (!actionPlaces(current.row()).isEmpty()) {
                moveFocusedAction(event->key() == Qt::Key_Right ? 1 : -1);
                return;
            }
            break;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Looks in the column of the focused action, which may differ from the current one,
            // for instance after a click on a plain cell of the row.
            if (m_focus.action >= 0 && focusedAction(model()->index(current.row(), m_focus.column)) >= 0) {
                triggerAction(model()->index(current.row(), m_focus.column), m_focus.action);
                return;
            }
            // With no focused action, Space activates the row here, whereas Enter goes on to the
            // base class, whose activated signal the constructor forwards as rowActivated.
            if (event->key() == Qt::Key_Space) {
                emit rowActivated(current.row());
                return;
            }
            break;
        default:
            if (triggerKey(event->text()))
                return;
            break;
        }
    }
    QTableView::keyPressEvent(event);
}

void RecordsView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // The focused action keeps its place from row to row.
    if (current.isValid() && m_focus.action < 0) {
        const QList<ActionPlace> places = actionPlaces(current.row());
        if (!places.isEmpty())
            m_focus = places.first();
    }
    // Moves within a row are announced by focusAction instead, so this one speaks only when the
    // row differs.
    if (current.row() != previous.row())
        announceFocus();
}

void RecordsView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    // Applies if the base class left no current cell: the keys need a row to work on. The column
    // is that of the first action, or else the card column, since the others are hidden in card
    // mode.
    if (!currentIndex().isValid() && rowCount() > 0) {
        const QList<ActionPlace> places = actionPlaces(0);
        const int column = places.isEmpty() ? (m_cards ? m_cardColumn : 0) : places.first().column;
        setCurrentIndex(model()->index(0, column));
    }
    viewport()->update();
    announceFocus();
}

void RecordsView::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

// Fills in the index in either case; callers recognise a miss by a negative action. The delegate's
// own rectangles decide, so the area clicked is the area it reports for drawing and for screen
// readers.
RecordsView::ActionPlace RecordsView::actionAt(const QPoint& position, QModelIndex* index) const {
    const QModelIndex at = indexAt(position);
    *index = at;
    RowActionDelegate* actions = at.isValid() ? actionDelegate(at.column()) : nullptr;
    if (!actions)
        return {};
    const QRect cell = visualRect(at);
    for (int a = 0; a < actions->actionCount(at); ++a)
        if (actions->actionRect(cell, at, a).contains(position))
            return {at.column(), a};
    return {};
}

void RecordsView::mouseMoveEvent(QMouseEvent* event) {
    QTableView::mouseMoveEvent(event);
    QModelIndex index;
    const ActionPlace place = actionAt(event->position().toPoint(), &index);
    const QPersistentModelIndex hovered =
        place.action >= 0 ? QPersistentModelIndex(index) : QPersistentModelIndex();
    // Most moves stay on the same action, and returning here avoids a repaint for each of them.
    if (hovered == m_hoverIndex && place.action == m_hoverAction)
        return;
    // The old cell is repainted before its index is overwritten, then the new one. An invalid
    // index has an empty rectangle and costs nothing.
    viewport()->update(visualRect(m_hoverIndex));
    m_hoverIndex = hovered;
    m_hoverAction = place.action;
    viewport()->update(visualRect(m_hoverIndex));
    viewport()->setCursor(place.action >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void RecordsView::leaveEvent(QEvent* event) {
    QTableView::leaveEvent(event);
    viewport()->update(visualRect(m_hoverIndex));
    m_hoverIndex = QPersistentModelIndex();
    m_hoverAction = -1;
}

void RecordsView::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    QModelIndex index;
    const ActionPlace place = actionAt(event->position().toPoint(), &index);
    if (place.action < 0)
        return;
    // Focus moves before the trigger, so a receiver of actionTriggered already finds this row
    // current. triggerKey keeps the same order.
    focusAction(index, place.action);
    triggerAction(index, place.action);
}

void RecordsView::announceFocus() {
    // Sent whether or not a screen reader listens: Qt drops it when none does.
    if (!hasFocus())
        return;
    // Without a current row there is no focused child, and nothing is sent.
    if (QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(this)->focusChild()) {
        QAccessibleEvent event(focused, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

// ---- accessible rows ------------------------------------------------------

std::pair<int, int> RecordsView::rowItem(int row, int item) const {
    if (!model() || row < 0 || row >= rowCount())
        return {-1, -1};
    // Walks the visible columns, with at as the number of items already passed. Take a plain
    // column 0, three actions in column 1, a hidden column 2 and a plain column 3: item 0 is
    // {0,-1}, item 2 is {1,1}, item 4 is {3,-1}, and item 5 is past the end, {-1,-1}.
    int at = 0;
    for (int c = 0; c < model()->columnCount(); ++c) {
        if (isColumnHidden(c))
            continue;
        RowActionDelegate* actions = actionDelegate(c);
        const int count = actions ? actions->actionCount(model()->index(row, c)) : 1;
        if (item < at + count)
            return {c, actions ? item - at : -1};
        at += count;
    }
    return {-1, -1};
}

// Must count just as rowItem does, or a reader would meet children that do not exist or miss the
// last ones.
int RecordsView::accessibleRowItemCount(int row) const {
    if (!model() || row < 0 || row >= rowCount())
        return 0;
    int count = 0;
    for (int c = 0; c < model()->columnCount(); ++c) {
        if (isColumnHidden(c))
            continue;
        RowActionDelegate* actions = actionDelegate(c);
        count += actions ? actions->actionCount(model()->index(row, c)) : 1;
    }
    return count;
}

QAccessibleInterface* RecordsView::accessibleRow(int row) const {
    if (row < 0 || row >= rowCount())
        return nullptr;
    // Parts are made when first asked for, so a long table costs nothing until it is read. Qt's
    // ids are never 0, so the default value means not yet made.
    const quint64 key = accessibleKey(row, -1);
    if (const QAccessible::Id id = m_accessibleIds.value(key))
        return QAccessible::accessibleInterface(id);
    QAccessibleInterface* iface = new RowAccessible(this, row);
    // Registering hands the object to Qt's cache; from then on it is deleted by id, in
    // dropAccessibleItems.
    m_accessibleIds.insert(key, QAccessible::registerAccessibleInterface(iface));
    return iface;
}

QAccessibleInterface* RecordsView::accessibleRowItem(int row, int item) const {
    // Resolved before the cache is read, so an item beyond the row's end gives null.
    const auto [column, action] = rowItem(row, item);
    if (column < 0)
        return nullptr;
    const quint64 key = accessibleKey(row, item);
    if (const QAccessible::Id id = m_accessibleIds.value(key))
        return QAccessible::accessibleInterface(id);
    QAccessibleInterface* iface =
        action < 0 ? static_cast<QAccessibleInterface*>(new CellAccessible(this, row, column))
                   : new ActionAccessible(this, row, column, action);
    m_accessibleIds.insert(key, QAccessible::registerAccessibleInterface(iface));
    return iface;
}

void RecordsView::dropAccessibleItems() {
    for (const QAccessible::Id id : std::as_const(m_accessibleIds))
        QAccessible::deleteAccessibleInterface(id);
    // The ids are dead now; one left behind would make a later lookup answer with a missing object
    // instead of making a new one.
    m_accessibleIds.clear();
}

void RecordsView::rowsChanged() {
    forgetRows();
    scheduleFit();
}

// Sizes everything again only where the old widths mean nothing. The last test spots a table that
// was empty before: rows 0 to 4 inserted with 5 rows now in all.
void RecordsView::rowsInserted(const QModelIndex& parent, int first, int last) {
    QTableView::rowsInserted(parent, first, last);
    forgetRows();
    // Rows added to a table already sized can only widen its columns: they
    // alone are measured, so a few new rows cost no more than themselves.
    if (m_cards || m_fitPending || rowCount() == last - first + 1)
        scheduleFit();
    else
        widenColumnsFor(first, last);
}

void RecordsView::rowsTakenOut() {
    forgetRows();
    // The rows left were measured already and fit their columns, which keep
    // their widths (forgetRows fits the height); a table left empty or not
    // yet sized is sized again.
    if (m_cards || m_fitPending || rowCount() == 0)
        scheduleFit();
}

void RecordsView::widenColumnsFor(int first, int last) {
    QHeaderView* header = horizontalHeader();
    const int columns = model()->columnCount();
    for (int c = 0; c < columns; ++c) {
        // The stretched column takes the space that is left, so measuring it would be wasted. With
        // none chosen, that is the last one; fitColumns skips the same column.
        if (c == m_stretch || (m_stretch < 0 && c == columns - 1))
            continue;
        // Reads at most kMeasuredRows of the new rows: for rows 1000 to 1499, those from 1000 to
        // 1199.
        const int width = contentWidth(c, first, std::min(last, first + kMeasuredRows - 1));
        // Columns never shrink here, so a width the user has dragged out is kept.
        if (width > header->sectionSize(c))
            header->resizeSection(c, width);
    }
    // Wider columns can bring in the horizontal scroll bar, whose height counts in a fitted view.
    updateFitHeight();
}

int RecordsView::measuredRows() const {
    // A table of thousands of rows (a ledger, a year's journal) is sized on
    // its first rows: their cells are of the same kinds as the rest, and
    // measuring every one would stall the window for each new filter.
    return std::min(rowCount(), kMeasuredRows);
}

int RecordsView::contentWidth(int column, int first, int last) const {
    // Under the table's own delegate a cell's width follows from its text and
    // tone alone (font and alignment are the column's), and a column repeats
    // few of them (dates, amounts, statuses): each is measured once.
    const bool byText = itemDelegateForColumn(column) == nullptr;
    QSet<std::pair<QString, int>> measured;
    int width = 0;
    // With last below first, as for an empty table where it is -1, nothing is measured and the
    // result is 0.
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, column);
        if (byText) {
            const QVariant tone = index.data(RecordsModelBase::ToneRole);
            // A cell without a tone is filed under -1, so the same text with and without a tone is
            // measured separately.
            const std::pair key(index.data(Qt::DisplayRole).toString(), tone.isValid() ? tone.toInt() : -1);
            if (measured.contains(key))
                continue;
            measured.insert(key);
        }
        width = std::max(width, sizeHintForIndex(index).width());
    }
    // The grid line, when shown, takes one pixel of the cell's width.
    return width > 0 ? width + (showGrid() ? 1 : 0) : 0;
}

void RecordsView::forgetRows() {
    // Interfaces stand for row numbers: after a change they could name
    // another record.
    dropAccessibleItems();
    m_hoverIndex = QPersistentModelIndex();
    m_hoverAction = -1;
    // Sent after the drop, so a reader that asks for the children again gets new parts.
    QAccessibleEvent event(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
    updateEmptyRow();
}

// ---- look -----------------------------------------------------------------

void RecordsView::updateEmptyRow() {
    const bool empty = rowCount() == 0;
    m_empty->setVisible(empty);
    if (empty) {
        // The label is placed in the view's coordinates, not the viewport's, so geometry() puts it
        // below the header.
        const QRect area = viewport()->geometry();
        m_empty->setGeometry(area.left(), area.top(), area.width(), kEmptyRowHeight);
        // It shares its place with the viewport and must lie above it to be seen.
        m_empty->raise();
    }
    updateFitHeight();
}

void RecordsView::updateGeometries() {
    // The base class may move the viewport, for example when the header's height changes, so the
    // label is placed again after it.
    QTableView::updateGeometries();
    if (!m_empty->isHidden()) {
        const QRect area = viewport()->geometry();
        m_empty->setGeometry(area.left(), area.top(), area.width(), kEmptyRowHeight);
    }
}

void RecordsView::paintEvent(QPaintEvent* event) {
    // A row's surface (the background of its first cell) goes under all its
    // cells first: the style sheet's rule for items draws none of its own.
    if (model() && !m_cards && rowCount() > 0) {
        // This painter must end before the base class opens its own on the same viewport, which
        // the enclosing block ensures.
        QPainter painter(viewport());
        const int first = std::max(0, rowAt(event->rect().top()));
        int last = rowAt(event->rect().bottom());
        // rowAt gives -1 below the last row, which means the area reaches past the rows: paint to
        // the end.
        if (last < 0)
            last = rowCount() - 1;
        for (int row = first; row <= last; ++row) {
            const QVariant surface = model()->index(row, 0).data(Qt::BackgroundRole);
            // A row without a background brush is skipped. Otherwise the fill spans the whole
            // viewport, including any space to the right of the last column.
            if (surface.canConvert<QBrush>())
                painter.fillRect(QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row)),
                                 surface.value<QBrush>());
        }
    }
    QTableView::paintEvent(event);
}

void RecordsView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    updateEmptyRow();
}

void RecordsView::scheduleFit() {
    // Rows usually arrive in a burst; size the columns once after it.
    if (m_fitPending)
        return;
    m_fitPending = true;
    // Queued, so it runs when control returns to the event loop; Qt discards the call if the view
    // is destroyed first.
    QMetaObject::invokeMethod(this, &RecordsView::fitColumns, Qt::QueuedConnection);
}

void RecordsView::fitColumns() {
    // Cleared before any return, otherwise scheduleFit would refuse every later request.
    m_fitPending = false;
    if (!model())
        return;
    QHeaderView* header = horizontalHeader();
    const int last = model()->columnCount() - 1;
    if (m_cards) {
        // Done at each fit, so columns the model gained since are hidden too.
        for (int c = 0; c <= last; ++c)
            setColumnHidden(c, c != m_cardColumn);
        header->setSectionResizeMode(m_cardColumn, QHeaderView::Stretch);
    } else {
        for (int c = 0; c <= last; ++c) {
            // Same rule as in widenColumnsFor; the header gives this column its width.
            if (c == m_stretch || (m_stretch < 0 && c == last))
                continue;
            // The empty-state row must not widen the first column.
            header->resizeSection(c, std::max(header->sectionSizeHint(c), contentWidth(c, 0, measuredRows() - 1)));
        }
        // The column may not have existed when setColumnStretch was called, so its mode is set
        // here as well.
        if (m_stretch >= 0)
            header->setSectionResizeMode(m_stretch, QHeaderView::Stretch);
    }
    updateFitHeight();
}

void RecordsView::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    // Rows filled while the view was hidden are sized once, by the fit
    // already queued for them.
    if (!m_fitPending)
        fitColumns();
}

void RecordsView::updateFitHeight() {
    if (!m_fit) {
        // Lifts the limits that an earlier setFixedHeight left, so that layouts can size the view
        // again.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    // Adds up what must be visible without scrolling. With a frame of 1, a header of 30 and three
    // rows of 44, this gives 4 + 30 + 132 = 166.
    int height = 2 * frameWidth() + 2;
    if (!horizontalHeader()->isHidden())
        height += horizontalHeader()->sizeHint().height();
    if (rowCount() == 0)
        height += kEmptyRowHeight;
    for (int r = 0; r < rowCount(); ++r)
        height += rowHeight(r);
    // The bar takes its height from the viewport; left out, it would hide part of the last row.
    if (horizontalScrollBar()->isVisible())
        height += horizontalScrollBar()->height();
    setFixedHeight(height);
}

} // namespace brevaro::kit
