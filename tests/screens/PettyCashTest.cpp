// Petty cash offscreen on a real offline.db: the amount and reason rules, the
// record and its change written together, the cards over the 20 newest.

#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/RecordsView.h"
#include "ui/runtime/French.h"
#include "ui/screens/finance/PettyCashScreen.h"

#include <QAbstractItemDelegate>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QStandardItemModel>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::finance;
using brevaro::screens::testing::payloadOf;
using brevaro::screens::testing::ScreenRig;

namespace {

// The tests go through the form's own fields and button, then compare the movements table, the
// queue and the history. Rows inserted directly have to be there before open(), which is when the
// screen loads them.
struct PettyCashTest : ::testing::Test {
    ScreenRig rig;

    // Returns after loading has ended, so that the cards and the history can be read straight
    // away.
    std::unique_ptr<PettyCashScreen> open() {
        auto screen = std::make_unique<PettyCashScreen>(rig.ctx);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 10000));
        return screen;
    }
    // Writes all three text fields before clicking, so no value from an earlier call remains;
    // without a beneficiary that field is emptied. The type is left as it is, which lets a test
    // choose it beforehand. The wait also covers refused input, where isSaving() is simply false.
    static void save(PettyCashScreen& s, const QString& amount, const QString& reason,
                     const QString& beneficiary = {}) {
        s.amountField()->setText(amount);
        s.reasonField()->setText(reason);
        s.beneficiaryField()->setText(beneficiary);
        s.submitButton()->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !s.isSaving(); }, 10000));
    }
    int movements() const { return rig.local.scalar("SELECT COUNT(*) FROM offline_cash_movements").toInt(); }
    static QString message(const PettyCashScreen& s) { return s.formCard()->banner()->text(); }
};

