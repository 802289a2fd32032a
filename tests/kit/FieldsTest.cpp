/*
 * Exercises the form fields for students, classes, dates and times through their public calls,
 * simulated keys and clicks, and the models and signals behind them. A short fixed list of
 * students feeds the picker tests that do not need a whole school, and two helpers read the
 * visible rows and the current row from the list itself, not from the picker's getters. Where
 * input depends on layout or focus, the widget is shown and its window awaited first.
 */
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/StudentListModel.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace brevaro::kit;

namespace {

// The order matters: tests reach students by row and cut the list with mid(3). Koné and Konaté
// share "kon" so that one search can match two students, and the id "4" breaks the "s" pattern so
// that nothing can lean on it.
QList<StudentChoice> students() {
    return {{"s1", "Aïcha", "Koné"},
            {"s2", "Moussa", "Traoré"},
            {"s3", "Élodie", "Kouassi"},
            {"4", "Ibrahim", "Coulibaly"},
            {"s5", "Fatou", "Konaté"}};
}

// Collects the ids in row order from the model the list displays, so it sees the filtered result.
// The placeholder row has no id and is skipped, which leaves students only.
QStringList shownIds(const StudentPicker& picker) {
    QStringList ids;
    const QAbstractItemModel* model = picker.list()->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        const QString id = model->index(i, 0).data(StudentListModel::IdRole).toString();
        if (!id.isEmpty())
            ids << id;
    }
    return ids;
}

// What the list shows as chosen.
QString shownChoice(const StudentPicker& picker) {
    return picker.list()->currentIndex().data().toString();
}

} // namespace

TEST(KitStudentPicker, SearchAsYouTypeFiltersByEveryWordIgnoringCaseAndAccents) {
    StudentPicker picker;
    picker.setStudents(students());
    // Each typed word must occur somewhere in the student's names, in any order and not
    // necessarily in the same name. "KONE" finds Koné but not Konaté, because accents are dropped
    // while the letters must still match.
    const struct {
        const char* typed;
        QStringList ids;
    } cases[] = {
        {"", {"s1", "s2", "s3", "4", "s5"}},
        {"kon", {"s1", "s5"}},
        {"KONE", {"s1"}},
        {"aicha", {"s1"}},
        {"elodie", {"s3"}},
        {"moussa traore", {"s2"}},
        {"traoré  MOUSSA", {"s2"}},
        {"ko ou", {"s3", "s5"}}, // Kouassi, and Konaté Fatou
        {"zz", {}},
    };
    for (const auto& c : cases) {
        // keyClicks adds to what is already in the field, so without this each case would search
        // for its own text glued to the previous one.
        picker.searchField()->clear();
        const QString typed = QString::fromUtf8(c.typed);
        // Type it where QTest can; it only knows ASCII keys.
        if (std::all_of(typed.begin(), typed.end(), [](QChar ch) { return ch.unicode() < 128; }))
            QTest::keyClicks(picker.searchField(), typed);
        else
            picker.searchField()->setText(typed);
        EXPECT_EQ(shownIds(picker), c.ids) << c.typed;
        EXPECT_EQ(picker.visibleCount(), c.ids.size()) << c.typed;
    }
    // A list read again while a search stands is filtered by it at once.
    picker.setFilterText(QStringLiteral("kon"));
    // Only Coulibaly and Konaté are left by mid(3), and the standing "kon" filter then hides
    // Coulibaly.
    picker.setStudents(students().mid(3));
    EXPECT_EQ(shownIds(picker), QStringList{QStringLiteral("s5")});
}

