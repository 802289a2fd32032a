/*
 * Tests the daily roll call: a chooser that picks class and date, and the sheet where each pupil
 * is marked. Marks are made by the accessible actions or the keyboard, then followed to the places
 * they must reach: the sheet's marks, pill and counters, the attendances table, and the outbox.
 * The rules held throughout are one whole-day row per pupil and date, updated in place, and one
 * outbox entry for each click that is saved. Rows stored before the sheet opens stand in for marks
 * that came from the server.
 */
#include "tests/support/RollCallActions.h"
#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Badge.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/RecordsView.h"
#include "ui/screens/school/RollCallScreens.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::school;
using brevaro::screens::testing::accessibleRow;
using brevaro::screens::testing::ConsoleCapture;
using brevaro::screens::testing::markAction;
using brevaro::screens::testing::payloadOf;
using brevaro::screens::testing::pressMark;
using brevaro::screens::testing::ScreenRig;

namespace {

// Also the rig's current day, as the chooser's default date shows.
const QString kDate = QStringLiteral("2025-09-15");

// Two pupils in c1 and one in c2. By last name "Ba" comes before "Diop", so s2 is the first row of
// c1's sheet and s1 the second.
struct RollCallTest : ::testing::Test {
    ScreenRig rig;
    void SetUp() override {
        rig.addClass("c1", "6e A");
        rig.addClass("c2", "5e B");
        rig.addStudent("s1", "Awa", "Diop", "c1");
        rig.addStudent("s2", "Moussa", "Ba", "c1");
        rig.addStudent("s3", "Fatou", "Ndiaye", "c2");
    }
    // Sorted by slot so that tests can index the result: "cr-3" comes before "journee".
    QList<QJsonObject> rows(const QString& student) const {
        return rig.local.rows("SELECT * FROM attendances WHERE student_id = $1 ORDER BY creneau_id",
                              {student});
    }
    // Writes a row behind the screen's back, by default a synced whole-day one. The revision is
    // always 4, a value that a locally created row does not have, so a test can tell whether it
    // was kept.
    void storeMark(const QString& id, const QString& student, const QString& classId, const QString& status,
                   int synced = 1, const QString& slot = "journee") const {
        rig.local.exec(
            "INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status, is_synced, "
            "server_revision_id) VALUES ($1, $2, $3, $4, $5, $6, $7, 4)",
            {id, student, classId, slot, kDate, status, synced});
    }
    // In the counters' order: present, absent, late, excused.
    static QList<qint64> counts(const RollCallSheet& sheet) {
        QList<qint64> n;
        for (kit::Counter* c : sheet.counters())
            n.append(c->count());
        return n;
    }
    // The status pill of a student's row, as the sheet's model gives it to
    // the pill delegate.
    struct Pill {
        QString text;
        kit::Tone tone;
    };
    // Empty when the status cell carries no tone, which is how a missing pill is told from a grey
    // one.
    static std::optional<Pill> pill(const RollCallSheet& sheet, const QString& student) {
        const QModelIndex cell = sheet.table()->model()->index(sheet.rowOf(student), 2);
        const QVariant tone = cell.data(kit::RecordsModelBase::ToneRole);
        if (!tone.isValid())
            return std::nullopt;
        return Pill{cell.data().toString(), kit::Tone(tone.toInt())};
    }
    // The highlighted statuses, as drawn: the primary green inside the
    // action's button, which must agree with its checked state.
    static QStringList checked(RollCallSheet& sheet, const QString& student) {
        // Needs a shown window, since the answer is read from pixels. A sheet already visible
        // keeps its size.
        if (!sheet.isVisible()) {
            sheet.resize(1000, 600);
            sheet.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        }
        QWidget* viewport = sheet.table()->viewport();
        // Drawn once, before the loop, so the four buttons are compared in the same picture.
        const QImage drawn = viewport->grab().toImage();
        QStringList codes;
        for (const char* code : {"present", "absent", "retard", "excuse"}) {
            QAccessibleInterface* action = markAction(sheet, student, code);
            const QRect rect = action->rect();
            // The action's rectangle is in screen coordinates, so it is mapped to the viewport
            // first. The point sampled is 4 pixels in from the left edge, at half height.
            const QPoint inside = viewport->mapFromGlobal(rect.topLeft()) + QPoint(4, rect.height() / 2);
            const bool drawnChosen = drawn.pixelColor(inside) == QColor(kit::color::green);
            // Catches a button drawn as chosen but announced as unchecked, or the reverse,
            // whatever the calling test expects.
            EXPECT_EQ(drawnChosen, action->state().checked) << code;
            if (drawnChosen)
                codes << code;
        }
        return codes;
    }
};

TEST_F(RollCallTest, SheetListsTheClassSortedWithItsThreeColumns) {
    // Checks that the address itself is admitted, as the sheet is then built directly and not
    // through navigation.
    ASSERT_TRUE(rig.admits(QStringLiteral("/appel/feuille?classe=c1&date=") + kDate));
    RollCallSheet sheet(rig.ctx, "c1", kDate);
    EXPECT_EQ(sheet.header()->title(), QStringLiteral("Feuille d'appel — 6e A"));
    EXPECT_EQ(sheet.header()->subtitle(), QStringLiteral("Étape 2/2 · 2025-09-15"));
    EXPECT_EQ(sheet.table()->headers(), (QStringList{"Élève", "Pointage", "Statut"}));
    ASSERT_EQ(sheet.table()->rowCount(), 2);
    EXPECT_EQ(sheet.table()->cellText(0, 0), QStringLiteral("Ba Moussa"));
    EXPECT_EQ(sheet.table()->cellText(1, 0), QStringLiteral("Diop Awa"));
    // A pupil without a mark shows a dash, not an assumed presence.
    EXPECT_EQ(sheet.table()->cellText(0, 2), QStringLiteral("—"));
    EXPECT_EQ(sheet.backLink()->text(), QStringLiteral("← Changer classe ou date"));
    // The four marks, in order, with their labels, named for the student.
    QStringList labels;
    QAccessibleInterface* row = accessibleRow(sheet, "s2");
    // The row has other children than the marks, so the radio buttons are picked out by their
    // role.
    for (int i = 0; i < row->childCount(); ++i)
        if (row->child(i)->role() == QAccessible::RadioButton)
            labels << row->child(i)->text(QAccessible::Name);
    EXPECT_EQ(labels, (QStringList{"Présent — Ba Moussa", "Absent — Ba Moussa", "Retard — Ba Moussa",
                                   "Excusé — Ba Moussa"}));
    EXPECT_TRUE(sheet.countersShown());
    QStringList counterLabels;
    for (kit::Counter* c : sheet.counters())
        counterLabels << c->label();
    EXPECT_EQ(counterLabels, (QStringList{"Présents", "Absents", "Retards", "Excusés"}));
}

TEST_F(RollCallTest, MarkingANewStudentThenAgainKeepsTheRowAndQueuesEachClick) {
    RollCallSheet sheet(rig.ctx, "c1", kDate);
    pressMark(sheet, "s1", "absent");

    // One press has to show everywhere at once: in the marks, the highlight, the pill and the
    // counters.
    EXPECT_EQ(sheet.marks().value("s1"), QStringLiteral("absent"));
    EXPECT_EQ(checked(sheet, "s1"), QStringList{"absent"});
    ASSERT_TRUE(pill(sheet, "s1"));
    EXPECT_EQ(pill(sheet, "s1")->text, QStringLiteral("absent"));
    EXPECT_EQ(pill(sheet, "s1")->tone, kit::Tone::Red);
    EXPECT_EQ(counts(sheet), (QList<qint64>{0, 1, 0, 0}));

    QList<QJsonObject> stored = rows("s1");
    ASSERT_EQ(stored.size(), 1);
    const QString id = stored[0].value("id").toString();
    // The id is made locally and must be a version 4 UUID: the third group starts with 4, the
    // fourth with 8, 9, a or b.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(id)
                    .hasMatch())
        << id.toStdString();
    EXPECT_EQ(stored[0].value("status").toString(), QStringLiteral("absent"));
    EXPECT_EQ(stored[0].value("class_id").toString(), QStringLiteral("c1"));
    EXPECT_EQ(stored[0].value("creneau_id").toString(), QStringLiteral("journee"));
    EXPECT_EQ(stored[0].value("date").toString(), kDate);
    // Created here and not yet sent, so the row is unsynced and has no server revision.
    EXPECT_EQ(stored[0].value("is_synced").toInt(), 0);
    EXPECT_EQ(stored[0].value("server_revision_id").toInt(), 0);