TEST_F(PettyCashTest, OnlyAWholePositiveAmountAndAReasonOfFiveCharactersAreStored) {
    auto screen = open();
    struct Case {
        const char* amount;
        const char* reason;
        QString refusal;
    };
    const Case refused[] = {
        {"0", "Craies blanches", PettyCashScreen::kInvalidAmount},
        {"-5", "Craies blanches", PettyCashScreen::kInvalidAmount},
        {"abc", "Craies blanches", PettyCashScreen::kInvalidAmount},
        {"1500,5", "Craies blanches", PettyCashScreen::kInvalidAmount},
        {"15.000", "Craies blanches", PettyCashScreen::kInvalidAmount},
        {"", "Craies blanches", PettyCashScreen::kInvalidAmount},
        {"15 000", "  abcd  ", PettyCashScreen::kReasonTooShort},
    };
    // All cases share one screen and an empty table, so a single wrongly accepted case also makes
    // the later counts fail. The last case has a valid amount, leaving the reason as the sole
    // cause: "  abcd  " is eight characters as typed but four once trimmed.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.amount);
        save(*screen, c.amount, c.reason, "M. Kouassi");
        EXPECT_EQ(message(*screen), c.refusal);
        EXPECT_EQ(screen->formCard()->banner()->kind(), kit::Banner::Kind::Error);
        EXPECT_EQ(movements(), 0);
        EXPECT_TRUE(rig.outbox().isEmpty());
        // What was typed stays for the correction.
        EXPECT_EQ(screen->amountField()->text(), QString::fromUtf8(c.amount));
        EXPECT_EQ(screen->beneficiaryField()->text(), QStringLiteral("M. Kouassi"));
    }

    // The shortest reason that passes: five characters after trimming. The amount shows that a
    // space between thousands is accepted, 15 000 being read as 15000.
    save(*screen, "15 000", " abcde ");
    EXPECT_EQ(message(*screen), QStringLiteral("✅ Mouvement de caisse (Décaissement) de ") +
                                    runtime::formatNumber(15000) + QStringLiteral(" F enregistré."));
    const QList<QJsonObject> rows = rig.local.rows("SELECT * FROM offline_cash_movements");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("motif").toString(), QStringLiteral("abcde"));
    // An empty beneficiary is stored as null instead of an empty string, and the payload below
    // carries null as well.
    EXPECT_TRUE(rows[0].value("beneficiaire").isNull());
    EXPECT_EQ(rows[0].value("id").toString().size(), 36);
    const QList<QJsonObject> outbox = rig.outbox();
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_EQ(outbox[0].value("entity_type").toString(), QStringLiteral("cash_movement"));
    EXPECT_EQ(outbox[0].value("action").toString(), QStringLiteral("CREATE_CASH_MOVEMENT"));
    // The queued change refers to its movement by id; the payload does not contain the id.
    EXPECT_EQ(outbox[0].value("entity_id").toString(), rows[0].value("id").toString());
    EXPECT_EQ(outbox[0].value("status").toString(), QStringLiteral("PENDING"));
    const QJsonObject payload = payloadOf(outbox[0]);
    // The type was not touched, so "retrait" is what the form starts with. A default QJsonValue is
    // null, hence the key must be present with a null value.
    EXPECT_EQ(payload, (QJsonObject{{"type", "retrait"}, {"amount", 15000}, {"motif", "abcde"},
                                    {"beneficiaire", QJsonValue()}}));
    // Looks at the raw text, where the amount has to be a bare number without quotes.
    EXPECT_TRUE(rig.outbox()[0].value("payload").toString().contains("\"amount\":15000"));
    EXPECT_TRUE(screen->amountField()->text().isEmpty());
    EXPECT_TRUE(screen->reasonField()->text().isEmpty());

    // A top-up: its word in the message, the type kept for the next one.
    ASSERT_TRUE(screen->typeField()->setValue(CashMovement::kTopUp));
    save(*screen, "2500", "Monnaie du coffre", " Mme Diallo ");
    EXPECT_EQ(message(*screen), QStringLiteral("✅ Mouvement de caisse (Apport) de ") + runtime::formatNumber(2500) +
                                    QStringLiteral(" F enregistré."));
    EXPECT_EQ(screen->typeField()->value(), CashMovement::kTopUp);
    // The queue is read oldest first, so index 1 is the top-up. Its beneficiary has lost the outer
    // blanks.
    EXPECT_EQ(payloadOf(rig.outbox()[1]).value("beneficiaire").toString(), QStringLiteral("Mme Diallo"));
    // Each card sums one type of movement: the withdrawal of 15000 does not reduce the top-ups,
    // and the sign is part of the text.
    EXPECT_EQ(screen->withdrawalsCard()->value(), QStringLiteral("-") + runtime::formatAmount(15000, runtime::Suffix::F));
    EXPECT_EQ(screen->topUpsCard()->value(), QStringLiteral("+") + runtime::formatAmount(2500, runtime::Suffix::F));
    const kit::RecordsView* list = screen->historyTable();
    // The history runs the other way from the queue, newest first: row 0 is the top-up and row 1
    // the withdrawal.
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->headers(), (QStringList{"Date", "Type", "Motif & Bénéficiaire", "Montant", "Synchro"}));
    EXPECT_EQ(list->cellText(0, PettyCashScreen::Reason), QStringLiteral("Monnaie du coffre\nPour : Mme Diallo"));
    // The list has its own words for the two types, Entrée and Sortie, where the message says
    // Apport and Décaissement.
    EXPECT_EQ(list->cellText(0, PettyCashScreen::Type), QStringLiteral("Entrée"));
    EXPECT_EQ(list->cellText(1, PettyCashScreen::Type), QStringLiteral("Sortie"));
    // Without a beneficiary the cell holds just the reason, with no second line.
    EXPECT_EQ(list->cellText(1, PettyCashScreen::Reason), QStringLiteral("abcde"));
    EXPECT_EQ(list->cellText(0, PettyCashScreen::Amount), QStringLiteral("+") + runtime::formatAmount(2500, runtime::Suffix::F));
    EXPECT_EQ(list->cellText(1, PettyCashScreen::Amount), QStringLiteral("-") + runtime::formatAmount(15000, runtime::Suffix::F));
    EXPECT_EQ(list->cellText(0, PettyCashScreen::Sync), QStringLiteral("⏳"));

    // The success message goes after five seconds.
    rig.t.timers.advance(5000);
    EXPECT_TRUE(message(*screen).isEmpty());
}