TEST(KitStudentPicker, KeepsTheChoiceWhileItStaysVisibleAndPicksALoneMatch) {
    StudentPicker picker;
    picker.setStudents(students());
    QSignalSpy changed(&picker, &StudentPicker::studentChanged);
    EXPECT_EQ(picker.selectedStudentId(), QString()) << "the placeholder comes first";
    EXPECT_EQ(picker.list()->model()->index(0, 0).data().toString(), StudentPicker::kPlaceholder);
    ASSERT_TRUE(picker.selectStudent(QStringLiteral("s5")));
    EXPECT_EQ(picker.selectedStudent().firstName, QStringLiteral("Fatou"));
    picker.setFilterText(QStringLiteral("kon"));
    EXPECT_EQ(picker.selectedStudentId(), QStringLiteral("s5"));
    // The filter hides s5, the current choice, and leaves Moussa as the only student, so the
    // choice moves to s2 without a click. With no match at all, as for "zz" below, the choice
    // becomes empty.
    picker.setFilterText(QStringLiteral("moussa"));
    EXPECT_EQ(picker.selectedStudentId(), QStringLiteral("s2"));
    picker.setFilterText(QStringLiteral("zz"));
    EXPECT_EQ(picker.selectedStudentId(), QString());
    // Selecting a student hidden by the filter clears the filter.
    ASSERT_TRUE(picker.selectStudent(QStringLiteral("4")));
    EXPECT_TRUE(picker.filterText().isEmpty());
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(changed.last().first().toString(), QStringLiteral("4"));
    // Rows read last name then first name unless the screen says otherwise.
    EXPECT_EQ(shownChoice(picker), QStringLiteral("Coulibaly Ibrahim"));
    // Changing the label function must redraw the rows already in the list: the chosen student
    // stays the same and only the text differs.
    picker.setLabelFunction([](const StudentChoice& s) { return s.firstName; });
    EXPECT_EQ(shownChoice(picker), QStringLiteral("Ibrahim"));
}

TEST(KitSelector, SizedForFourteenCharactersAndBuildsItsPopupOnlyWhenOpened) {
    // The product's size: what the minimum-contents policy gives a plain
    // combo box, for short and long options and in a larger font.
    const auto popupBuilt = [](const QComboBox& box) { return box.findChild<QAbstractItemView*>() != nullptr; };
    // 0 leaves the default font alone; 18 is set on both boxes, so the sizes are compared under
    // equal conditions.
    for (const int points : {0, 18}) {
        Selector selector(QStringLiteral("Décision médicale / Orientation"));
        QComboBox reference;
        reference.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        reference.setMinimumContentsLength(14);
        if (points > 0) {
            QFont font = selector.font();
            font.setPointSize(points);
            selector.setFont(font);
            reference.setFont(font);
        }
        // The second label is far longer than fourteen characters. Under the reference's policy
        // the size hint follows the minimum length and not the items, so a selector that grew with
        // its options would differ here.
        for (const char* label : {"Retour en classe", "Évacuation vers un centre de santé avec les parents"}) {
            selector.addOption(QString::fromUtf8(label), QString::fromUtf8(label));
            reference.addItem(QString::fromUtf8(label));
        }
        EXPECT_EQ(selector.sizeHint(), reference.sizeHint()) << points;
        EXPECT_EQ(selector.minimumSizeHint(), reference.minimumSizeHint()) << points;
    }

    Selector selector(QStringLiteral("Type de signalement"));
    selector.setPlaceholder(QStringLiteral("-- Choisir --"));
    selector.addOption(QStringLiteral("Retard"), QStringLiteral("retard"));
    selector.addOption(QStringLiteral("Absence"), QStringLiteral("absence"));
    selector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&selector));
    // The check looks for a child view because QComboBox::view() creates the popup when asked, and
    // calling it here would spoil the result. That is why view() is used only after showPopup().
    EXPECT_FALSE(popupBuilt(selector)) << "a selector shown but never opened has no popup";
    QTest::keyClick(&selector, Qt::Key_Down);
    EXPECT_EQ(selector.value(), QStringLiteral("retard"));
    selector.showPopup();
    ASSERT_TRUE(popupBuilt(selector));
    EXPECT_TRUE(selector.view()->isVisible());
    // Three rows are the placeholder plus two options. Row 1 is current because the Down key moved
    // the choice there while the popup was still closed.
    EXPECT_EQ(selector.view()->model()->rowCount(), 3);
    EXPECT_EQ(selector.view()->currentIndex().row(), 1);
    selector.hidePopup();
}