    pressMark(sheet, "s1", "present");
    pressMark(sheet, "s1", "present"); // the same status again is still a click
    stored = rows("s1");
    // Still a single row, with the id of the first press: marking again updates it and does not
    // insert another.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value("id").toString(), id);
    EXPECT_EQ(stored[0].value("status").toString(), QStringLiteral("present"));
    EXPECT_EQ(checked(sheet, "s1"), QStringList{"present"});
    EXPECT_EQ(pill(sheet, "s1")->tone, kit::Tone::Green);
    // The pupil has moved from absent to present; the old status no longer counts.
    EXPECT_EQ(counts(sheet), (QList<qint64>{1, 0, 0, 0}));

    const QList<QJsonObject> outbox = rig.outbox();
    // Three presses give three entries although the table holds one row. The repeated "present" is
    // queued like the others.
    ASSERT_EQ(outbox.size(), 3);
    const QStringList statuses{"absent", "present", "present"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(outbox[i].value("entity_type").toString(), QStringLiteral("attendance"));
        // The entry names the pupil, not the attendance row, whose id is a different one.
        EXPECT_EQ(outbox[i].value("entity_id").toString(), QStringLiteral("s1"));
        EXPECT_EQ(outbox[i].value("action").toString(), QStringLiteral("MARK_ATTENDANCE"));
        EXPECT_EQ(outbox[i].value("status").toString(), QStringLiteral("PENDING"));
        EXPECT_EQ(payloadOf(outbox[i]),
                  (QJsonObject{{"date", kDate}, {"classe_id", "c1"}, {"statut", statuses[i]}}));
    }
}