TEST_F(PettyCashTest, TheCardsSumOnlyTheTwentyNewestMovementsTiesInWritingOrder) {
    // 25 withdrawals of i × 100 F, all in one second but the first five.
    for (int i = 1; i <= 25; ++i) {
        // Movements 1 to 5 are a day older and must drop out. The other twenty share one
        // timestamp, so their order can come from nothing but the order of writing.
        rig.local.exec("INSERT INTO offline_cash_movements (id, type, amount, motif, created_at) VALUES ($1, "
                       "'retrait', $2, $3, $4)",
                       {QStringLiteral("mv-%1").arg(i), i * 100, QStringLiteral("Achat n°%1").arg(i),
                        i <= 5 ? QStringLiteral("2025-09-14 10:00:00") : QStringLiteral("2025-09-15 08:00:00")});
    }
    auto screen = open();
    // Movements 6 to 25 add up to (6 + 25) × 20 / 2 = 310, times 100 F is 31000 F. Including the
    // five older ones would give 32500 F.
    EXPECT_EQ(screen->withdrawalsCard()->value(), QStringLiteral("-") + runtime::formatAmount(31000, runtime::Suffix::F));
    // With no top-up the card shows +0 instead of staying empty.
    EXPECT_EQ(screen->topUpsCard()->value(), QStringLiteral("+") + runtime::formatAmount(0, runtime::Suffix::F));
    const kit::RecordsView* list = screen->historyTable();
    ASSERT_EQ(list->rowCount(), 20);
    EXPECT_EQ(list->cellText(0, PettyCashScreen::Reason), QStringLiteral("Achat n°25"));
    // Row 19 is the last of the twenty and holds movement 6, the first one written among those of
    // the same second.
    EXPECT_EQ(list->cellText(19, PettyCashScreen::Reason), QStringLiteral("Achat n°6"));
}

// Draws the cell into an image and compares how dark its two lines are, since the weight of the
// text cannot be read from the cell's string.
TEST_F(PettyCashTest, TheReasonIsInBoldOverTheBeneficiary) {
    rig.local.exec("INSERT INTO offline_cash_movements (id, type, amount, motif, beneficiaire) VALUES ('mv-1', "
                   "'retrait', 500, 'Monnaie du coffre', 'Mme Diallo')");
    auto screen = open();
    kit::RecordsView* list = screen->historyTable();
    ASSERT_EQ(list->cellText(0, PettyCashScreen::Reason), QStringLiteral("Monnaie du coffre\nPour : Mme Diallo"));

    // The column's cells drawn with the same words on both lines: only the
    // weight can make the first take more ink than the second.
    QStandardItemModel same;
    // The model takes ownership of the item, so nothing has to delete it.
    same.appendRow(new QStandardItem(QStringLiteral("Monnaie du coffre\nMonnaie du coffre")));
    QStyleOptionViewItem option;
    // Takes the palette and state from the real list, so the cell is drawn as it would be there.
    // The font and the rectangle are then set explicitly, the rectangle starting at 0,0 to match
    // the image.
    option.initFrom(list);
    option.widget = list;
    option.font = list->font();
    option.rect = QRect(0, 0, 320, 60);
    QImage image(option.rect.size(), QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it is filled with white before anything is counted.
    image.fill(Qt::white);
    {
        // The block ends the painter before the pixels are read.
        QPainter painter(&image);
        // The delegate is the one the list uses for its reason column, but the index comes from
        // the other model, so it draws the repeated words.
        list->itemDelegateForIndex(list->model()->index(0, PettyCashScreen::Reason))
            ->paint(&painter, option, same.index(0, 0));
    }
    // Counts the pixels darker than mid-grey in the rows from top up to, but not including,
    // bottom. The two halves therefore share no row.
    const auto inkOf = [&](int top, int bottom) {
        int dark = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    };
    // The image is 60 pixels high, so the first line is measured in rows 0 to 29 and the second in
    // rows 30 to 59.
    const int first = inkOf(0, image.height() / 2);
    const int second = inkOf(image.height() / 2, image.height());
    // Without this check a second line that was not drawn at all would let the next comparison
    // pass.
    EXPECT_GT(second, 0);
    // Asks for more than a fifth of extra ink, so small drawing differences are not taken for
    // bold. With 500 dark pixels in the second line, the first needs at least 601.
    EXPECT_GT(first, second * 6 / 5) << first << " against " << second;
}

TEST_F(PettyCashTest, WithoutMovementsTheListIsHidden) {
    auto screen = open();
    EXPECT_TRUE(screen->historyCard()->isHidden());
}

TEST_F(PettyCashTest, AFailedWriteLeavesNothingAndKeepsTheValues) {
    auto screen = open();
    // The queue is broken once the screen has loaded, so only the save meets the failure. The
    // movement must not remain without its queued change, and the amount and reason stay in the
    // form.
    rig.breakOutbox();
    save(*screen, "15000", "Craies blanches", "M. Kouassi");
    EXPECT_EQ(message(*screen), PettyCashScreen::kFailureMessage);
    EXPECT_EQ(movements(), 0);
    EXPECT_EQ(screen->amountField()->text(), QStringLiteral("15000"));
    EXPECT_EQ(screen->reasonField()->text(), QStringLiteral("Craies blanches"));
}

} // namespace
