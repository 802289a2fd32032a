/*
 * Drives the records table from its column specs up to what a user sees, clicks, types or hears
 * from a screen reader. Plain structs become cells through small functions per column; the model
 * and filter tests read roles and signals directly, while the view tests show a real window and go
 * through its accessibility tree, input events and grabbed pixels. Sheet closes the loop by
 * writing a triggered action back to the model, so later checks in the same test see the new
 * state. Geometry, focus and pixels mean something only once the window is exposed, so the view
 * tests wait for that first.
 */
#include "ui/kit/Badge.h"
#include "ui/kit/Button.h"
#include "ui/kit/Delegates.h"
#include "ui/kit/RecordsFilter.h"
#include "ui/kit/RecordsModel.h"
#include "ui/kit/RecordsView.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace brevaro::kit;

namespace {

// The status feeds two columns at once, the choice as its value and the pill as its text and tone,
// so a change to it has to show in both.
struct Pupil {
    QString name;
    QString status; // empty: not marked
    qint64 fees = 0;
};

// No tone is a valid answer and leaves the cell as plain text. A status that is set but is not
// "absent" comes out green, whatever it says, so a third status that needs another colour needs
// its own case here.
std::optional<Tone> statusTone(const Pupil& p) {
    if (p.status.isEmpty())
        return std::nullopt;
    return p.status == QLatin1String("absent") ? Tone::Red : Tone::Green;
}

using PupilModel = RecordsModel<Pupil>;

// Column specs go by position: heading, text, tone, look, value. The choice column passes null for
// text and tone because its cells hold buttons; the view's delegate needs only the value there.
std::unique_ptr<PupilModel> pupilModel() {
    auto model = std::make_unique<PupilModel>(QList<PupilModel::Column>{
        {QStringLiteral("Élève"), [](const Pupil& p) { return p.name; }},
        {QStringLiteral("Pointage"), nullptr, nullptr, ColumnLook::Text,
         [](const Pupil& p) { return p.status; }},
        {QStringLiteral("Statut"),
         [](const Pupil& p) { return p.status.isEmpty() ? QStringLiteral("—") : p.status; },
         [](const Pupil& p) { return statusTone(p); }},
        {QStringLiteral("Frais"), [](const Pupil& p) { return QString::number(p.fees); }, nullptr,
         ColumnLook::Figure},
    });
    // The tests refer to these rows by number: 0 is unmarked, 1 absent, 2 present. Reordering
    // them, or giving another row fees with the digits 125, breaks the checks below.
    model->setRows({{QStringLiteral("Bamba Chloé"), QString(), 75000},
                    {QStringLiteral("Koné Aïcha"), QStringLiteral("absent"), 0},
                    {QStringLiteral("Traoré Moussa"), QStringLiteral("present"), 1250000}});
    return model;
}

// The place of a choice in the list is its action number, so 0 is present and 1 is absent; Sheet
// turns the numbers back into statuses in the same order. The parent matters because a Qt view
// does not take ownership of its delegates.
StatusChoiceDelegate* choiceDelegate(QObject* parent) {
    return new StatusChoiceDelegate({{QStringLiteral("present"), QStringLiteral("Présent"), QLatin1Char('P')},
                                     {QStringLiteral("absent"), QStringLiteral("Absent"), QLatin1Char('A')}},
                                    parent);
}

struct Loan {
    QString title;
    QString id;       // empty: nothing to act on
    QString returned; // a time once returned: drawn as a pill
};
using LoanModel = RecordsModel<Loan>;

// Loans: one to return, one returned, one without a loan id, and one whose
// state button reads its cell ("Activer").
std::unique_ptr<LoanModel> loanModel() {
    // The value function decides where a button can stand. The second column gives the loan id, so
    // the row without one has nothing to press; the third gives it for l3 alone. The text
    // "Activer" of that cell also serves as the button's label, since its delegate is built
    // without one.
    auto model = std::make_unique<LoanModel>(QList<LoanModel::Column>{
        {QStringLiteral("Ouvrage"), [](const Loan& l) { return l.title; }},
        {QStringLiteral("Retour"), [](const Loan& l) { return l.returned; },
         [](const Loan& l) { return l.returned.isEmpty() ? std::nullopt : std::optional<Tone>(Tone::Green); },
         ColumnLook::Text, [](const Loan& l) { return l.id; }},
        {QStringLiteral("État"),
         [](const Loan& l) { return l.id == QLatin1String("l3") ? QStringLiteral("Activer") : QString(); }, nullptr,
         ColumnLook::Text, [](const Loan& l) { return l.id == QLatin1String("l3") ? l.id : QString(); }},
    });
    model->setRows({{QStringLiteral("Candide"), QStringLiteral("l1"), {}},
                    {QStringLiteral("Zadig"), QStringLiteral("l2"), QStringLiteral("07:42")},
                    {QStringLiteral("Micromégas"), {}, {}},
                    {QStringLiteral("L'Ingénu"), QStringLiteral("l3"), {}}});
    return model;
}

// A shown view over the pupils, with the choice in its second column.
struct Sheet {
    // Declared before the view so that it is destroyed after it: members go in reverse order, and
    // the view does not own the model it shows.
    std::unique_ptr<PupilModel> model = pupilModel();
    RecordsView view;
    QList<std::pair<int, int>> triggered; // row, action

