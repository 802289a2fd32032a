// The cash journal and the daily closing over one fixture of two UTC days:
// the journal lists every payment of this machine, and a day's rows add up to
// that day's closing system total.

#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Badge.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Card.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/TextArea.h"
#include "ui/runtime/French.h"
#include "ui/screens/finance/CashClosingScreen.h"
#include "ui/screens/finance/CashJournalScreen.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::finance;
using brevaro::screens::testing::ConsoleCapture;
using brevaro::screens::testing::payloadOf;
using brevaro::screens::testing::ScreenRig;

namespace {

// Drives the journal and closing screens against a local database and a test clock, then checks
// what they show, store and queue. Payments are inserted straight into the table the screens read;
// a screen is then opened and waited for until its load ends. Refreshes, the double-click wait and
// the banner's disappearance come from advancing the rig's timers by hand, while the waits for
// loads and saves run on real time. Each test starts from its own fixture, so rows, queued entries
// and clock moves do not carry over.
QString fcfa(qint64 amount) {
    return runtime::formatAmount(amount);
}
// The closing screen shows its amounts with this suffix and the journal with the default one, so
// an expected text has to use the matching helper.
QString f(qint64 amount) {
    return runtime::formatAmount(amount, runtime::Suffix::F);
}

// Used as the column index in cellText, so the order must stay that of the headers checked in the
// first test; a column moved on the screen has to move here too.
enum JournalColumn { Number, Student, Amount, Method, IssuedAt, Status };

// The test clock reads Monday 15 September 2025 08:30 UTC.
struct CashJournalTest : ::testing::Test {
    // Screens are built on this rig's context. The tests hold them in local pointers, which are
    // gone before this member is destroyed.
    ScreenRig rig;

    // Leaves the row id to the table, so the order of the calls decides the order in the journal,
    // whatever the receipt number. The time is stored as UTC text and the method is fixed.
    void addPayment(int number, const char* student, qint64 amount, const char* status, const char* at) const {
        rig.local.exec("INSERT INTO offline_payments (receipt_number, student_id, amount, method, status, "
                       "created_at) VALUES ($1, $2, $3, 'ESPECES', $4, $5)",
                       {number, student, amount, status, at});
    }
    // Two days: one payment at the last second of the 14th, two on the 15th,
    // one of them for a student without a class, one already delivered.
    void seedTwoDays() const {
        rig.addClass("c1", "6e A");
        rig.addStudent("s1", "Awa", "Diop", "c1");
        // Written by hand because this student must have no class_id; the journal and the closing
        // both have to keep such a payment.
        rig.local.exec("INSERT INTO students (id, first_name, last_name) VALUES ('s2', 'Moussa', 'Ba')");
        // One second before midnight, so it belongs to the 14th. The total is 10 000 + 15 000 + 5
        // 000 = 30 000, but the 15th alone makes 20 000.
        addPayment(1001, "s1", 10000, "PENDING", "2025-09-14 23:59:59");
        addPayment(1002, "s1", 15000, "SYNCED", "2025-09-15 00:00:00");
        addPayment(1003, "s2", 5000, "PENDING", "2025-09-15 08:10:00");
    }
    // Builds the screen on the fixture's rig and runs the event loop until loading ends, for ten
    // seconds at most. The check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value; after a timeout the test goes on with the screen as it is.
    template <typename S>
    std::unique_ptr<S> open() {
        auto screen = std::make_unique<S>(rig.ctx);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 10000));
        return screen;
    }
    // Fills all six count fields. A list shorter than six blanks the rest, so {"3"} means three in
    // the first field and nothing elsewhere, whatever was typed before.
    static void count(CashClosingScreen& s, const QList<const char*>& counts) {
        for (int i = 0; i < 6; ++i)
            s.countField(i)->setText(QString::fromUtf8(i < counts.size() ? counts[i] : ""));
    }
    // Waits for the end of the save, not for its success: a refused or ignored press also returns,
    // and at once if no save began. Callers must check the banner or the stored rows to know the
    // outcome.
    static void close(CashClosingScreen& s) {
        s.submitButton()->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !s.isSaving(); }, 10000));
    }
    int closures() const { return rig.local.scalar("SELECT COUNT(*) FROM offline_cash_closures").toInt(); }
};

