#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Badge.h"
#include "ui/kit/Card.h"
#include "ui/kit/DataTable.h"
#include "ui/kit/Fields.h"
#include "ui/kit/PageHeader.h"
#include "ui/screens/school/RollCallScreens.h"

#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::school;
using brevaro::screens::testing::ConsoleCapture;
using brevaro::screens::testing::payloadOf;
using brevaro::screens::testing::ScreenRig;

namespace {

const QString kDate = QStringLiteral("2025-09-15");

struct RollCallTest : ::testing::Test {
    ScreenRig rig;
    void SetUp() override {
        rig.addClass("c1", "6e A");
        rig.addClass("c2", "5e B");
        rig.addStudent("s1", "Awa", "Diop", "c1");
        rig.addStudent("s2", "Moussa", "Ba", "c1");
        rig.addStudent("s3", "Fatou", "Ndiaye", "c2");
    }
    QList<QJsonObject> rows(const QString& student) const {
        return rig.local.rows("SELECT * FROM attendances WHERE student_id = $1 ORDER BY creneau_id",
                              {student});
    }
    void storeMark(const QString& id, const QString& student, const QString& classId, const QString& status,
                   int synced = 1, const QString& slot = "journee") const {
        rig.local.exec(
            "INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status, is_synced, "
            "server_revision_id) VALUES ($1, $2, $3, $4, $5, $6, $7, 4)",
            {id, student, classId, slot, kDate, status, synced});
    }
    static QList<qint64> counts(const RollCallSheet& sheet) {
        QList<qint64> n;
        for (kit::Counter* c : sheet.counters())
            n.append(c->count());
        return n;
    }
    static kit::Badge* pill(const RollCallSheet& sheet, const QString& student) {
        return qobject_cast<kit::Badge*>(sheet.table()->cellWidget(sheet.rowOf(student), 2));
    }
    // The highlighted buttons, as drawn: the primary kind, which must agree
    // with the checked state (a click toggles that before the sheet answers).
    static QStringList checked(const RollCallSheet& sheet, const QString& student) {
        QStringList codes;
        for (const char* code : {"present", "absent", "retard", "excuse"}) {
            QPushButton* button = sheet.markButton(student, code);
            const bool drawnChosen = button->property("kind").toString() == QLatin1String("primary");
            EXPECT_EQ(drawnChosen, button->isChecked()) << code;
            if (drawnChosen)
                codes << code;
        }
        return codes;
    }
};

TEST_F(RollCallTest, SheetListsTheClassSortedWithItsThreeColumns) {
    ASSERT_TRUE(rig.admits(QStringLiteral("/appel/feuille?classe=c1&date=") + kDate));
    RollCallSheet sheet(rig.ctx, "c1", kDate);
    EXPECT_EQ(sheet.header()->title(), QStringLiteral("Feuille d'appel — 6e A"));
    EXPECT_EQ(sheet.header()->subtitle(), QStringLiteral("Étape 2/2 · 2025-09-15"));
    EXPECT_EQ(sheet.table()->headers(), (QStringList{"Élève", "Pointage", "Statut"}));
    ASSERT_EQ(sheet.table()->rowCount(), 2);
    EXPECT_EQ(sheet.table()->cellText(0, 0), QStringLiteral("Ba Moussa"));
    EXPECT_EQ(sheet.table()->cellText(1, 0), QStringLiteral("Diop Awa"));
    EXPECT_EQ(sheet.table()->cellText(0, 2), QStringLiteral("—"));
    EXPECT_EQ(sheet.backLink()->text(), QStringLiteral("← Changer classe ou date"));
    // The four buttons, in order, with their labels.
    QStringList labels;
    for (QPushButton* b : sheet.table()->cellWidget(0, 1)->findChildren<QPushButton*>())
        labels << b->text();
    EXPECT_EQ(labels, (QStringList{"Présent", "Absent", "Retard", "Excusé"}));
    EXPECT_TRUE(sheet.countersShown());
    QStringList counterLabels;
    for (kit::Counter* c : sheet.counters())
        counterLabels << c->label();
    EXPECT_EQ(counterLabels, (QStringList{"Présents", "Absents", "Retards", "Excusés"}));
}

TEST_F(RollCallTest, MarkingANewStudentThenAgainKeepsTheRowAndQueuesEachClick) {
    RollCallSheet sheet(rig.ctx, "c1", kDate);
    sheet.markButton("s1", "absent")->click();

    EXPECT_EQ(sheet.marks().value("s1"), QStringLiteral("absent"));
    EXPECT_EQ(checked(sheet, "s1"), QStringList{"absent"});
    ASSERT_NE(pill(sheet, "s1"), nullptr);
    EXPECT_EQ(pill(sheet, "s1")->text(), QStringLiteral("absent"));
    EXPECT_EQ(pill(sheet, "s1")->tone(), kit::Tone::Red);
    EXPECT_EQ(counts(sheet), (QList<qint64>{0, 1, 0, 0}));

    QList<QJsonObject> stored = rows("s1");
    ASSERT_EQ(stored.size(), 1);
    const QString id = stored[0].value("id").toString();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(id)
                    .hasMatch())
        << id.toStdString();
    EXPECT_EQ(stored[0].value("status").toString(), QStringLiteral("absent"));
    EXPECT_EQ(stored[0].value("class_id").toString(), QStringLiteral("c1"));
    EXPECT_EQ(stored[0].value("creneau_id").toString(), QStringLiteral("journee"));
    EXPECT_EQ(stored[0].value("date").toString(), kDate);
    EXPECT_EQ(stored[0].value("is_synced").toInt(), 0);
    EXPECT_EQ(stored[0].value("server_revision_id").toInt(), 0);