    Sheet() {
        view.setModel(model.get());
        view.setItemDelegateForColumn(1, choiceDelegate(&view));
        view.setColumnStretch(0);
        // Plays the part of a screen: the view only reports the action, and the model changes
        // because this handler writes the row back. setRow replaces the record in place, so
        // accessible interfaces fetched before the press can still be asked for its state
        // afterwards.
        QObject::connect(&view, &RecordsView::actionTriggered, [this](const QModelIndex& index, int action) {
            triggered.append({index.row(), action});
            Pupil pupil = model->row(index.row());
            pupil.status = action == 0 ? QStringLiteral("present") : QStringLiteral("absent");
            model->setRow(index.row(), pupil);
        });
        view.resize(900, 300);
        view.show();
        // EXPECT and not ASSERT, because the fatal form returns a value-less result and cannot be
        // used in a constructor. The events handled after it let pending layout finish before a
        // test reads widths or rectangles.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        QCoreApplication::processEvents();
    }
    // With rows in the model, the children of the table are just those rows, so child r is row r;
    // the header is not counted.
    QAccessibleInterface* row(int r) { return QAccessible::queryAccessibleInterface(&view)->child(r); }
    // Takes screen coordinates, as accessible interfaces report them, and maps them into the
    // grabbed viewport. The grab is made anew on each call, so it shows the current state.
    QColor drawnAt(const QRect& globalRect) {
        const QImage image = view.viewport()->grab().toImage();
        const QPoint local = view.viewport()->mapFromGlobal(globalRect.topLeft());
        // Inside the button, clear of its rounded edge and of its label.
        return image.pixelColor(local + QPoint(4, globalRect.height() / 2));
    }
};

} // namespace

TEST(KitRecordsModel, AnswersQtFromTheColumnSpecs) {
    auto model = pupilModel();
    // The tester stays attached to the model for the whole test and, in Fatal mode, ends the
    // program on a breach of Qt's model rules. The row changes further down are therefore checked
    // as well as the first reads.
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Frais"));
    const QModelIndex fees = model->index(2, 3);
    EXPECT_EQ(fees.data().toString(), QStringLiteral("1250000"));
    // Font and alignment come from the Figure look of the fees column. The name column keeps the
    // default look and gives no font, which leaves the choice to the view.
    EXPECT_EQ(fees.data(Qt::FontRole).value<QFont>().family(), kMonoFamily);
    EXPECT_EQ(fees.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_FALSE(model->index(0, 0).data(Qt::FontRole).isValid());
    // A tone only where the row has one: "—" stays plain text.
    EXPECT_FALSE(model->index(0, 2).data(RecordsModelBase::ToneRole).isValid());
    EXPECT_EQ(model->index(1, 2).data(RecordsModelBase::ToneRole).toInt(), int(Tone::Red));
    // This column has no text function, yet the raw status can still be read under ValueRole.
    EXPECT_EQ(model->index(1, 1).data(RecordsModelBase::ValueRole).toString(), QStringLiteral("absent"));
    // The title belongs to the row, so the fees cell gives the pupil's name. It is the text of the
    // first column until setRowTitle supplies another function.
    EXPECT_EQ(model->index(1, 3).data(RecordsModelBase::RowTitleRole).toString(),
              QStringLiteral("Koné Aïcha"));
    model->setRowTitle([](const Pupil& p) { return QStringLiteral("Élève ") + p.name; });
    EXPECT_EQ(model->index(1, 3).data(RecordsModelBase::RowTitleRole).toString(),
              QStringLiteral("Élève Koné Aïcha"));

    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    // One signal covers the row from its first to its last column, since one field of a record may
    // feed several cells.
    model->rowChanged(1);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model->index(1, 0));
    EXPECT_EQ(changed.at(0).at(1).toModelIndex(), model->index(1, 3));
    model->rowChanged(7); // no such row: nothing to tell
    EXPECT_EQ(changed.size(), 1);
    model->setRows({});
    EXPECT_EQ(model->rowCount(), 0);
}