// What a screen reader finds: from the screen's own interface down to the
// row of a pupil named as the sheet shows him, his four marks, and the one
// that marks him absent.
TEST_F(RollCallTest, AScreenReaderFindsAPupilsFourMarksAndMarksHimAbsent) {
    RollCallSheet sheet(rig.ctx, "c1", kDate);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // A depth-first search that calls itself, hence a std::function: a lambda held by auto could
    // not name itself in its own body.
    std::function<QAccessibleInterface*(QAccessibleInterface*)> findRow =
        [&](QAccessibleInterface* node) -> QAccessibleInterface* {
        if (node->role() == QAccessible::Row && node->text(QAccessible::Name) == QLatin1String("Diop Awa"))
            return node;
        for (int i = 0; i < node->childCount(); ++i)
            if (QAccessibleInterface* found = findRow(node->child(i)))
                return found;
        return nullptr;
    };
    QAccessibleInterface* screen = QAccessible::queryAccessibleInterface(&sheet);
    ASSERT_NE(screen, nullptr);
    QAccessibleInterface* row = findRow(screen);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->parent()->role(), QAccessible::Table);

    QList<QAccessibleInterface*> marks;
    // The marks are the children that can be acted on; the other cells offer no action.
    for (int i = 0; i < row->childCount(); ++i)
        if (row->child(i)->actionInterface())
            marks << row->child(i);
    // Fatal, because the marks are used by index below.
    ASSERT_EQ(marks.size(), 4);
    QStringList names;
    for (QAccessibleInterface* m : marks) {
        names << m->text(QAccessible::Name);
        EXPECT_EQ(m->role(), QAccessible::RadioButton);
        EXPECT_TRUE(m->state().focusable);
        // Nothing is stored for this pupil yet, so no mark may be announced as chosen.
        EXPECT_FALSE(m->state().checked);
        EXPECT_TRUE(m->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    EXPECT_EQ(names, (QStringList{"Présent — Diop Awa", "Absent — Diop Awa", "Retard — Diop Awa",
                                  "Excusé — Diop Awa"}));
    EXPECT_EQ(marks[1]->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
              QStringList{"A"});

    // Triggers the mark as assistive software would, with no mouse or key event.
    marks[1]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(marks[1]->state().checked);
    EXPECT_FALSE(marks[0]->state().checked);
    // The last child of the row is the status cell, which has to follow the mark.
    EXPECT_EQ(row->child(row->childCount() - 1)->text(QAccessible::Name), QStringLiteral("absent"));
    const QList<QJsonObject> stored = rows("s1");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value("status").toString(), QStringLiteral("absent"));
    ASSERT_EQ(rig.outbox().size(), 1);
    EXPECT_EQ(payloadOf(rig.outbox()[0]),
              (QJsonObject{{"date", kDate}, {"classe_id", "c1"}, {"statut", "absent"}}));
    EXPECT_EQ(counts(sheet), (QList<qint64>{0, 1, 0, 0}));
}