TEST(KitClassPicker, ListsClassesAfterThePlaceholder) {
    ClassPicker picker;
    QSignalSpy changed(&picker, &ClassPicker::classChanged);
    picker.setOptions({{"6e A", "c1"}, {"5e B", "812"}});
    EXPECT_EQ(picker.count(), 3);
    EXPECT_EQ(picker.itemText(0), QStringLiteral("Sélectionner une classe"));
    EXPECT_EQ(picker.selectedClassId(), QString());
    picker.selectFirstClass();
    EXPECT_EQ(picker.selectedClassId(), QStringLiteral("c1"));
    EXPECT_EQ(picker.selectedClassName(), QStringLiteral("6e A"));
    ASSERT_TRUE(picker.setValue(QStringLiteral("812")));
    // The placeholder takes row 0, so the second class sits at row 2, with its id as the item's
    // data.
    EXPECT_EQ(picker.itemData(2).toString(), QStringLiteral("812"));
    // Refilling keeps a class that is still there, drops one that is gone.
    picker.setOptions({{"5e B", "812"}});
    EXPECT_EQ(picker.selectedClassId(), QStringLiteral("812"));
    picker.setOptions({{"CM2", "c9"}});
    EXPECT_EQ(picker.selectedClassId(), QString());
    // The three changes are to c1, to 812 and to no class. The first fill adds none, since the
    // placeholder stays chosen, and neither does the refill that keeps 812.
    EXPECT_EQ(changed.count(), 3);
}

TEST(KitDateField, ReadsAndWritesIsoDates) {
    DateField field(QStringLiteral("Date"));
    EXPECT_TRUE(field.calendarPopup());
    ASSERT_TRUE(field.setIsoValue(QStringLiteral("2025-09-15")));
    EXPECT_EQ(field.isoValue(), QStringLiteral("2025-09-15"));
    EXPECT_EQ(field.text(), QStringLiteral("15/09/2025"));
    // 30 February has the right shape but is no real day, and the next line passes the display
    // format, which is not accepted as input. Both refusals must leave the earlier value
    // untouched.
    EXPECT_FALSE(field.setIsoValue(QStringLiteral("2025-02-30")));
    EXPECT_FALSE(field.setIsoValue(QStringLiteral("15/09/2025")));
    EXPECT_EQ(field.isoValue(), QStringLiteral("2025-09-15"));
    EXPECT_EQ(field.accessibleName(), QStringLiteral("Date"));
}

TEST(KitStudentPicker, ArrowsFromTheSearchAndClicksInTheListChoose) {
    StudentPicker picker;
    picker.setStudents(students());
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    QTest::keyClick(picker.searchField(), Qt::Key_Down);
    EXPECT_EQ(picker.selectedStudentId(), QStringLiteral("s1")) << "the first student under the placeholder";
    QTest::keyClick(picker.searchField(), Qt::Key_Down);
    EXPECT_EQ(picker.selectedStudentId(), QStringLiteral("s2"));
    // Keyboard focus is only given to an active window, and some test platforms never activate
    // one, so focus is required only when the window is active.
    EXPECT_TRUE(picker.searchField()->hasFocus() || !picker.isActiveWindow()) << "typing stays in the search";
    QTest::keyClick(picker.searchField(), Qt::Key_Up);
    QTest::keyClick(picker.searchField(), Qt::Key_Up);
    EXPECT_EQ(picker.selectedStudentId(), QString()) << "back on the placeholder";

    // Row 5 is the fifth student because the placeholder holds row 0. visualRect gives viewport
    // coordinates, so the click below goes to the viewport and not to the list.
    const QModelIndex fifth = picker.list()->model()->index(5, 0);
    QTest::mouseClick(picker.list()->viewport(), Qt::LeftButton, {}, picker.list()->visualRect(fifth).center());
    EXPECT_EQ(picker.selectedStudentId(), QStringLiteral("s5"));
    EXPECT_EQ(picker.selectedStudent().lastName, QStringLiteral("Konaté"));

    // Without a placeholder a screen preselects the first student.
    picker.setPlaceholder(QString());
    picker.setStudents(students());
    picker.selectFirstStudent();
    EXPECT_EQ(picker.selectedStudentId(), QStringLiteral("s1"));
    EXPECT_EQ(shownChoice(picker), QStringLiteral("Koné Aïcha"));
    picker.setStudents({});
    EXPECT_EQ(picker.selectedStudentId(), QString()) << "a student who left the list is no longer chosen";
}