TEST(KitRecordsFilter, KeepsRowsWhoseSearchedColumnsContainTheTextInAnyCase) {
    auto model = pupilModel();
    RecordsFilter filter;
    QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::Fatal);
    filter.setSourceModel(model.get());
    // The match is on the displayed text, fees included: 125 finds 1250000, but neither 75000 nor
    // 0.
    filter.setSearchColumns({0, 3});
    const auto names = [&filter] {
        QStringList list;
        for (int r = 0; r < filter.rowCount(); ++r)
            list << filter.index(r, 0).data().toString();
        return list;
    };
    const struct {
        const char* search;
        QStringList kept;
    } cases[] = {
        {"", {"Bamba Chloé", "Koné Aïcha", "Traoré Moussa"}},
        {"KON", {"Koné Aïcha"}},
        {"aïcha", {"Koné Aïcha"}},
        {"125", {"Traoré Moussa"}},
        {"absent", {}}, // the status column is not searched
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        // fromUtf8 is needed for searches such as aïcha, where the accented letter takes two bytes
        // in the narrow string.
        filter.setSearchText(QString::fromUtf8(c.search));
        EXPECT_EQ(names(), c.kept) << c.search;
    }
    filter.setSearchText(QStringLiteral("moussa"));
    // The search leaves one row, so filter row 0 stands for source row 2. Without this mapping,
    // code that goes from a view row to its record would pick Bamba Chloé.
    EXPECT_EQ(RecordsModelBase::sourceRow(filter.index(0, 2)), 2);
}

TEST(KitRecordsView, ShowsTheEmptyRowOnlyWithoutRows) {
    PupilModel model({{QStringLiteral("Élève"), [](const Pupil& p) { return p.name; }},
                      {QStringLiteral("Statut"), [](const Pupil& p) { return p.status; }}});
    RecordsView view;
    view.setModel(&model);
    view.setEmptyText(QStringLiteral("Aucun élève pour cette classe. Synchronisez si besoin."));
    view.setFitToRows(true);
    view.resize(600, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.headers(), (QStringList{"Élève", "Statut"}));
    ASSERT_TRUE(view.isShowingEmptyRow());
    EXPECT_TRUE(view.emptyLabel()->isVisible());
    EXPECT_EQ(view.emptyLabel()->width(), view.viewport()->width());
    // The same interface is asked again after rows arrive, so its children have to follow the
    // model and not stay as first found.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view);
    EXPECT_EQ(table->role(), QAccessible::Table);
    // The empty text counts as a single child, so a screen reader finds the message where the rows
    // would be.
    ASSERT_EQ(table->childCount(), 1);
    EXPECT_EQ(table->child(0)->text(QAccessible::Name),
              QStringLiteral("Aucun élève pour cette classe. Synchronisez si besoin."));
    // Measured while the empty row shows, so the later comparison does not depend on the height of
    // the header and frame. Only the body changes: 72 goes, 2 * 44 = 88 comes, and the view grows
    // by 16.
    const int emptyHeight = view.height();

    model.setRows({{QStringLiteral("Koné Aïcha"), QStringLiteral("absent")},
                   {QStringLiteral("Traoré Moussa"), QString()}});
    EXPECT_FALSE(view.isShowingEmptyRow());
    EXPECT_EQ(view.rowCount(), 2);
    EXPECT_EQ(view.cellText(0, 1), QStringLiteral("absent"));
    EXPECT_EQ(table->childCount(), 2);
    EXPECT_EQ(table->child(1)->text(QAccessible::Name), QStringLiteral("Traoré Moussa"));
    // Fitted to its rows: two rows of 44 against the empty row's 72.
    EXPECT_EQ(view.height(), emptyHeight - 72 + 88);
    // Nothing of the empty row can be selected: it is not a row of the model.
    model.setRows({});
    EXPECT_TRUE(view.isShowingEmptyRow());
    view.selectRow(0);
    EXPECT_FALSE(view.selectionModel()->hasSelection());
}