// Tab reaches the sheet; Down moves to the next pupil; the letters and
// Space mark the focused one.
TEST_F(RollCallTest, TheKeyboardAloneTakesTheRollCall) {
    RollCallSheet sheet(rig.ctx, "c1", kDate);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // Starts from a control outside the table, so that the test proves Tab can reach it.
    sheet.backLink()->setFocus();
    QWidget* focused = sheet.backLink();
    // Limited to ten steps, so a table left out of the tab order fails the check below and does
    // not loop forever.
    for (int i = 0; i < 10 && focused != sheet.table(); ++i) {
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = QApplication::focusWidget();
    }
    ASSERT_EQ(focused, sheet.table());
    QTest::keyClick(sheet.table(), Qt::Key_R); // Ba Moussa, the first row
    QTest::keyClick(sheet.table(), Qt::Key_Down);
    // Down keeps the current action, here Retard, so one step to the right lands on Excusé. Space
    // then presses it.
    QTest::keyClick(sheet.table(), Qt::Key_Right); // Diop Awa: from Retard to Excusé
    QTest::keyClick(sheet.table(), Qt::Key_Space);
    // A letter marks directly, wherever the current action stands, and replaces the excuse just
    // set.
    QTest::keyClick(sheet.table(), Qt::Key_P);
    EXPECT_EQ(sheet.marks().value("s2"), QStringLiteral("retard"));
    EXPECT_EQ(sheet.marks().value("s1"), QStringLiteral("present"));
    EXPECT_EQ(checked(sheet, "s1"), QStringList{"present"});
    QStringList queued;
    for (const QJsonObject& row : rig.outbox())
        queued << row.value("entity_id").toString() + ":" + payloadOf(row).value("statut").toString();
    // Moving about queues nothing. The excuse stays in the queue before the mark that replaced it,
    // so the order of the presses is preserved.
    EXPECT_EQ(queued, (QStringList{"s2:retard", "s1:excuse", "s1:present"}));
}

TEST_F(RollCallTest, APulledRowReMarkedKeepsItsIdAndRevisionAndIsUnsynced) {
    storeMark("srv-9", "s2", "c1", "ABSENT");
    RollCallSheet sheet(rig.ctx, "c1", kDate);
    // Stored upper case, read as the lower-case code.
    EXPECT_EQ(checked(sheet, "s2"), QStringList{"absent"});
    EXPECT_EQ(pill(sheet, "s2")->text, QStringLiteral("absent"));
    EXPECT_EQ(counts(sheet), (QList<qint64>{0, 1, 0, 0}));

    pressMark(sheet, "s2", "retard");
    const QList<QJsonObject> stored = rows("s2");
    ASSERT_EQ(stored.size(), 1);
    // The row keeps the identity that it came with: same id and revision 4. Only its status and
    // its sync flag change, the flag going from 1 to 0 so that the new mark counts as unsent.
    EXPECT_EQ(stored[0].value("id").toString(), QStringLiteral("srv-9"));
    EXPECT_EQ(stored[0].value("status").toString(), QStringLiteral("retard"));
    EXPECT_EQ(stored[0].value("is_synced").toInt(), 0);
    EXPECT_EQ(stored[0].value("server_revision_id").toInt(), 4);
    EXPECT_EQ(pill(sheet, "s2")->tone, kit::Tone::Amber);
}

TEST_F(RollCallTest, AnyOtherStoredStatusIsAGreyPillThatNothingCounts) {
    storeMark("srv-1", "s1", "c1", "JUSTIFIED");
    storeMark("srv-2", "s2", "c1", "excuse");
    RollCallSheet sheet(rig.ctx, "c1", kDate);
    // Shown in lower case, but it is none of the four marks: no button is highlighted and no
    // counter takes it.
    EXPECT_EQ(pill(sheet, "s1")->text, QStringLiteral("justified"));
    EXPECT_EQ(pill(sheet, "s1")->tone, kit::Tone::Neutral);
    EXPECT_TRUE(checked(sheet, "s1").isEmpty());
    // An excuse has the same tone as a presence, so the two are told apart by text and counter,
    // not by colour.
    EXPECT_EQ(pill(sheet, "s2")->tone, kit::Tone::Green);
    EXPECT_EQ(counts(sheet), (QList<qint64>{0, 0, 0, 1}));
}

