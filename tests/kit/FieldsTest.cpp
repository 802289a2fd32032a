#include "ui/kit/Fields.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace brevaro::kit;

namespace {

QList<QJsonObject> students() {
    return {QJsonObject{{"id", "s1"}, {"first_name", "Aïcha"}, {"last_name", "Koné"}},
            QJsonObject{{"id", "s2"}, {"first_name", "Moussa"}, {"last_name", "Traoré"}},
            QJsonObject{{"id", "s3"}, {"first_name", "Élodie"}, {"last_name", "Kouassi"}},
            QJsonObject{{"id", 4}, {"first_name", "Ibrahim"}, {"last_name", "Coulibaly"}},
            QJsonObject{{"id", "s5"}, {"first_name", "Fatou"}, {"last_name", "Konaté"}}};
}

QStringList shownIds(const StudentPicker& picker) {
    QStringList ids;
    for (int i = 0; i < picker.list()->count(); ++i) {
        const QString id = picker.list()->itemData(i).toString();
        if (!id.isEmpty())
            ids << id;
    }
    return ids;
}

} // namespace

TEST(KitStudentPicker, SearchAsYouTypeFiltersByEveryWordIgnoringCaseAndAccents) {
    StudentPicker picker;
    picker.setStudents(students());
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
}

TEST(KitStudentPicker, KeepsTheChoiceWhileItStaysVisibleAndPicksALoneMatch) {
    StudentPicker picker;
    picker.setStudents(students());
    QSignalSpy changed(&picker, &StudentPicker::studentChanged);
    EXPECT_EQ(picker.selectedStudentId(), QString()) << "the placeholder comes first";
    EXPECT_EQ(picker.list()->itemText(0), StudentPicker::kPlaceholder);
    ASSERT_TRUE(picker.selectStudent(QStringLiteral("s5")));
    EXPECT_EQ(picker.selectedStudent().value("first_name").toString(), QStringLiteral("Fatou"));
    picker.setFilterText(QStringLiteral("kon"));
    EXPECT_EQ(picker.selectedStudentId(), QStringLiteral("s5"));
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
    EXPECT_EQ(picker.list()->currentText(), QStringLiteral("Coulibaly Ibrahim"));
    picker.setLabelFunction([](const QJsonObject& r) { return r.value("first_name").toString(); });
    EXPECT_EQ(picker.list()->currentText(), QStringLiteral("Ibrahim"));
}

TEST(KitClassPicker, ListsClassesAfterThePlaceholderWithIdsAsText) {
    ClassPicker picker;
    QSignalSpy changed(&picker, &ClassPicker::classChanged);
    picker.setClasses({QJsonObject{{"id", "c1"}, {"name", "6e A"}},
                       QJsonObject{{"id", 812}, {"name", "5e B"}},
                       QJsonObject{{"id", 12.5}, {"name", "Odd"}}});
    EXPECT_EQ(picker.count(), 4);
    EXPECT_EQ(picker.itemText(0), QStringLiteral("Sélectionner une classe"));
    EXPECT_EQ(picker.selectedClassId(), QString());
    picker.selectFirstClass();
    EXPECT_EQ(picker.selectedClassId(), QStringLiteral("c1"));
    EXPECT_EQ(picker.selectedClassName(), QStringLiteral("6e A"));
    ASSERT_TRUE(picker.setValue(QStringLiteral("812")));
    EXPECT_EQ(picker.itemData(3).toString(), QStringLiteral("12.5"));
    // Refilling keeps a class that is still there, drops one that is gone.
    picker.setClasses({QJsonObject{{"id", 812}, {"name", "5e B"}}});
    EXPECT_EQ(picker.selectedClassId(), QStringLiteral("812"));
    picker.setClasses({QJsonObject{{"id", "c9"}, {"name", "CM2"}}});
    EXPECT_EQ(picker.selectedClassId(), QString());
    EXPECT_EQ(changed.count(), 3);
}

TEST(KitDateField, ReadsAndWritesIsoDates) {
    DateField field(QStringLiteral("Date"));
    EXPECT_TRUE(field.calendarPopup());
    ASSERT_TRUE(field.setIsoValue(QStringLiteral("2025-09-15")));
    EXPECT_EQ(field.isoValue(), QStringLiteral("2025-09-15"));
    EXPECT_EQ(field.text(), QStringLiteral("15/09/2025"));
    EXPECT_FALSE(field.setIsoValue(QStringLiteral("2025-02-30")));
    EXPECT_FALSE(field.setIsoValue(QStringLiteral("15/09/2025")));
    EXPECT_EQ(field.isoValue(), QStringLiteral("2025-09-15"));
    EXPECT_EQ(field.accessibleName(), QStringLiteral("Date"));
}