// Pills and actions are shown whole: their columns make room for them.
TEST(KitRecordsView, ColumnsMakeRoomForWhatTheirCellsDraw) {
    Sheet sheet;
    // Filled from the view so that the size hint is worked out with the view's own font metrics.
    QStyleOptionViewItem option;
    option.initFrom(&sheet.view);
    const QModelIndex actions = sheet.model->index(0, 1);
    EXPECT_GE(sheet.view.columnWidth(1),
              sheet.view.itemDelegateForColumn(1)->sizeHint(option, actions).width());
    // Child 0 is the name cell and each action is a child of its own, so child 2 is the second
    // action, the rightmost thing drawn in column 1. Its screen rectangle is mapped to the
    // viewport to be compared with the column's edge.
    const QRect lastAction = sheet.row(0)->child(2)->rect();
    EXPECT_LE(sheet.view.viewport()->mapFromGlobal(lastAction.topRight()).x(),
              sheet.view.columnViewportPosition(1) + sheet.view.columnWidth(1));
    // Row 0 is left out because its status is empty: the cell is a plain dash without a pill.
    for (int row : {1, 2}) {
        const QModelIndex status = sheet.model->index(row, 2);
        const QRect pill = PillDelegate::pillRect(sheet.view.visualRect(status), status.data().toString());
        EXPECT_LE(pill.right(), sheet.view.columnViewportPosition(2) + sheet.view.columnWidth(2)) << row;
    }
}

// Rows put into a sized table go where they are asked and widen a column
// that is too narrow for them, without a new sizing of every row.
TEST(KitRecordsView, InsertedRowsTakeTheirPlaceAndOnlyWiden) {
    Sheet sheet;
    // A reset could leave the same rows in the same order, so the cell texts alone would not show
    // that the change was told as an insertion. The spy does.
    QSignalSpy resets(sheet.model.get(), &QAbstractItemModel::modelReset);
    const int fees = sheet.view.columnWidth(3);
    // Both records go in front of row 1 in the order given, which moves Koné Aïcha from row 1 to
    // row 3.
    sheet.model->insertRecords(1, {{QStringLiteral("Diallo Awa"), QString(), 5},
                                   {QStringLiteral("Sow Ibrahima"), QString(), 7}});
    QCoreApplication::processEvents();
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(sheet.view.rowCount(), 5);
    EXPECT_EQ(sheet.view.cellText(0, 0), QStringLiteral("Bamba Chloé"));
    EXPECT_EQ(sheet.view.cellText(1, 0), QStringLiteral("Diallo Awa"));
    EXPECT_EQ(sheet.view.cellText(2, 0), QStringLiteral("Sow Ibrahima"));
    EXPECT_EQ(sheet.view.cellText(3, 0), QStringLiteral("Koné Aïcha"));
    EXPECT_EQ(sheet.view.columnWidth(3), fees); // narrower figures leave it as it was

    // Fifteen digits are wider than 1250000, the longest figure so far, so the column has to grow
    // until the whole cell fits.
    sheet.model->insertRecords(0, {{QStringLiteral("Kouassi Jean"), QString(), 123456789012345}});
    QCoreApplication::processEvents();
    EXPECT_GT(sheet.view.columnWidth(3), fees);
    EXPECT_GE(sheet.view.columnWidth(3), sheet.view.sizeHintForIndex(sheet.model->index(0, 3)).width());
    EXPECT_EQ(sheet.view.cellText(0, 0), QStringLiteral("Kouassi Jean"));

    // Taking rows out, the widest among them, leaves the columns as measured
    // and the others in order; an emptied table shows its empty row.
    const int widened = sheet.view.columnWidth(3);
    // The second argument is a count: rows 0 and 1, Kouassi Jean and Bamba Chloé, leave, and six
    // rows become four. The long figure goes with them, which is what makes the unchanged width
    // below worth checking.
    sheet.model->removeRecords(0, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(sheet.view.rowCount(), 4);
    EXPECT_EQ(sheet.view.cellText(0, 0), QStringLiteral("Diallo Awa"));
    EXPECT_EQ(sheet.view.cellText(2, 0), QStringLiteral("Koné Aïcha"));
    EXPECT_EQ(sheet.view.columnWidth(3), widened);
    EXPECT_FALSE(sheet.view.isShowingEmptyRow());
    sheet.model->removeRecords(0, sheet.view.rowCount());
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet.view.isShowingEmptyRow());
}