    sheet.markButton("s1", "present")->click();
    sheet.markButton("s1", "present")->click(); // the same status again is still a click
    stored = rows("s1");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value("id").toString(), id);
    EXPECT_EQ(stored[0].value("status").toString(), QStringLiteral("present"));
    EXPECT_EQ(checked(sheet, "s1"), QStringList{"present"});
    EXPECT_EQ(pill(sheet, "s1")->tone(), kit::Tone::Green);
    EXPECT_EQ(counts(sheet), (QList<qint64>{1, 0, 0, 0}));

    const QList<QJsonObject> outbox = rig.outbox();
    ASSERT_EQ(outbox.size(), 3);
    const QStringList statuses{"absent", "present", "present"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(outbox[i].value("entity_type").toString(), QStringLiteral("attendance"));
        EXPECT_EQ(outbox[i].value("entity_id").toString(), QStringLiteral("s1"));
        EXPECT_EQ(outbox[i].value("action").toString(), QStringLiteral("MARK_ATTENDANCE"));
        EXPECT_EQ(outbox[i].value("status").toString(), QStringLiteral("PENDING"));
        EXPECT_EQ(payloadOf(outbox[i]),
                  (QJsonObject{{"date", kDate}, {"classe_id", "c1"}, {"statut", statuses[i]}}));
    }
}

TEST_F(RollCallTest, APulledRowReMarkedKeepsItsIdAndRevisionAndIsUnsynced) {
    storeMark("srv-9", "s2", "c1", "ABSENT");
    RollCallSheet sheet(rig.ctx, "c1", kDate);
    // Stored upper case, read as the lower-case code.
    EXPECT_EQ(checked(sheet, "s2"), QStringList{"absent"});
    EXPECT_EQ(pill(sheet, "s2")->text(), QStringLiteral("absent"));
    EXPECT_EQ(counts(sheet), (QList<qint64>{0, 1, 0, 0}));

    sheet.markButton("s2", "retard")->click();
    const QList<QJsonObject> stored = rows("s2");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value("id").toString(), QStringLiteral("srv-9"));
    EXPECT_EQ(stored[0].value("status").toString(), QStringLiteral("retard"));
    EXPECT_EQ(stored[0].value("is_synced").toInt(), 0);
    EXPECT_EQ(stored[0].value("server_revision_id").toInt(), 4);
    EXPECT_EQ(pill(sheet, "s2")->tone(), kit::Tone::Amber);
}

TEST_F(RollCallTest, AnyOtherStoredStatusIsAGreyPillThatNothingCounts) {
    storeMark("srv-1", "s1", "c1", "JUSTIFIED");
    storeMark("srv-2", "s2", "c1", "excuse");
    RollCallSheet sheet(rig.ctx, "c1", kDate);
    EXPECT_EQ(pill(sheet, "s1")->text(), QStringLiteral("justified"));
    EXPECT_EQ(pill(sheet, "s1")->tone(), kit::Tone::Neutral);
    EXPECT_TRUE(checked(sheet, "s1").isEmpty());
    EXPECT_EQ(pill(sheet, "s2")->tone(), kit::Tone::Green);
    EXPECT_EQ(counts(sheet), (QList<qint64>{0, 0, 0, 1}));
}