TEST_F(RollCallTest, DailyAndSlotRowsLiveSideBySide) {
    // Same pupil, class and date as the sheet, differing only by its slot.
    storeMark("slot-row", "s1", "c1", "absent", 1, "cr-3");
    RollCallSheet sheet(rig.ctx, "c1", kDate);
    // The slot's mark is not the day's.
    EXPECT_FALSE(sheet.marks().contains("s1"));
    pressMark(sheet, "s1", "present");
    const QList<QJsonObject> stored = rows("s1");
    // The new mark gets a row of its own; updating the slot's row would have lost that lesson's
    // absence.
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].value("creneau_id").toString(), QStringLiteral("cr-3"));
    EXPECT_EQ(stored[0].value("status").toString(), QStringLiteral("absent"));
    EXPECT_EQ(stored[0].value("id").toString(), QStringLiteral("slot-row"));
    EXPECT_EQ(stored[1].value("creneau_id").toString(), QStringLiteral("journee"));
    EXPECT_EQ(stored[1].value("status").toString(), QStringLiteral("present"));
}

TEST_F(RollCallTest, CountersHoldEveryWholeDayRowOfTheClassAndDate) {
    // s3 has moved to 5e B but was marked in 6e A that day: still counted there.
    storeMark("r1", "s3", "c1", "retard");
    storeMark("r2", "s1", "c1", "absent");
    storeMark("r3", "s2", "c2", "absent");                                        // another class
    // Moved by hand, because storeMark() writes every row on the sheet's date.
    rig.local.exec("UPDATE attendances SET date = '2025-09-14' WHERE id = 'r2'"); // another day
    RollCallSheet sheet(rig.ctx, "c1", kDate);
    // Only r1 is left: r2 is on another day and r3 in another class. The count follows the class
    // stored in the attendance row, not the pupil's present class.
    EXPECT_EQ(counts(sheet), (QList<qint64>{0, 0, 1, 0}));
    EXPECT_EQ(sheet.marks().size(), 1);
    // The moved pupil is counted but has no row here, as the table lists the pupils now in the
    // class.
    EXPECT_EQ(sheet.table()->rowCount(), 2);
}

TEST_F(RollCallTest, MarkingFromAnotherClassMovesTheOneDailyRow) {
    RollCallSheet first(rig.ctx, "c1", kDate);
    pressMark(first, "s1", "absent");
    const QString id = rows("s1")[0].value("id").toString();
    // The pupil changes class between the two sheets, so the second one, built afterwards, lists
    // him.
    rig.local.exec("UPDATE students SET class_id = 'c2' WHERE id = 's1'");
    RollCallSheet second(rig.ctx, "c2", kDate);
    pressMark(second, "s1", "present");
    const QList<QJsonObject> stored = rows("s1");
    // The class is not part of what identifies the daily row: it is overwritten while the id
    // stays, and the pupil is never marked twice for one day.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value("id").toString(), id);
    EXPECT_EQ(stored[0].value("class_id").toString(), QStringLiteral("c2"));
    EXPECT_EQ(payloadOf(rig.outbox().last()).value("classe_id").toString(), QStringLiteral("c2"));
}

TEST_F(RollCallTest, EmptyOrUnknownClassShowsTheEmptyRowAndNoCounters) {
    // A class without pupils and a class that does not exist must look the same in the table. Only
    // the first is added to the base.
    for (const char* classId : {"c-empty", "c-unknown"}) {
        if (QString(classId) == "c-empty")
            rig.addClass("c-empty", "Terminale");
        RollCallSheet sheet(rig.ctx, classId, kDate);
        EXPECT_EQ(sheet.table()->rowCount(), 0);
        EXPECT_TRUE(sheet.table()->isShowingEmptyRow());
        EXPECT_EQ(sheet.table()->emptyText(),
                  QStringLiteral("Aucun élève pour cette classe. Synchronisez si besoin."));
        EXPECT_FALSE(sheet.countersShown());
    }
    RollCallSheet unknown(rig.ctx, "c-unknown", kDate);
    // With no class to take a name from, the title falls back to a generic word.
    EXPECT_EQ(unknown.header()->title(), QStringLiteral("Feuille d'appel — Classe"));
}