TEST(KitStudentPicker, AWholeSchoolIsRowsOfAModelNotWidgets) {
    QList<StudentChoice> school;
    // i % 50 spreads the 2000 pupils over Famille0 to Famille49, 40 in each. Pupil 1234 would have
    // been a Famille34, so giving that one another name leaves the 40 of Famille7 intact.
    for (int i = 0; i < 2000; ++i)
        school.append({QStringLiteral("e%1").arg(i), QStringLiteral("Prénom%1").arg(i),
                       i == 1234 ? QStringLiteral("Ouédraogo") : QStringLiteral("Famille%1").arg(i % 50)});
    StudentPicker picker;
    // Counted before the list is filled, so a widget made for even one row would raise the number
    // checked after the window is shown.
    const int widgetsBefore = int(picker.findChildren<QWidget*>().size());
    picker.setStudents(school);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    EXPECT_EQ(picker.findChildren<QWidget*>().size(), widgetsBefore);
    EXPECT_EQ(picker.visibleCount(), 2000);
    // Matching on part of a word is harmless here: "famille7" does not occur in Famille17, and the
    // numbers stop at 49, so there is no Famille70.
    QTest::keyClicks(picker.searchField(), QStringLiteral("famille7"));
    EXPECT_EQ(picker.visibleCount(), 40) << "every fiftieth pupil is a Famille7";
    picker.setFilterText(QStringLiteral("ouedraogo"));
    EXPECT_EQ(picker.selectedStudentId(), QStringLiteral("e1234"));

    // Screen readers see the rows as the list's children, named by their label.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(picker.list());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Élève"));
    bool found = false;
    // The "ouedraogo" filter still stands, so the match is looked for by name among the children,
    // without relying on its position.
    for (int i = 0; i < list->childCount(); ++i) {
        if (QAccessibleInterface* child = list->child(i); child && child->text(QAccessible::Name) == "Ouédraogo Prénom1234")
            found = true;
    }
    EXPECT_TRUE(found);
}

TEST(KitDateField, AnEmptyDateReadsEmptyUntilADayIsChosen) {
    DateField field(QStringLiteral("Date de début *"));
    field.setEmptyAllowed(true);
    EXPECT_TRUE(field.isEmpty());
    EXPECT_EQ(field.isoValue(), QString());
    EXPECT_EQ(field.text(), DateField::kEmptyText);
    EXPECT_EQ(fieldValue(&field), QString());

    QSignalSpy changed(&field, &DateField::isoValueChanged);
    // An empty string is a valid value for this field, so both setting and erasing the date return
    // true and are announced, the second with an empty string.
    ASSERT_TRUE(field.setIsoValue(QStringLiteral("2026-03-02")));
    EXPECT_EQ(field.text(), QStringLiteral("02/03/2026"));
    EXPECT_EQ(changed.last().first().toString(), QStringLiteral("2026-03-02"));
    ASSERT_TRUE(field.setIsoValue(QString()));
    EXPECT_TRUE(field.isEmpty());
    EXPECT_EQ(changed.last().first().toString(), QString());
    EXPECT_FALSE(field.setIsoValue(QStringLiteral("1900-01-01"))) << "the stand-in for no date is no date";

    // The arrows and typing start from a real day, not from the stand-in.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // The field is empty at this point, so Up lands on today itself and not on the day after.
    QTest::keyClick(&field, Qt::Key_Up);
    EXPECT_EQ(field.isoValue(), today);
    field.clear();
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    // The day comes first in the display, so the typed 15 goes into the day section. Only the day
    // is checked, as month and year depend on when the test runs.
    QTest::keyClicks(&field, QStringLiteral("15"));
    EXPECT_FALSE(field.isEmpty());
    EXPECT_EQ(field.date().day(), 15) << field.text().toStdString();
    // Selecting everything and erasing empties it again.
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_Delete);
    EXPECT_TRUE(field.isEmpty());

    // A field that must hold a date refuses to be emptied.
    DateField required(QStringLiteral("Date"));
    // Without setEmptyAllowed the field starts on today's date, and the refused empty value leaves
    // it there.
    EXPECT_FALSE(required.setIsoValue(QString()));
    EXPECT_EQ(required.isoValue(), today);
}