TEST(KitRecordsView, RowActionsAreNamedAccessibleChildrenThatAct) {
    Sheet sheet;
    QAccessibleInterface* row = sheet.row(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::Row);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Bamba Chloé"));
    // Élève, the two actions, Statut, Frais.
    ASSERT_EQ(row->childCount(), 5);
    QStringList names;
    for (int i = 0; i < row->childCount(); ++i)
        names << row->child(i)->text(QAccessible::Name);
    // The choice column adds one child per action and no cell of its own, so the columns after it
    // shift: Statut is column 2 but child 3. Action names end in the row's title because the same
    // label stands on every row.
    EXPECT_EQ(names,
              (QStringList{"Bamba Chloé", "Présent — Bamba Chloé", "Absent — Bamba Chloé", "—", "75000"}));
    QAccessibleInterface* absent = row->child(2);
    EXPECT_EQ(absent->role(), QAccessible::RadioButton);
    EXPECT_EQ(absent->parent(), row);
    EXPECT_EQ(row->indexOfChild(absent), 2);
    EXPECT_TRUE(absent->state().checkable);
    EXPECT_FALSE(absent->state().checked);
    ASSERT_NE(absent->actionInterface(), nullptr);
    EXPECT_EQ(absent->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
              QStringList{"A"});
    // The interface reports where the action is drawn.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&sheet.view)
                  ->childAt(absent->rect().center().x(), absent->rect().center().y()),
              absent);

    // The press goes through the view's signal to the handler in Sheet, which stores "absent". The
    // checked state read next comes from that stored status, so it covers the whole way round.
    absent->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(sheet.triggered, (QList<std::pair<int, int>>{{0, 1}}));
    // The row changed in place: its interfaces tell the new state.
    EXPECT_TRUE(absent->state().checked);
    EXPECT_TRUE(sheet.row(0)->child(2)->state().checked);
    EXPECT_FALSE(sheet.row(0)->child(1)->state().checked);
    EXPECT_EQ(sheet.row(0)->child(3)->text(QAccessible::Name), QStringLiteral("absent"));

    // An action is drawn and has no widget to take the focus. The view takes the keyboard focus
    // instead and tells through focusChild which action holds it.
    sheet.row(2)->child(1)->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_TRUE(sheet.view.hasFocus());
    EXPECT_TRUE(sheet.row(2)->child(1)->state().focused);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&sheet.view)->focusChild(), sheet.row(2)->child(1));
}