TEST_F(RollCallTest, AFailedWriteIsLoggedKeepsTheHighlightAndLeavesNoHalfMark) {
    RollCallSheet sheet(rig.ctx, "c1", kDate);
    // Broken after the sheet is open, so that only the save fails and not the loading.
    rig.breakOutbox();
    ConsoleCapture console;
    pressMark(sheet, "s1", "retard");
    EXPECT_TRUE(console.containsPrefix("Erreur sauvegarde appel:"))
        << console.lines().join('\n').toStdString();
    // The screen keeps what was pressed even though nothing was stored: highlight and counters run
    // ahead of the database here.
    EXPECT_EQ(checked(sheet, "s1"), QStringList{"retard"});
    EXPECT_EQ(counts(sheet), (QList<qint64>{0, 0, 1, 0}));
    // The row and its outbox entry are one transaction: neither was kept.
    EXPECT_TRUE(rows("s1").isEmpty());
    EXPECT_TRUE(rig.outbox().isEmpty());
    // The failure goes to the console only; no dialog interrupts the roll call.
    EXPECT_TRUE(rig.t.dialogs.shown().isEmpty());
}

TEST_F(RollCallTest, OfflineBadgeFollowsTheNetworkOnBothSteps) {
    // Set before the screens are built, so they must read the state at the start and not only wait
    // for a change.
    rig.t.network.setOnline(false);
    RollCallChooser chooser(rig.ctx);
    RollCallSheet sheet(rig.ctx, "c1", kDate);
    EXPECT_TRUE(chooser.header()->isOfflineShown());
    EXPECT_TRUE(sheet.header()->isOfflineShown());
    EXPECT_EQ(qobject_cast<kit::Badge*>(sheet.header()->badge())->text(),
              QStringLiteral("Mode hors-ligne actif"));
    // The same open screens have to follow the change both ways, without being built again.
    rig.t.network.setOnline(true);
    EXPECT_FALSE(chooser.header()->isOfflineShown());
    EXPECT_FALSE(sheet.header()->isOfflineShown());
    rig.t.network.setOnline(false);
    EXPECT_TRUE(sheet.header()->isOfflineShown());
    rig.settle();
}

TEST_F(RollCallTest, ChooserListsClassesByNamePreselectsTheFirstAndToday) {
    ASSERT_TRUE(rig.admits(QStringLiteral("/appel")));
    RollCallChooser chooser(rig.ctx);
    EXPECT_EQ(chooser.header()->title(), QStringLiteral("Choisir la classe et la date"));
    EXPECT_EQ(chooser.header()->subtitle(),
              QStringLiteral("Étape 1/2 — Sélectionnez la classe et la date de l'appel journalier."));
    kit::ClassPicker* picker = chooser.classPicker();
    // Two classes plus the prompt, which takes the first place in the list.
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Sélectionner une classe"));
    EXPECT_EQ(picker->itemText(1), QStringLiteral("5e B"));
    EXPECT_EQ(picker->itemText(2), QStringLiteral("6e A"));
    // The first real class is chosen, not the prompt; "5e B" sorts before "6e A" although it was
    // added second.
    EXPECT_EQ(picker->value(), QStringLiteral("c2"));
    EXPECT_EQ(chooser.dateField()->isoValue(), kDate);
    EXPECT_EQ(chooser.openButton()->text(), QStringLiteral("Ouvrir la feuille d'appel →"));
    EXPECT_TRUE(chooser.openButton()->isEnabled());
    EXPECT_EQ(chooser.sheetAddress(), QStringLiteral("/appel/feuille?classe=c2&date=2025-09-15"));

    // An empty value stands for the prompt: without a class there is no sheet to open.
    picker->setValue(QString());
    EXPECT_FALSE(chooser.openButton()->isEnabled());
    picker->setValue("c1");
    chooser.dateField()->setIsoValue("2030-01-02"); // any date, past or future
    EXPECT_TRUE(chooser.openButton()->isEnabled());
    // The address is built from the current choices, so it follows both the picker and the date.
    EXPECT_EQ(chooser.sheetAddress(), QStringLiteral("/appel/feuille?classe=c1&date=2030-01-02"));
}

TEST_F(RollCallTest, ChooserWithoutClassesHasADisabledButton) {
    // Pupils are deleted first, so that none is left naming a class that is gone.
    rig.local.exec("DELETE FROM students");
    rig.local.exec("DELETE FROM classes");
    RollCallChooser chooser(rig.ctx);
    EXPECT_EQ(chooser.classPicker()->optionCount(), 0);
    EXPECT_FALSE(chooser.openButton()->isEnabled());
}

} // namespace
