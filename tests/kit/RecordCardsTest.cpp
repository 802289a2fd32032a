/*
 * Fills a recent records card through setRecords and reads the result back from its view, model
 * and empty text. The same card is then given an empty list, so the one test covers both states
 * and the change between them.
 */
#include "ui/kit/RecordCards.h"
#include "ui/kit/RecordsView.h"

#include <QAccessible>
#include <gtest/gtest.h>

using namespace brevaro::kit;

namespace {

TEST(RecordCards, TheRecentRecordsShowTheLocalRowsOwnMark) {
    RecentRecordsCard card(QStringLiteral("Derniers reçus (Local)"), QStringLiteral("Aucun reçu."));
    card.setRecords({
        {QStringLiteral("Reçu #12"), QStringLiteral("15/09/2025 • ESPECES"), QStringLiteral("+500 FCFA"), true, {}},
        {QStringLiteral("Reçu #11"), {}, {}, false, {}},
        {QStringLiteral("Reçu #10"), {}, {}, false, QStringLiteral("PENDING")},
    });
    RecordsView* view = card.view();
    ASSERT_EQ(view->rowCount(), 3);
    // ToneRole holds the tone as an int. A cell without a tone would read as 0 here, not as an
    // error.
    const auto tone = [&](int row) {
        return Tone(view->model()->index(row, RecentRecordsCard::Mark).data(RecordsModelBase::ToneRole).toInt());
    };
    EXPECT_EQ(view->cellText(0, RecentRecordsCard::Mark), QStringLiteral("✅"));
    EXPECT_EQ(tone(0), Tone::Green);
    EXPECT_EQ(view->cellText(1, RecentRecordsCard::Mark), QStringLiteral("⏳"));
    EXPECT_EQ(tone(1), Tone::Amber);
    // A status text of its own wins over the flag: this record is false like the one before, yet
    // shows PENDING, not the hourglass.
    EXPECT_EQ(view->cellText(2, RecentRecordsCard::Mark), QStringLiteral("PENDING"));
    EXPECT_EQ(view->cellText(0, RecentRecordsCard::Figure), QStringLiteral("+500 FCFA"));
    EXPECT_TRUE(card.emptyText().isEmpty());
    // Each record is a row of the accessibility tree, named by its title.
    QAccessibleInterface* row = view->accessibleRow(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Reçu #12"));
    card.setRecords({});
    EXPECT_EQ(view->rowCount(), 0);
    EXPECT_EQ(card.emptyText(), QStringLiteral("Aucun reçu."));
}

} // namespace
