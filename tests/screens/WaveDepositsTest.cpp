// Wave deposits offscreen on a real offline.db: the amount and reference
// rules, the reference stored trimmed in capitals, the record and its change.

#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Fields.h"
#include "ui/kit/RecordsView.h"
#include "ui/runtime/French.h"
#include "ui/screens/finance/WaveDepositsScreen.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::finance;
using brevaro::screens::testing::payloadOf;
using brevaro::screens::testing::ScreenRig;

namespace {

struct WaveDepositsTest : ::testing::Test {
    ScreenRig rig;

    void SetUp() override {
        rig.addClass("c1", "6e A");
        rig.addStudent("s1", "Awa", "Diop", "c1");
    }
    // Waits for the first load, so tests start from a settled form. It uses EXPECT because a gtest
    // ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<WaveDepositsScreen> open() {
        auto screen = std::make_unique<WaveDepositsScreen>(rig.ctx);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 10000));
        return screen;
    }
    // Types the reference key by key so that the field's own input handling runs. The clear() is
    // needed because a refused save keeps the old reference: a second "WV-1" would otherwise be
    // typed on to the first and give "WV-1WV-1".
    static void save(WaveDepositsScreen& s, const QString& reference, const QString& amount) {
        s.referenceField()->clear();
        QTest::keyClicks(s.referenceField(), reference);
        s.amountField()->setText(amount);
        s.submitButton()->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !s.isSaving(); }, 10000));
    }
    int deposits() const { return rig.local.scalar("SELECT COUNT(*) FROM offline_wave_deposits").toInt(); }
    static QString message(const WaveDepositsScreen& s) { return s.formCard()->banner()->text(); }
};

TEST_F(WaveDepositsTest, OnlyAWholeAmountAndAReferenceAreStored) {
    auto screen = open();
    EXPECT_EQ(screen->studentField()->selectedStudentId(), QString());
    // Zero, a negative, letters, a decimal, a dotted thousands group and an empty field are all
    // refused. Thousands grouped with a space are accepted, as the next test shows with "50 000".
    for (const char* amount : {"0", "-5", "abc", "1500,5", "15.000", ""}) {
        SCOPED_TRACE(amount);
        save(*screen, "WV-1", amount);
        EXPECT_EQ(message(*screen), WaveDepositsScreen::kInvalidAmount);
        EXPECT_EQ(deposits(), 0);
        EXPECT_TRUE(rig.outbox().isEmpty());
        EXPECT_EQ(screen->referenceField()->text(), QStringLiteral("WV-1"));
    }
    // The amount is valid here, so the message can only come from the reference, which is empty
    // once trimmed.
    save(*screen, "   ", "50000");
    EXPECT_EQ(message(*screen), WaveDepositsScreen::kReferenceRequired);
    EXPECT_EQ(deposits(), 0);
    // With no deposit stored, the history card stays out of sight.
    EXPECT_TRUE(screen->historyCard()->isHidden());
}

TEST_F(WaveDepositsTest, TheReferenceIsStoredTrimmedInCapitalsAndTheFormEmptied) {
    auto screen = open();
    QTest::keyClicks(screen->referenceField(), QStringLiteral("wv-2026-987654 "));
    // Capitals are applied while typing, but the trailing space is still in the field; it is
    // removed only on saving, as the stored row shows.
    EXPECT_EQ(screen->referenceField()->text(), QStringLiteral("WV-2026-987654 "));
    screen->amountField()->setText(QStringLiteral("50 000"));
    // Only the outer spaces go: the payload below keeps those between the digit pairs.
    screen->telephoneField()->setText(QStringLiteral(" 07 07 12 34 56 "));
    screen->submitButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isSaving(); }, 10000));
    EXPECT_EQ(message(*screen), QStringLiteral("✅ Dépôt Wave de ") + runtime::formatNumber(50000) +
                                    QStringLiteral(" F enregistré localement."));
    const QList<QJsonObject> rows = rig.local.rows("SELECT * FROM offline_wave_deposits");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("reference_transaction").toString(), QStringLiteral("WV-2026-987654"));
    EXPECT_EQ(rows[0].value("statut").toString(), QStringLiteral("en_attente"));
    const QList<QJsonObject> outbox = rig.outbox();
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_EQ(outbox[0].value("entity_type").toString(), QStringLiteral("wave_deposit"));
    EXPECT_EQ(outbox[0].value("action").toString(), QStringLiteral("RECORD_WAVE_DEPOSIT"));
    EXPECT_EQ(outbox[0].value("entity_id").toString(), rows[0].value("id").toString());
    // Comparing whole objects also catches an extra key. A deposit without a student sends
    // student_id as an explicit null instead of leaving it out, and the amount is sent as a
    // number.
    EXPECT_EQ(payloadOf(outbox[0]), (QJsonObject{{"reference_transaction", "WV-2026-987654"},
                                                 {"montant", 50000},
                                                 {"telephone_client", "07 07 12 34 56"},
                                                 {"student_id", QJsonValue()},
                                                 {"date_depot", "2025-09-15"}}));
    for (const QLineEdit* field : {screen->referenceField(), screen->amountField(), screen->telephoneField()})
        EXPECT_TRUE(field->text().isEmpty());
    // The same list is read again after the second save, so it must update in place.
    const kit::RecordsView* list = screen->historyTable();
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->headers(), (QStringList{"Référence", "Élève", "Montant", "Synchro"}));
    EXPECT_EQ(list->cellText(0, WaveDepositsScreen::Student), WaveDepositsScreen::kNoStudent);

    // With a student; the same reference again is refused.
    ASSERT_TRUE(screen->studentField()->selectStudent(QStringLiteral("s1")));
    save(*screen, "WV-2", "1000");
    // Index 1 is the second save: the outbox lists the oldest entry first, while the history table
    // below shows the newest deposit in row 0.
    EXPECT_EQ(payloadOf(rig.outbox()[1]).value("student_id").toString(), QStringLiteral("s1"));
    EXPECT_EQ(list->cellText(0, WaveDepositsScreen::Student), QStringLiteral("Diop Awa"));
    // The student is cleared after a save, so the next deposit does not inherit it.
    EXPECT_EQ(screen->studentField()->selectedStudentId(), QString());
    // Typed in small letters on purpose: the duplicate is recognised in its capital form, and the
    // count stays at 2.
    save(*screen, "wv-2026-987654", "1000");
    EXPECT_EQ(message(*screen), WaveDepositsScreen::kReferenceKnown);
    EXPECT_EQ(deposits(), 2);
}

TEST_F(WaveDepositsTest, AFailedWriteLeavesNothingAndKeepsTheValues) {
    auto screen = open();
    // Broken only after opening, so that the save alone meets the failure.
    rig.breakOutbox();
    save(*screen, "WV-9", "50000");
    EXPECT_EQ(message(*screen), WaveDepositsScreen::kFailureMessage);
    // The deposit row and its outbox entry stand or fall together: when the entry cannot be
    // written, no row remains.
    EXPECT_EQ(deposits(), 0);
    // The form is emptied only after a successful save, so the user can try again without
    // retyping.
    EXPECT_EQ(screen->referenceField()->text(), QStringLiteral("WV-9"));
    EXPECT_EQ(screen->amountField()->text(), QStringLiteral("50000"));
}

} // namespace