// One row button: a button on a row with a value, a pill once the row has a
// tone, nothing without a value; its label and name may come from the row.
TEST(KitRecordsView, RowButtonIsAButtonAPillOrNothingAsTheRowStands) {
    const std::unique_ptr<LoanModel> model = loanModel();
    RecordsView view;
    view.setModel(model.get());
    auto* returnButton = new RowButtonDelegate(QStringLiteral("Rendre"), &view);
    // Asked for each cell. Row 3 is switched off to show that a disabled button keeps its place
    // and its name but triggers nothing.
    returnButton->setEnabledWhen([](const QModelIndex& i) { return i.row() != 3; });
    view.setItemDelegateForColumn(1, returnButton);
    // With an empty label the button reads its text from the cell. The name function replaces the
    // usual "label — title" form, giving "Activer le prêt de L'Ingénu".
    auto* stateButton = new RowButtonDelegate({}, &view);
    stateButton->setActionName([](const QModelIndex& i) {
        return i.data().toString() + QStringLiteral(" le prêt de ") + i.siblingAtColumn(0).data().toString();
    });
    view.setItemDelegateForColumn(2, stateButton);
    std::vector<int> triggered; // row * 10 + column
    QObject::connect(&view, &RecordsView::actionTriggered,
                     [&](const QModelIndex& index, int) { triggered.push_back(index.row() * 10 + index.column()); });
    view.resize(900, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    struct Case {
        int row;
        int column;
        int actions;
        QString name;
        bool enabled;
    };
    const Case cases[] = {
        {0, 1, 1, QStringLiteral("Rendre — Candide"), true},
        {1, 1, 0, {}, false}, // returned: the pill
        {2, 1, 0, {}, false}, // no value
        {3, 1, 1, QStringLiteral("Rendre — L'Ingénu"), false},
        {0, 2, 0, {}, false},
        {3, 2, 1, QStringLiteral("Activer le prêt de L'Ingénu"), true},
    };
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << ", column " << c.column);
        const QModelIndex cell = model->index(c.row, c.column);
        RowActionDelegate* delegate = view.actionDelegate(c.column);
        ASSERT_EQ(delegate->actionCount(cell), c.actions);
        // A pill or an empty cell has no action to look up in the tree, so the null rectangle is
        // the last thing to check for it.
        if (c.actions == 0) {
            EXPECT_TRUE(delegate->actionRect(view.visualRect(cell), cell, 0).isNull());
            continue;
        }
        QAccessibleInterface* action = nullptr;
        QAccessibleInterface* row = table->child(c.row);
        // Searched by name and not by position, which proves the name at the same time: a missing
        // or misnamed button leaves the pointer null.
        for (int i = 0; i < row->childCount(); ++i)
            if (row->child(i)->text(QAccessible::Name) == c.name)
                action = row->child(i);
        ASSERT_NE(action, nullptr) << c.name.toStdString();
        EXPECT_EQ(action->role(), QAccessible::Button);
        EXPECT_EQ(action->state().disabled, !c.enabled);
        triggered.clear();
        action->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // For row 3, column 2 the entry is 3 * 10 + 2 = 32. A disabled button must leave the list
        // empty.
        EXPECT_EQ(triggered, c.enabled ? std::vector<int>{c.row * 10 + c.column} : std::vector<int>());
    }
    EXPECT_EQ(stateButton->actionLabel(model->index(3, 2), 0), QStringLiteral("Activer"));
}

TEST(KitRecordsView, KeyboardReachesAndTriggersEveryAction) {
    Sheet sheet;
    sheet.view.setFocus();
    // The window system may grant the focus a little later, and keys sent before that would prove
    // nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.view.hasFocus(); }));
    // Focus lands on the first action of the first row.
    EXPECT_TRUE(sheet.row(0)->child(1)->state().focused);
    QTest::keyClick(&sheet.view, Qt::Key_Right);
    EXPECT_TRUE(sheet.row(0)->child(2)->state().focused);
    QTest::keyClick(&sheet.view, Qt::Key_Right); // the last action stays focused
    EXPECT_TRUE(sheet.row(0)->child(2)->state().focused);
    QTest::keyClick(&sheet.view, Qt::Key_Space);
    QTest::keyClick(&sheet.view, Qt::Key_Down); // the same action on the next row
    EXPECT_TRUE(sheet.row(1)->child(2)->state().focused);
    QTest::keyClick(&sheet.view, Qt::Key_Left);
    QTest::keyClick(&sheet.view, Qt::Key_Return);
    QTest::keyClick(&sheet.view, Qt::Key_Down);
    QTest::keyClick(&sheet.view, Qt::Key_A); // a letter acts on the current row
    QTest::keyClick(&sheet.view, Qt::Key_X); // no action has it
    // Space gave {0, 1}. Down and Left led to the first action of row 1, where Return gave {1, 0};
    // Down led to row 2, where A gave {2, 1}. X added nothing.
    EXPECT_EQ(sheet.triggered, (QList<std::pair<int, int>>{{0, 1}, {1, 0}, {2, 1}}));
    // The letter moved the focus too: Down had arrived on the first action of this row, and A left
    // it on the second.
    EXPECT_TRUE(sheet.row(2)->child(2)->state().focused);
}