// Rows run 1003, 1002, 1001, so row 2 is the payment of the 14th and row 1 the delivered one.
TEST_F(CashJournalTest, TheJournalListsEveryPaymentAndItsDayAddsUpToTheClosingTotal) {
    seedTwoDays();
    auto journal = open<CashJournalScreen>();
    const kit::RecordsView* table = journal->table();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->headers(), (QStringList{"N° Reçu (Carnet)", "Élève", "Montant", "Moyen", "Date Heure",
                                             "Statut PUSH"}));
    // Newest first by local id; the classless student is listed.
    EXPECT_EQ(table->cellText(0, Number), QStringLiteral("#1003"));
    EXPECT_EQ(table->cellText(0, Student), QStringLiteral("Ba Moussa\nClasse non assignée"));
    EXPECT_EQ(table->cellText(1, Student), QStringLiteral("Diop Awa\n6e A"));
    EXPECT_EQ(table->cellText(0, Amount), fcfa(5000));
    EXPECT_EQ(table->cellText(0, Method), QStringLiteral("ESPECES"));
    EXPECT_EQ(table->cellText(2, IssuedAt),
              runtime::formatDateTime(QDateTime(QDate(2025, 9, 14), QTime(23, 59, 59), QTimeZone::utc()),
                                      runtime::TimePrecision::Seconds));
    EXPECT_EQ(table->cellText(1, Status), QStringLiteral("Synchronisé"));
    EXPECT_EQ(table->cellText(0, Status), QStringLiteral("En attente (Local)"));
    // The total takes in delivered and waiting payments alike; the pending card leaves out the 15
    // 000 already synced: 10 000 + 5 000 = 15 000.
    EXPECT_EQ(journal->totalCard()->value(), fcfa(30000));
    EXPECT_EQ(journal->pendingCard()->value(), fcfa(15000));
    EXPECT_TRUE(journal->pendingSpinner()->isSpinning());

    // The closing of the 15th counts the two rows of that day, the classless one
    // included, and not the payment at 23:59:59 the day before.
    auto closing = open<CashClosingScreen>();
    // Adds up the day from the texts on screen rather than from the database, so the two screens
    // are compared as a user would compare them.
    qint64 journalOfTheDay = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        // The last five characters are cut off the amount before it is parsed. A text that cannot
        // be parsed adds -1, which throws the sum off and fails the comparison below.
        if (table->cellText(row, IssuedAt).startsWith(QStringLiteral("15/09/2025")))
            journalOfTheDay += runtime::parseAmount(table->cellText(row, Amount).chopped(5)).value_or(-1);
    }
    // The literal comes first: comparing only the two screens would pass if both missed the same
    // payment.
    EXPECT_EQ(closing->systemTotal(), 20000);
    EXPECT_EQ(closing->systemTotal(), journalOfTheDay);
    EXPECT_EQ(closing->systemCard()->value(), f(20000));
    EXPECT_EQ(closing->header()->subtitle(),
              QStringLiteral("Arrêté de caisse physique du jour (15/09/2025) et calcul d'écart."));
}

TEST_F(CashJournalTest, TheOfflineBadgeFollowsTheNetworkAndTheEmptyJournalSaysSo) {
    auto journal = open<CashJournalScreen>();
    EXPECT_TRUE(journal->table()->isShowingEmptyRow());
    EXPECT_EQ(journal->table()->emptyText(), CashJournalScreen::kEmptyText);
    EXPECT_EQ(journal->offlineBadge()->text(), QStringLiteral("Mode Hors-Ligne"));
    EXPECT_FALSE(journal->offlineBadge()->isHidden());
    // The badge is checked straight after each switch, with no clock move, so it has to follow the
    // network signal and not the five-second refresh.
    rig.t.network.setOnline(true);
    EXPECT_TRUE(journal->offlineBadge()->isHidden());
    rig.t.network.setOnline(false);
    EXPECT_FALSE(journal->offlineBadge()->isHidden());
    rig.settle();
}