TEST(KitDateField, ThePickerOffersNoDayBeforeItsMinimumButTheFieldKeepsAnEarlierDate) {
    DateField end(QStringLiteral("Date de fin *"));
    end.setEmptyAllowed(true);
    ASSERT_TRUE(end.setIsoValue(QStringLiteral("2026-03-01")));
    // The minimum lies after the date already held. QDateEdit's own minimum would pull the value
    // up to 10 March; this one limits the calendar only, so 1 March stays and the screen can
    // explain the error.
    end.setPickerMinimum(QDate(2026, 3, 10));
    // Opening the popup: the calendar starts at the minimum, the value stays.
    QCalendarWidget* calendar = end.calendar();
    calendar->window()->show();
    EXPECT_EQ(calendar->minimumDate(), QDate(2026, 3, 10));
    EXPECT_EQ(end.isoValue(), QStringLiteral("2026-03-01")) << "the screen says why it is refused";
    calendar->window()->hide();

    // An empty field opens on the minimum when it lies ahead; a chosen day is taken.
    end.clear();
    // Counted from today so that the minimum lies ahead whenever the test runs. The calendar
    // highlights that day, but the field stays empty until a day is clicked.
    end.setPickerMinimum(QDate::currentDate().addDays(40));
    calendar->window()->show();
    EXPECT_EQ(calendar->selectedDate(), QDate::currentDate().addDays(40));
    EXPECT_TRUE(end.isEmpty()) << "opening the calendar chooses nothing";
    // Emitting the signal stands in for a mouse click on the day, which would otherwise need its
    // position in the calendar grid.
    emit calendar->clicked(QDate::currentDate().addDays(41));
    calendar->window()->hide();
    EXPECT_EQ(end.date(), QDate::currentDate().addDays(41));
}

TEST(KitTimeField, HoursAndMinutesAsText) {
    TimeField field(QStringLiteral("Heure d'arrivée *"));
    EXPECT_EQ(field.timeText(), QTime::currentTime().toString(QStringLiteral("HH:mm")));
    ASSERT_TRUE(field.setTimeText(QStringLiteral("07:05")));
    EXPECT_EQ(field.text(), QStringLiteral("07:05"));
    EXPECT_EQ(fieldValue(&field), QStringLiteral("07:05"));
    // In turn: missing leading zeros, an hour past 23, a wrong separator, no text, and a minute
    // past 59. None of them may disturb the 07:05 set before.
    for (const char* bad : {"7:5", "24:00", "12h30", "", "12:60"})
        EXPECT_FALSE(field.setTimeText(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(field.timeText(), QStringLiteral("07:05"));
    QSignalSpy changed(&field, &TimeField::timeTextChanged);
    // Up steps the current section, so the hour is selected first: 07:05 becomes 08:05, with the
    // minutes unchanged.
    field.setCurrentSection(QDateTimeEdit::HourSection);
    QTest::keyClick(&field, Qt::Key_Up);
    EXPECT_EQ(field.timeText(), QStringLiteral("08:05"));
    EXPECT_EQ(changed.last().first().toString(), QStringLiteral("08:05"));
}