// The pills and buttons are painted, not styled: they must keep the colours
// the style sheet gives badges and push buttons.
TEST(KitRecordsView, PaintsChoicesAndPillsInTheColoursOfTheStyledWidgets) {
    Sheet sheet;
    // Samples 4 pixels from the left at half height, the same spot as drawnAt, so that fill is
    // compared with fill.
    const auto styledFill = [](QWidget* w) {
        w->resize(w->sizeHint());
        const QImage image = w->grab().toImage();
        return image.pixelColor(4, image.height() / 2);
    };
    QPushButton* primary = makeButton(QStringLiteral("Absent"), ButtonKind::Primary);
    QPushButton* secondary = makeButton(QStringLiteral("Présent"));
    // Owns both buttons, which were made without a parent, and deletes them when the test ends.
    // They are added before it is shown, so they become visible with it.
    const std::unique_ptr<QWidget> owner(new QWidget);
    primary->setParent(owner.get());
    secondary->setParent(owner.get());
    owner->show();

    // This row is absent from the start, so its second button is the checked one and has to look
    // primary, while the first looks secondary.
    QAccessibleInterface* koné = sheet.row(1);
    EXPECT_TRUE(koné->child(2)->state().checked);
    EXPECT_EQ(sheet.drawnAt(koné->child(2)->rect()), styledFill(primary));
    EXPECT_EQ(sheet.drawnAt(koné->child(1)->rect()), styledFill(secondary));

    for (Tone tone : {Tone::Red, Tone::Green}) {
        Badge badge(QStringLiteral("absent"), tone);
        badge.show();
        // Row 1 holds the red pill and row 2 the green one. The badge reads "absent" in both
        // turns; only the fill is compared, so the text makes no difference.
        const QModelIndex status = sheet.model->index(tone == Tone::Red ? 1 : 2, 2);
        const QRect pill = PillDelegate::pillRect(sheet.view.visualRect(status), status.data().toString());
        const QImage drawn = sheet.view.viewport()->grab().toImage();
        EXPECT_EQ(drawn.pixelColor(pill.left() + 6, pill.center().y()), styledFill(&badge))
            << toneName(tone).toStdString();
    }

    // A click on a drawn button is that action.
    const QRect present = koné->child(1)->rect();
    // In a Qt scroll area the viewport receives the mouse events, so the click goes there, with
    // the button's screen position mapped back to it.
    QTest::mouseClick(sheet.view.viewport(), Qt::LeftButton, {},
                      sheet.view.viewport()->mapFromGlobal(present.center()));
    EXPECT_EQ(sheet.triggered, (QList<std::pair<int, int>>{{1, 0}}));
}

TEST(KitRecordsView, CardListShowsOneNamedCardPerRecord) {
    auto model = pupilModel();
    RecordsView view;
    view.setModel(model.get());
    view.setCards(new CardListDelegate({0, 3, 2, {{1}, {2, true}}}));
    view.setFitToRows(true);
    view.resize(420, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.horizontalHeader()->isHidden());
    // The whole record is drawn in column 0, so the other three columns are hidden and the row is
    // taller than the 44 pixels of a table row.
    for (int c : {1, 2, 3})
        EXPECT_TRUE(view.isColumnHidden(c));
    EXPECT_GT(view.rowHeight(0), 44);
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(&view)->child(1);
    EXPECT_EQ(card->text(QAccessible::Name), QStringLiteral("Koné Aïcha"));
    EXPECT_EQ(card->childCount(), 1);

    view.selectRow(1);
    // Grabbed after the selection. Row 0 stays unselected and serves as the control: the soft
    // green must appear on the chosen card and not on its neighbour.
    const QImage image = view.viewport()->grab().toImage();
    const QRect selected = view.visualRect(model->index(1, 0));
    const QRect other = view.visualRect(model->index(0, 0));
    EXPECT_EQ(image.pixelColor(selected.left() + 6, selected.center().y()), QColor(color::greenSoft));
    EXPECT_EQ(image.pixelColor(other.left() + 6, other.center().y()), QColor(color::card));
}