TEST_F(CashJournalTest, EveryFiveSecondsTheJournalReadsAgainUntilTheScreenCloses) {
    seedTwoDays();
    auto journal = open<CashJournalScreen>();
    // Taken while the screen is open, to be compared with the count once it is destroyed.
    const int timersWithScreen = rig.t.timers.pendingCount();
    addPayment(1004, "s1", 2500, "PENDING", "2025-09-15 08:20:00");
    // 4999 ms leaves the fourth payment unseen; the one millisecond more completes the period and
    // starts the read.
    rig.t.timers.advance(4999);
    EXPECT_EQ(journal->table()->rowCount(), 3);
    rig.t.timers.advance(1);
    // The clock step only starts the read, so the result is awaited in real time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal->table()->rowCount() == 4; }, 5000));
    EXPECT_EQ(journal->table()->cellText(0, Number), QStringLiteral("#1004"));
    EXPECT_EQ(journal->totalCard()->value(), fcfa(32500));

    // A failed read is logged and the table stays as it was.
    ConsoleCapture log;
    // Renaming the table makes the next read fail while keeping its rows, so it can be put back
    // afterwards.
    rig.local.exec("ALTER TABLE offline_payments RENAME TO offline_payments_gone");
    rig.t.timers.advance(5000);
    // A failed read changes nothing in the table, so the log line is the only sign to wait for.
    // The row count means something only after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.containsPrefix(QStringLiteral("Erreur chargement du journal:")); }, 5000));
    EXPECT_EQ(journal->table()->rowCount(), 4);
    rig.local.exec("ALTER TABLE offline_payments_gone RENAME TO offline_payments");

    journal.reset();
    // Destroying the screen must take its refresh timer along. Only a drop is asked for, so other
    // timers on the rig do not matter.
    EXPECT_LT(rig.t.timers.pendingCount(), timersWithScreen);
}

// A refresh reads the rows again only when they changed: new receipts go on
// top of the table, a push's marks read the journal again, and nothing new
// leaves the table untouched.
TEST_F(CashJournalTest, ARefreshRebuildsTheTableOnlyWhenItsRowsChanged) {
    seedTwoDays();
    auto journal = open<CashJournalScreen>();
    // Both spies listen to the model taken here, so the table has to keep this same model across
    // refreshes for the counts to hold.
    const QAbstractItemModel* model = journal->table()->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
    const auto refresh = [&] { rig.t.timers.advance(CashJournalScreen::kRefreshMs); };

    refresh();
    EXPECT_EQ(resets.count() + inserts.count(), 0);

    addPayment(1004, "s1", 2500, "PENDING", "2025-09-15 08:20:00");
    addPayment(1005, "s2", 1000, "PENDING", "2025-09-15 08:21:00");
    refresh();
    EXPECT_EQ(resets.count(), 0);
    // Two new receipts arrive as one insertion: a signal per row would give 2, and a rebuild would
    // count as a reset.
    ASSERT_EQ(inserts.count(), 1);
    ASSERT_EQ(journal->table()->rowCount(), 5);
    EXPECT_EQ(journal->table()->cellText(0, Number), QStringLiteral("#1005"));
    EXPECT_EQ(journal->table()->cellText(0, Student), QStringLiteral("Ba Moussa\nClasse non assignée"));
    EXPECT_EQ(journal->table()->cellText(1, Number), QStringLiteral("#1004"));
    EXPECT_EQ(journal->totalCard()->value(), fcfa(33500));
    // The new receipts are both waiting, so the pending sum grows by the same 3 500 as the total:
    // 15 000 + 2 500 + 1 000.
    EXPECT_EQ(journal->pendingCard()->value(), fcfa(18500));

    // The push delivered two rows while a third was taken: all of it shows.
    rig.local.exec("UPDATE offline_payments SET status = 'SYNCED' WHERE receipt_number IN (1001, 1004)");
    addPayment(1006, "s1", 500, "PENDING", "2025-09-15 08:22:00");
    refresh();
    // Rows already shown have changed, so adding on top is not enough. The table is rebuilt once,
    // and the new receipt comes with that rebuild rather than as a second insertion.
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(journal->table()->rowCount(), 6);
    EXPECT_EQ(journal->table()->cellText(0, Number), QStringLiteral("#1006"));
    // With 1006 on top, row 2 is receipt 1004 and row 5 is receipt 1001, the two just marked.
    EXPECT_EQ(journal->table()->cellText(2, Status), QStringLiteral("Synchronisé"));
    EXPECT_EQ(journal->table()->cellText(5, Status), QStringLiteral("Synchronisé"));
    EXPECT_EQ(journal->totalCard()->value(), fcfa(34000));
    // What still waits is 1003, 1005 and 1006: 5 000 + 1 000 + 500.
    EXPECT_EQ(journal->pendingCard()->value(), fcfa(6500));

    refresh();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserts.count(), 1);
}