TEST_F(RollCallTest, DailyAndSlotRowsLiveSideBySide) {
    storeMark("slot-row", "s1", "c1", "absent", 1, "cr-3");
    RollCallSheet sheet(rig.ctx, "c1", kDate);
    // The slot's mark is not the day's.
    EXPECT_FALSE(sheet.marks().contains("s1"));
    sheet.markButton("s1", "present")->click();
    const QList<QJsonObject> stored = rows("s1");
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
    rig.local.exec("UPDATE attendances SET date = '2025-09-14' WHERE id = 'r2'"); // another day
    RollCallSheet sheet(rig.ctx, "c1", kDate);
    EXPECT_EQ(counts(sheet), (QList<qint64>{0, 0, 1, 0}));
    EXPECT_EQ(sheet.marks().size(), 1);
    EXPECT_EQ(sheet.table()->rowCount(), 2);
}

TEST_F(RollCallTest, MarkingFromAnotherClassMovesTheOneDailyRow) {
    RollCallSheet first(rig.ctx, "c1", kDate);
    first.markButton("s1", "absent")->click();
    const QString id = rows("s1")[0].value("id").toString();
    rig.local.exec("UPDATE students SET class_id = 'c2' WHERE id = 's1'");
    RollCallSheet second(rig.ctx, "c2", kDate);
    second.markButton("s1", "present")->click();
    const QList<QJsonObject> stored = rows("s1");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value("id").toString(), id);
    EXPECT_EQ(stored[0].value("class_id").toString(), QStringLiteral("c2"));
    EXPECT_EQ(payloadOf(rig.outbox().last()).value("classe_id").toString(), QStringLiteral("c2"));
}

TEST_F(RollCallTest, EmptyOrUnknownClassShowsTheEmptyRowAndNoCounters) {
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
    EXPECT_EQ(unknown.header()->title(), QStringLiteral("Feuille d'appel — Classe"));
}

TEST_F(RollCallTest, AFailedWriteIsLoggedKeepsTheHighlightAndLeavesNoHalfMark) {
    RollCallSheet sheet(rig.ctx, "c1", kDate);
    rig.breakOutbox();
    ConsoleCapture console;
    sheet.markButton("s1", "retard")->click();
    EXPECT_TRUE(console.containsPrefix("Erreur sauvegarde appel:"))
        << console.lines().join('\n').toStdString();
    EXPECT_EQ(checked(sheet, "s1"), QStringList{"retard"});
    EXPECT_EQ(counts(sheet), (QList<qint64>{0, 0, 1, 0}));
    // The row and its outbox entry are one transaction: neither was kept.
    EXPECT_TRUE(rows("s1").isEmpty());
    EXPECT_TRUE(rig.outbox().isEmpty());
    EXPECT_TRUE(rig.t.dialogs.shown().isEmpty());
}

TEST_F(RollCallTest, OfflineBadgeFollowsTheNetworkOnBothSteps) {
    rig.t.network.setOnline(false);
    RollCallChooser chooser(rig.ctx);
    RollCallSheet sheet(rig.ctx, "c1", kDate);
    EXPECT_TRUE(chooser.header()->isOfflineShown());
    EXPECT_TRUE(sheet.header()->isOfflineShown());
    EXPECT_EQ(qobject_cast<kit::Badge*>(sheet.header()->badge())->text(),
              QStringLiteral("Mode hors-ligne actif"));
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
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Sélectionner une classe"));
    EXPECT_EQ(picker->itemText(1), QStringLiteral("5e B"));
    EXPECT_EQ(picker->itemText(2), QStringLiteral("6e A"));
    EXPECT_EQ(picker->value(), QStringLiteral("c2"));
    EXPECT_EQ(chooser.dateField()->isoValue(), kDate);
    EXPECT_EQ(chooser.openButton()->text(), QStringLiteral("Ouvrir la feuille d'appel →"));
    EXPECT_TRUE(chooser.openButton()->isEnabled());
    EXPECT_EQ(chooser.sheetAddress(), QStringLiteral("/appel/feuille?classe=c2&date=2025-09-15"));

    picker->setValue(QString());
    EXPECT_FALSE(chooser.openButton()->isEnabled());
    picker->setValue("c1");
    chooser.dateField()->setIsoValue("2030-01-02"); // any date, past or future
    EXPECT_TRUE(chooser.openButton()->isEnabled());
    EXPECT_EQ(chooser.sheetAddress(), QStringLiteral("/appel/feuille?classe=c1&date=2030-01-02"));
}

TEST_F(RollCallTest, ChooserWithoutClassesHasADisabledButton) {
    rig.local.exec("DELETE FROM students");
    rig.local.exec("DELETE FROM classes");
    RollCallChooser chooser(rig.ctx);
    EXPECT_EQ(chooser.classPicker()->optionCount(), 0);
    EXPECT_FALSE(chooser.openButton()->isEnabled());
}

} // namespace