TEST_F(CashJournalTest, TheCountIsComparedWithTheDaysPaymentsAtEachKeystroke) {
    // One closing from count to queued entry. The gap is declared minus paidToday, so a shortage
    // is negative; a paidToday of 0 inserts no payment at all.
    struct Case {
        const char* name;
        qint64 paidToday;
        QList<const char*> counts; // 10 000, 5 000, 2 000, 1 000, 500, coins
        qint64 declared;
        QString gap;
        QString note;
        kit::Tone tone;
    };
    // The last field is an amount, the others are numbers of notes or coins. Deficit: 2 x 10 000 +
    // 1 x 500 + 250 = 20 750, which is 250 short of 21 000. Filling each field with 1 gives 18 500
    // + 1 = 18 501. The plus sign is added here because the formatter does not write one.
    const Case cases[] = {
        {"deficit", 21000, {"2", "", "", "", "1", "250"}, 20750, f(-250), "Déficit", kit::Tone::Red},
        {"nothing against nothing", 0, {}, 0, f(0), "Parfait (Zéro écart)", kit::Tone::Green},
        {"surplus", 3000, {"", "", "1", "1", "", "500"}, 3500, "+" + f(500), "Surplus", kit::Tone::Green},
        {"every field", 0, {"1", "1", "1", "1", "1", "1"}, 18501, "+" + f(18501), "Surplus", kit::Tone::Green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, not the fixture's: the payments and the outbox of one case
        // would otherwise count in the next, and the outbox must hold exactly one entry.
        ScreenRig r;
        if (c.paidToday) {
            r.addClass("c1", "6e A");
            r.addStudent("s1", "Awa", "Diop", "c1");
            // Paid by mobile money and still expected in the system total, so the closing does not
            // count cash payments alone.
            r.local.exec("INSERT INTO offline_payments (receipt_number, student_id, amount, method, status, "
                         "created_at) VALUES (1, 's1', $1, 'MOBILE_MONEY', 'PENDING', '2025-09-15 07:00:00')",
                         {c.paidToday});
        }
        auto closing = std::make_unique<CashClosingScreen>(r.ctx);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !closing->isLoading(); }, 10000));
        count(*closing, c.counts);
        EXPECT_EQ(closing->declaredTotal(), c.declared);
        EXPECT_EQ(closing->declaredCard()->value(), f(c.declared));
        EXPECT_EQ(closing->gapCard()->value(), c.gap);
        EXPECT_EQ(closing->gapCard()->caption(), c.note);
        EXPECT_EQ(closing->gapCard()->tone(), c.tone);
        // The comment field is blank in every case, and a gap by itself does not block the
        // closing; only a zero count against takings does, as the next test shows.
        close(*closing);
        EXPECT_EQ(closing->formCard()->banner()->text(), CashClosingScreen::kRecorded);
        const QList<QJsonObject> outbox = r.outbox();
        ASSERT_EQ(outbox.size(), 1);
        // A blank comment is sent as null, not as an empty string or a missing key.
        EXPECT_EQ(payloadOf(outbox[0]), (QJsonObject{{"date_jour", "2025-09-15"},
                                                     {"total_systeme", c.paidToday},
                                                     {"total_declare", c.declared},
                                                     {"ecart", c.declared - c.paidToday},
                                                     {"commentaire", QJsonValue()}}));
        // The counts stay for a second look.
        EXPECT_EQ(closing->declaredTotal(), c.declared);
        closing.reset();
        r.settle();
    }
}

TEST_F(CashJournalTest, DeclaringNothingAgainstTakingsNeedsAComment) {
    seedTwoDays(); // 20 000 today
    auto closing = open<CashClosingScreen>();
    // Nothing is counted, so 0 is declared against 20 000. The press is refused before anything is
    // stored, and the history stays hidden.
    close(*closing);
    EXPECT_EQ(closing->formCard()->banner()->text(), CashClosingScreen::kCommentRequired);
    EXPECT_EQ(closing->formCard()->banner()->kind(), kit::Banner::Kind::Warning);
    EXPECT_EQ(closures(), 0);
    EXPECT_TRUE(closing->historyCard()->isHidden());

    closing->commentField()->setText(QStringLiteral("  Fonds remis au coffre du directeur "));
    // Goes through without a clock move, so the refused press did not start the double-click wait.
    // The spaces around the comment are trimmed before storing.
    close(*closing);
    EXPECT_EQ(closing->formCard()->banner()->text(), CashClosingScreen::kRecorded);
    const QList<QJsonObject> rows = rig.local.rows("SELECT * FROM offline_cash_closures");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("ecart").toDouble(), -20000);
    EXPECT_EQ(rows[0].value("statut").toString(), QStringLiteral("soumise"));
    EXPECT_EQ(rows[0].value("commentaire").toString(), QStringLiteral("Fonds remis au coffre du directeur"));
    // The queued entry carries the id of the stored closing, which ties the two together.
    EXPECT_EQ(rig.outbox()[0].value("entity_id").toString(), rows[0].value("id").toString());
    EXPECT_FALSE(closing->historyCard()->isHidden());
    const kit::RecordsView* history = closing->historyTable();
    EXPECT_EQ(history->headers(), (QStringList{"Date", "Système", "Déclaré", "Écart", "Synchro"}));
    EXPECT_EQ(history->cellText(0, CashClosingScreen::Date), QStringLiteral("15/09/2025"));
    EXPECT_EQ(history->cellText(0, CashClosingScreen::System), f(20000));
    EXPECT_EQ(history->cellText(0, CashClosingScreen::Declared), f(0));
    EXPECT_EQ(history->cellText(0, CashClosingScreen::Gap), f(-20000));
    EXPECT_EQ(history->cellText(0, CashClosingScreen::Sync), QStringLiteral("⏳"));

    // A double click stores one closing: the second press comes too soon.
    close(*closing);
    EXPECT_EQ(closures(), 1);

    // A payment taken after the opening does not move the total shown.
    addPayment(1004, "s1", 2500, "PENDING", "2025-09-15 08:20:00");
    // Once the double-click interval has passed on the test clock, a press counts again.
    rig.t.timers.advance(QApplication::doubleClickInterval());
    close(*closing);
    // Still 20 000 and not 22 500: the total was read when the screen opened, and saving does not
    // read it again.
    EXPECT_EQ(payloadOf(rig.outbox()[1]).value("total_systeme").toInt(), 20000);
    // A second closing of the same day is a new row; it does not replace the first.
    EXPECT_EQ(closures(), 2);
    rig.t.timers.advance(5000);
    EXPECT_TRUE(closing->formCard()->banner()->text().isEmpty());
}

// The closing row and its outbox entry stand or fall together: when queuing fails, the row must
// not remain, and the typed count stays so the user can press again.
TEST_F(CashJournalTest, AFailedClosingLeavesNothingAndKeepsTheCount) {
    auto closing = open<CashClosingScreen>();
    count(*closing, {"3"});
    rig.breakOutbox();
    close(*closing);
    EXPECT_EQ(closing->formCard()->banner()->text(), CashClosingScreen::kFailureMessage);
    EXPECT_EQ(closing->formCard()->banner()->kind(), kit::Banner::Kind::Warning);
    EXPECT_EQ(closures(), 0);
    EXPECT_EQ(closing->countField(0)->text(), QStringLiteral("3"));
}

TEST_F(CashJournalTest, CountFieldsTakeDigitsOnly) {
    auto closing = open<CashClosingScreen>();
    for (const char* typed : {"-5", "1.5", "abc", "1234567890"}) {
        SCOPED_TRACE(typed);
        closing->countField(5)->clear();
        // Typed key by key because setText on a line edit bypasses its validator, and the filter
        // is what is tested here.
        QTest::keyClicks(closing->countField(5), QString::fromUtf8(typed));
        // Ten digits are typed last, one more than the nine allowed. The checks accept a field
        // left empty as well as one that kept only the digits, so "-5" may end as nothing or as 5.
        EXPECT_TRUE(closing->countField(5)->text().size() <= 9);
        EXPECT_TRUE(closing->countField(5)->text().isEmpty() ||
                    closing->countField(5)->text().toLongLong() >= 0);
        for (const QChar ch : closing->countField(5)->text())
            EXPECT_TRUE(ch.isDigit());
    }
}

} // namespace
