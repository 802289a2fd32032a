/*
 * Drives the cash desk, where a payment takes the next number of a receipt book and is recorded
 * locally until it can be synced. The book lives in four metadata entries and is read when the
 * desk opens and again after a payment; a book running low is replaced from the server when the
 * desk is online. The payment row, the student's balance, the next number and the outbox entry
 * must move together. Tests seed students and a book first, then open a desk, fill the form and
 * submit, waiting for loading and saving to end. The scripted server stands in for the book
 * allocation, and dialogs are recorded by the rig.
 */
#include "tests/screens/ScreenFixture.h"
#include "tests/support/Accessibility.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/PageHeader.h"
#include "ui/runtime/testing/LogCapture.h"
#include "ui/screens/finance/CashDeskScreen.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::finance;
using brevaro::screens::testing::ConsoleCapture;
using brevaro::screens::testing::payloadOf;
using brevaro::screens::testing::ScreenRig;
using Reply = brevaro::sync::testing::ScriptedServer::Reply;
using Request = brevaro::sync::testing::ScriptedServer::Request;

namespace {

const QByteArray kAllocatePath = "/api/v1/desktop/finance/receipt-book/allocate";
// Numbers from 2001 on, together with "sig-B", tell the allocated book from the stored one, which
// uses "sig-A".
const QByteArray kNewBook = R"({"data":{"start_number":2001,"end_number":2050,"signature":"sig-B"}})";

struct CashDeskTest : ::testing::Test {
    // Held by pointer so that the receipt book cases can each start from a new rig.
    std::unique_ptr<ScreenRig> rig = std::make_unique<ScreenRig>();
    // The server handler reads this and the flag below at each request, through the fixture, so a
    // test may change them after serveBooks().
    int allocateDelayMs = 0;
    bool allocateFails = false;

    void SetUp() override { seed(*rig); }
    void TearDown() override { rig->settle(); }

    // Static and given its rig, because the receipt book cases seed rigs of their own. A negative
    // balance is a debt: s3, at 0, owes nothing and must be missing from the list of debtors.
    static void seed(const ScreenRig& r) {
        r.addClass("c1", "6e A");
        r.addStudent("s1", "Awa", "Diop", "c1");
        r.addStudent("s2", "Moussa", "Ba", "c1");
        r.addStudent("s3", "Fatou", "Ndiaye", "c1");
        r.addStudent("s4", "Ibrahima", "Sow", "c1");
        r.setBalance("s1", -50000);
        r.setBalance("s2", -20000);
        r.setBalance("s3", 0);
        r.setBalance("s4", -1000);
    }
    void serveBooks() {
        rig->server.setHandler([this](const Request& request) {
            if (request.path == kAllocatePath) {
                if (allocateFails)
                    return Reply::json(500, R"({"message":"carnet indisponible"})");
                return Reply{Reply::Kind::Respond, 200, kNewBook, allocateDelayMs};
            }
            // Any other request fails, so a new book is the only thing these tests get from the
            // server.
            return Reply::json(503, R"({"message":"indisponible"})");
        });
    }
    void setBook(qint64 current, qint64 end, const QString& signature = QStringLiteral("sig-A")) const {
        // The start is capped at the end for a used-up book: current 1051 with end 1050 stores
        // 1050 as the start, so the start is not past the end.
        rig->setMeta("receipt_start", QString::number(std::min(current, end)));
        rig->setMeta("receipt_current", QString::number(current));
        rig->setMeta("receipt_end", QString::number(end));
        rig->setMeta("receipt_signature", signature);
    }
    std::unique_ptr<CashDeskScreen> openDesk() const {
        auto desk = std::make_unique<CashDeskScreen>(rig->ctx);
        // Loading may include a request for a new book, hence the wait. ASSERT cannot be used in a
        // function that returns a value, so a timeout is reported and the desk is still handed
        // back.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !desk->isLoading(); }, 10000));
        return desk;
    }
    static void fill(CashDeskScreen& desk, const QString& student, const QString& amount,
                     const QString& method = QStringLiteral("ESPECES")) {
        // setValue() returns false for a student who is not offered, so this also fails when the
        // student is no longer a debtor. The assertion leaves only this helper, and the amount
        // would then stay unset.
        ASSERT_TRUE(desk.studentField()->setValue(student));
        desk.amountField()->setText(amount);
        ASSERT_TRUE(desk.methodField()->setValue(method));
    }
    static void submit(CashDeskScreen& desk) {
        desk.submitButton()->click();
        // Saving includes the reload that follows a payment, so the form and the list are up to
        // date on return. A refused submission leaves nothing to wait for and returns at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !desk.isSaving(); }, 10000));
    }
    qint64 paymentCount() const { return rig->local.count("offline_payments"); }
    double balance(const QString& student) const {
        return rig->local.scalar("SELECT balance FROM student_balances WHERE student_id = $1", {student})
            .toDouble();
    }
    // An empty string when no alert was shown, so a missing alert fails a comparison instead of
    // reading past an empty list.
    QString lastAlert() const {
        const QStringList alerts = rig->t.dialogs.alerts();
        return alerts.isEmpty() ? QString() : alerts.last();
    }
};

TEST_F(CashDeskTest, FormAndEmptyListAsTheCashierSeesThem) {
    auto desk = openDesk();
    EXPECT_EQ(desk->header()->title(), QStringLiteral("💰 Caisse & Encaissements (Mode Résilient)"));
    QStringList cards;
    for (kit::Card* c : desk->findChildren<kit::Card*>())
        cards << c->title();
    EXPECT_EQ(cards, (QStringList{"Nouvel Encaissement", "Derniers reçus (Local)"}));
    QStringList labels;
    for (kit::FormRow* row : desk->form()->rows())
        labels << row->labelText();
    EXPECT_EQ(labels, (QStringList{"Élève (Débiteurs uniquement)", "Montant (FCFA)", "Moyen de paiement"}));

    // Debtors only, by last name then first name, with what they still owe.
    kit::Selector* students = desk->studentField();
    const QLocale locale = QLocale::system();
    // Four entries are the placeholder and three debtors. Balances are negative in the store but
    // shown as positive amounts: -20000 reads as 20000 left to pay.
    ASSERT_EQ(students->count(), 4);
    EXPECT_EQ(students->itemText(0), QStringLiteral("Sélectionnez un élève"));
    EXPECT_EQ(students->itemText(1), "Moussa Ba (Reste : " + locale.toString(qint64(20000)) + " FCFA)");
    EXPECT_EQ(students->itemText(2), "Awa Diop (Reste : " + locale.toString(qint64(50000)) + " FCFA)");
    EXPECT_EQ(students->itemText(3), "Ibrahima Sow (Reste : " + locale.toString(qint64(1000)) + " FCFA)");
    // The placeholder is selected and has an empty value, which is how the form tells that no
    // student is chosen.
    EXPECT_TRUE(students->value().isEmpty());

    kit::Selector* methods = desk->methodField();
    ASSERT_EQ(methods->count(), 3);
    EXPECT_EQ(methods->itemText(0), QStringLiteral("Espèces"));
    EXPECT_EQ(methods->itemText(1), QStringLiteral("Mobile Money"));
    EXPECT_EQ(methods->itemText(2), QStringLiteral("Chèque"));
    // The value that is stored and sent differs from the label: "ESPECES" for "Espèces".
    EXPECT_EQ(methods->value(), QStringLiteral("ESPECES"));

    EXPECT_EQ(kit::buttonText(desk->submitButton()), QStringLiteral("Encaisser & Imprimer"));
    bool note = false;
    for (QLabel* l : desk->findChildren<QLabel*>())
        note = note || l->text() == QStringLiteral("Opération garantie même en l'absence totale de réseau.");
    EXPECT_TRUE(note);
    EXPECT_EQ(desk->recentCard()->emptyText(), QStringLiteral("Aucun encaissement réalisé sur ce poste récemment."));
    EXPECT_EQ(desk->recentCard()->view()->rowCount(), 0);
}

// How the book found at load decides the number of the next payment, and of
// the one after the screen is opened again.
struct BookCase {
    const char* name;
    // Current is the next number to issue and end is the last valid one, so 1045 to 1050 means six
    // receipts left. No pair means that no book was ever stored on this desk.
    std::optional<std::pair<qint64, qint64>> stored; // current, end
    // The network state for the first opening; the reopening has its own.
    bool online;
    bool allocationFails;
    qint64 first; // number issued, 0 when refused
    bool secondOnline;
    qint64 second;   // after reopening; -1 to stop after the first
    int allocations; // requests the whole case makes
};

TEST_F(CashDeskTest, ReceiptBookLoadingRules) {
    // A book is low when end - current + 1 is five or less: 1050 - 1045 + 1 = 6 is kept, 1050 -
    // 1046 + 1 = 5 is replaced if the desk is online. In the first row, paying with 1045 leaves
    // five, so one allocation follows and the next receipt is 2001. A failed allocation does not
    // block the numbers that remain; only a book with none left, or no book, refuses a payment.
    const BookCase cases[] = {
        {"six left: kept, then low on reopening online", std::pair{1045, 1050}, true, false, 1045, true, 2001,
         1},
        {"five left online: replaced", std::pair{1046, 1050}, true, false, 2001, true, 2002, 1},
        {"five left offline: kept", std::pair{1046, 1050}, false, false, 1046, false, 1047, 0},
        // The reload after the payment tries once more.
        {"five left online, allocation fails: kept", std::pair{1046, 1050}, true, true, 1046, false, 1047, 2},
        {"current = end: issued, then refused offline", std::pair{1050, 1050}, false, false, 1050, false, 0,
         0},
        {"current = end: issued, then replaced online", std::pair{1050, 1050}, false, false, 1050, true, 2001,
         1},
        {"exhausted online, allocation fails: refused", std::pair{1051, 1050}, true, true, 0, false, -1, 1},
        {"first start offline: refused", std::nullopt, false, false, 0, false, 0, 0},
        {"first start online: allocated", std::nullopt, true, false, 2001, false, 2002, 1},
    };
    for (const BookCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The desks are local to the step below, so none is still open when the previous rig is
        // destroyed here.
        rig = std::make_unique<ScreenRig>(c.online);
        seed(*rig);
        allocateFails = c.allocationFails;
        serveBooks();
        if (c.stored)
            setBook(c.stored->first, c.stored->second);
        // Made before the first opening, since a failed allocation is already logged while the
        // desk loads.
        runtime::testing::LogCapture logs;

        // Shared by both steps of a case, so a number issued before the reopening cannot come back
        // after it.
        QSet<qint64> issued;
        // One step is one opening of the desk with one attempted payment. An expected number of 0
        // means the payment is refused and the store must stay as it was.
        const auto step = [&](bool online, qint64 expected) {
            rig->t.network.setOnline(online);
            // Cleared so that the last alert belongs to this step and not to the one before.
            rig->t.dialogs.clear();
            auto desk = openDesk();
            EXPECT_EQ(desk->book().has_value(), expected != 0);
            const qint64 before = paymentCount();
            const QString current = rig->meta("receipt_current");
            // s2 owes 20000, so after a first payment of 500 the student is still a debtor and can
            // be chosen again in the second step.
            fill(*desk, "s2", "500");
            submit(*desk);
            if (expected == 0) {
                EXPECT_EQ(lastAlert(), CashDeskScreen::kBlockedMessage);
                EXPECT_EQ(paymentCount(), before);
                // A refusal must not use up a number either.
                EXPECT_EQ(rig->meta("receipt_current"), current);
                return;
            }
            EXPECT_EQ(lastAlert(), CashDeskScreen::recordedMessage(expected));
            const QJsonObject row =
                rig->local.rows("SELECT receipt_number FROM offline_payments ORDER BY id DESC LIMIT 1")
                    .value(0);
            EXPECT_EQ(row.value("receipt_number").toInteger(), expected);
            EXPECT_FALSE(issued.contains(expected));
            issued.insert(expected);
            const QJsonObject payload = payloadOf(rig->outbox().last());
            // The signature has to change together with the range; a number from the new book sent
            // with the old signature would be caught here.
            EXPECT_EQ(payload.value("signature").toString(), expected >= 2001 ? "sig-B" : "sig-A");
            rig->settle();
        };
        step(c.online, c.first);
        // Zero still runs the second step and expects a refusal; only a negative value skips it.
        if (c.second >= 0)
            step(c.secondOnline, c.second);
        // The exact count also catches a needless request, not only a missing one. When the
        // allocation fails with five left, there are two: one at load and one in the reload after
        // the payment. The second opening is offline and adds none.
        EXPECT_EQ(rig->server.countFor(kAllocatePath), c.allocations);
        if (c.allocationFails) {
            bool logged = false;
            for (const QString& line : logs.texts(runtime::LogTag::Finance))
                logged = logged || line.startsWith("Échec allocation du carnet à souches :");
            EXPECT_TRUE(logged);
        }
        rig->settle();
    }
}

TEST_F(CashDeskTest, APaymentWritesItsRowBalanceNumberAndOutboxTogether) {
    setBook(1001, 1050);
    auto desk = openDesk();
    fill(*desk, "s1", "15000", "MOBILE_MONEY");
    submit(*desk);

    EXPECT_EQ(
        rig->t.dialogs.alerts(),
        QStringList{
            "Paiement enregistré hors-ligne (Reçu #1001). Il sera synchronisé dès le retour d'Internet."});
    const QList<QJsonObject> payments = rig->local.rows("SELECT * FROM offline_payments");
    ASSERT_EQ(payments.size(), 1);
    EXPECT_EQ(payments[0].value("receipt_number").toInteger(), 1001);
    EXPECT_EQ(payments[0].value("student_id").toString(), QStringLiteral("s1"));
    EXPECT_DOUBLE_EQ(payments[0].value("amount").toDouble(), 15000.0);
    EXPECT_EQ(payments[0].value("method").toString(), QStringLiteral("MOBILE_MONEY"));
    EXPECT_EQ(payments[0].value("status").toString(), QStringLiteral("PENDING"));
    EXPECT_FALSE(payments[0].value("created_at").toString().isEmpty());
    // The payment is added to the negative balance: -50000 + 15000 = -35000.
    EXPECT_DOUBLE_EQ(balance("s1"), -35000.0);
    // The stored number moves on to the next one to issue, while the end of the book stays.
    EXPECT_EQ(rig->meta("receipt_current"), QStringLiteral("1002"));
    EXPECT_EQ(rig->meta("receipt_end"), QStringLiteral("1050"));

    const QList<QJsonObject> outbox = rig->outbox();
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_EQ(outbox[0].value("entity_type").toString(), QStringLiteral("payment"));
    // The entity is the student who paid, not the payment row. The payload has no student id, so
    // this is the only place that says whose payment it is.
    EXPECT_EQ(outbox[0].value("entity_id").toString(), QStringLiteral("s1"));
    EXPECT_EQ(outbox[0].value("action").toString(), QStringLiteral("CREATE_PAYMENT"));
    const QJsonObject payload = payloadOf(outbox[0]);
    // The whole object is compared, so an added or missing key fails. The time is that of the
    // rig's clock, in UTC with milliseconds.
    EXPECT_EQ(payload, (QJsonObject{{"receipt_number", 1001},
                                    {"signature", "sig-A"},
                                    {"amount", 15000},
                                    {"method", "MOBILE_MONEY"},
                                    {"created_at", "2025-09-15T08:30:00.000Z"}}));
    // Qt calls any JSON number a double, integers included; this rules out a number sent as text.
    EXPECT_TRUE(payload.value("receipt_number").isDouble());

    // Student and amount emptied, the method kept; the list and the debt read again.
    EXPECT_TRUE(desk->studentField()->value().isEmpty());
    EXPECT_TRUE(desk->amountField()->text().isEmpty());
    EXPECT_EQ(desk->methodField()->value(), QStringLiteral("MOBILE_MONEY"));
    // Still third in the list, after the placeholder and Moussa Ba, because the order is by name
    // and not by debt.
    EXPECT_EQ(desk->studentField()->itemText(2),
              "Awa Diop (Reste : " + QLocale::system().toString(qint64(35000)) + " FCFA)");
    kit::RecordsView* latest = desk->recentCard()->view();
    ASSERT_EQ(latest->rowCount(), 1);
    EXPECT_EQ(latest->cellText(0, kit::RecentRecordsCard::Title), QStringLiteral("Reçu #1001"));
    EXPECT_EQ(latest->cellText(0, kit::RecentRecordsCard::Figure),
              "+" + QLocale::system().toString(qint64(15000)) + " FCFA");
    EXPECT_TRUE(latest->cellText(0, kit::RecentRecordsCard::Detail).endsWith(QStringLiteral(" • MOBILE_MONEY")));
    EXPECT_EQ(latest->cellText(0, kit::RecentRecordsCard::Mark), QStringLiteral("PENDING"));
    // The text for an empty list has to go as soon as there is a receipt.
    EXPECT_TRUE(desk->recentCard()->emptyText().isEmpty());
    EXPECT_TRUE(desk->submitButton()->isEnabled());
    EXPECT_EQ(kit::buttonText(desk->submitButton()), QStringLiteral("Encaisser & Imprimer"));
}

TEST_F(CashDeskTest, AnOverpaymentLeavesAPositiveBalanceAndTheDebtorList) {
    setBook(1, 50);
    auto desk = openDesk();
    fill(*desk, "s4", "5000");
    submit(*desk);
    // s4 owes 1000 and pays 5000: -1000 + 5000 = 4000, a credit that is kept and not cut off at
    // zero.
    EXPECT_DOUBLE_EQ(balance("s4"), 4000.0);
    // The list was read again after the payment, so s4 is no longer offered and cannot be
    // selected.
    EXPECT_FALSE(desk->studentField()->setValue("s4"));
    // The two remaining debtors; the placeholder is not counted here, unlike in count().
    EXPECT_EQ(desk->studentField()->optionCount(), 2);
}

TEST_F(CashDeskTest, TheAmountMustBeAWholeNumberOfAtLeastOne) {
    setBook(1, 50);
    auto desk = openDesk();
    // "00" has only digits but is worth zero, "1e3" would pass a floating-point parser as 1000,
    // and "12,5" is a decimal written the French way. All are refused on the amount's row, without
    // a dialog.
    for (const QString bad : {"0", "00", "1.5", "12,5", "-3", "1e3", "abc", " "}) {
        SCOPED_TRACE(bad.toStdString());
        fill(*desk, "s1", bad);
        submit(*desk);
        EXPECT_EQ(paymentCount(), 0);
        EXPECT_TRUE(rig->t.dialogs.shown().isEmpty());
        EXPECT_FALSE(desk->amountRow()->error().isEmpty());
    }
    // Without a student nothing happens either.
    desk->studentField()->setValue(QString());
    desk->amountField()->setText("100");
    submit(*desk);
    EXPECT_EQ(paymentCount(), 0);

    // The smallest amount accepted: -50000 + 1 = -49999.
    fill(*desk, "s1", "1");
    submit(*desk);
    EXPECT_EQ(paymentCount(), 1);
    EXPECT_DOUBLE_EQ(balance("s1"), -49999.0);
}

TEST_F(CashDeskTest, AFailedRecordingKeepsTheFormAndWritesNothing) {
    setBook(1001, 1050);
    auto desk = openDesk();
    // Broken only once the desk is open, so that loading works and the failure falls inside the
    // recording.
    rig->breakOutbox();
    ConsoleCapture console;
    fill(*desk, "s1", "2500", "CHEQUE");
    submit(*desk);
    EXPECT_EQ(rig->t.dialogs.alerts(), QStringList{"Erreur lors de l'enregistrement de l'encaissement."});
    EXPECT_TRUE(console.containsPrefix("Erreur lors de l'encaissement :"));
    // What the cashier typed must still be there, so the payment can be tried again without
    // entering it a second time.
    EXPECT_EQ(desk->studentField()->value(), QStringLiteral("s1"));
    EXPECT_EQ(desk->amountField()->text(), QStringLiteral("2500"));
    EXPECT_EQ(desk->methodField()->value(), QStringLiteral("CHEQUE"));
    // One transaction: neither the payment, the balance nor the number moved.
    EXPECT_EQ(paymentCount(), 0);
    EXPECT_DOUBLE_EQ(balance("s1"), -50000.0);
    // A number used by a failed recording would leave a gap in the book, so it has to roll back
    // with the rest.
    EXPECT_EQ(rig->meta("receipt_current"), QStringLiteral("1001"));
    EXPECT_TRUE(desk->submitButton()->isEnabled());
}

TEST_F(CashDeskTest, TheFormIsBusyWhileTheReloadTakesANewBook) {
    rig->t.network.setOnline(true);
    // The slow allocation keeps the reload running long enough to look at the busy form.
    allocateDelayMs = 400;
    serveBooks();
    setBook(1045, 1050); // six left: kept at load, five left after the payment
    auto desk = openDesk();
    fill(*desk, "s1", "700");
    desk->submitButton()->click();
    // Saving has to be set before the click returns; the checks up to the wait depend on it.
    ASSERT_TRUE(desk->isSaving());
    EXPECT_FALSE(desk->submitButton()->isEnabled());
    EXPECT_EQ(kit::buttonText(desk->submitButton()), QStringLiteral("Enregistrement..."));
    // The form is filled with valid values and submitted directly, going around the disabled
    // button, so only the guard on saving can stop the second payment.
    fill(*desk, "s2", "800");
    desk->form()->submit(); // a second submission while busy does nothing
    // The confirmation is not shown yet at this point; it is expected once saving has ended.
    EXPECT_TRUE(rig->t.dialogs.shown().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desk->isSaving(); }, 10000));
    // The second submission is dropped, not held back and run once the first is done.
    EXPECT_EQ(paymentCount(), 1);
    EXPECT_EQ(rig->t.dialogs.alerts(), QStringList{CashDeskScreen::recordedMessage(1045)});
    // The payment took 1045 and left 1046 to 1050; those five are given up when the new book
    // replaces the old one.
    EXPECT_EQ(desk->book()->current, 2001);
    EXPECT_EQ(kit::buttonText(desk->submitButton()), QStringLiteral("Encaisser & Imprimer"));
}

TEST_F(CashDeskTest, TheTenLatestReceiptsNewestFirst) {
    setBook(1, 50);
    rig->local.exec("INSERT INTO offline_payments (receipt_number, student_id, amount, method, created_at) "
                    "VALUES (0, 's2', 100, 'ESPECES', '2025-09-01 08:00:00')");
    // Receipts 101 to 111 get one day each, from 2 to 12 September, zero-padded so that the text
    // sorts as dates. With receipt 0 on the 1st there are twelve rows for ten lines.
    for (int i = 1; i <= 11; ++i)
        rig->local.exec(
            "INSERT INTO offline_payments (receipt_number, student_id, amount, method, created_at) "
            "VALUES ($1, 's1', 100, 'ESPECES', $2)",
            {100 + i, QStringLiteral("2025-09-%1 09:00:00").arg(i + 1, 2, 10, QLatin1Char('0'))});
    auto desk = openDesk();
    kit::RecordsView* lines = desk->recentCard()->view();
    ASSERT_EQ(lines->rowCount(), 10);
    EXPECT_EQ(lines->cellText(0, kit::RecentRecordsCard::Title), QStringLiteral("Reçu #111"));
    // 111 down to 102 fill the ten lines; 101 and 0 are too old to show.
    EXPECT_EQ(lines->cellText(9, kit::RecentRecordsCard::Title), QStringLiteral("Reçu #102"));

    // Receipt 0 was inserted first but now has the latest date, so finding it on top shows that
    // the order comes from the date and not from the row id. Its number 0 is shown as "REC-LOCAL".
    rig->local.exec(
        "UPDATE offline_payments SET created_at = '2025-12-31 23:00:00' WHERE receipt_number = 0");
    auto again = openDesk();
    EXPECT_EQ(again->recentCard()->view()->cellText(0, kit::RecentRecordsCard::Title),
              QStringLiteral("Reçu #REC-LOCAL"));
}

} // namespace

namespace {

// The number comes from the store at the moment of writing: a desk whose
// copy of the book is stale (another desk issued meanwhile) never repeats one.
TEST_F(CashDeskTest, TwoDesksOnOneBookNeverIssueTheSameNumber) {
    // Two numbers left, 1049 and 1050, for three attempted payments.
    setBook(1049, 1050);
    auto first = openDesk();
    auto second = openDesk();
    // Both desks have read 1049 as the next number. The first one is about to use it, which makes
    // this copy out of date.
    ASSERT_EQ(second->book()->current, 1049);
    fill(*first, "s1", "100");
    submit(*first);
    // The second desk still holds 1049, so the 1050 expected below can only come from the store.
    fill(*second, "s2", "100");
    submit(*second);
    fill(*first, "s1", "100"); // the book is used up now
    submit(*first);
    const QList<QJsonObject> numbers =
        rig->local.rows("SELECT receipt_number FROM offline_payments ORDER BY id");
    ASSERT_EQ(numbers.size(), 2);
    EXPECT_EQ(numbers[0].value("receipt_number").toInteger(), 1049);
    EXPECT_EQ(numbers[1].value("receipt_number").toInteger(), 1050);
    EXPECT_EQ(rig->t.dialogs.alerts(),
              (QStringList{CashDeskScreen::recordedMessage(1049), CashDeskScreen::recordedMessage(1050),
                           CashDeskScreen::kBlockedMessage}));
    // One past the end marks the book as used up; the refused third payment did not move it
    // further.
    EXPECT_EQ(rig->meta("receipt_current"), QStringLiteral("1051"));
}

} // namespace

namespace {

// The whole payment without a mouse: Tab through the form, the student and
// the method chosen with the arrow keys, the amount typed, and the payment
// taken through the button's accessible action.
TEST_F(CashDeskTest, APaymentTakenWithTheKeyboardAndAssistiveTechnologies) {
    setBook(1001, 1050);
    auto desk = openDesk();
    // Keyboard focus follows Tab only in an active window.
    ASSERT_TRUE(brevaro::support::activate(desk.get()));
    desk->studentField()->setFocus();
    // One step down from the placeholder selects the first debtor in name order.
    QTest::keyClick(desk->studentField(), Qt::Key_Down); // the first debtor: Moussa Ba
    ASSERT_EQ(desk->studentField()->value(), QStringLiteral("s2"));
    ASSERT_TRUE(brevaro::support::tabTo(QStringLiteral("Montant (FCFA)")));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1200"));
    QStringList path;
    // The path collects the names of the stops on the way, and is printed if the field is not
    // reached.
    ASSERT_TRUE(brevaro::support::tabTo(desk->methodField(), &path)) << path.join("|").toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(desk->methodField()->value(), QStringLiteral("MOBILE_MONEY"));

    // The button's accessible name says who pays and what is still owed, so it depends on the
    // student chosen above and is built with the debt before this payment.
    const QString pay = "Encaisser le paiement de Moussa Ba (Reste : " + QLocale::system().toString(qint64(20000)) +
                        " FCFA)";
    // Emptied so that it holds only the stops between the method and the button.
    path.clear();
    ASSERT_TRUE(brevaro::support::tabTo(pay, &path)) << path.join("|").toStdString();
    // Every stop on the way has a name.
    EXPECT_FALSE(path.contains(QString())) << path.join("|").toStdString();
    ASSERT_TRUE(brevaro::support::pressAccessible(brevaro::support::findAccessible(desk.get(), pay)));
    // Both conditions are needed: not saving could also be true before the payment has started,
    // and the row may be written before the reload is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return paymentCount() == 1 && !desk->isSaving(); }, 10000));
    EXPECT_EQ(rig->t.dialogs.alerts(), QStringList{CashDeskScreen::recordedMessage(1001)});
    // The amount typed key by key is credited in full: -20000 + 1200 = -18800.
    EXPECT_DOUBLE_EQ(balance("s2"), -18800.0);
    EXPECT_EQ(payloadOf(rig->outbox().last()).value("method").toString(), QStringLiteral("MOBILE_MONEY"));
    // The new receipt is a row of the accessibility tree.
    QAccessibleInterface* row = desk->recentCard()->view()->accessibleRow(0);
    // An assertion, because the name is read through this pointer on the next line.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Reçu #1001"));
}

} // namespace

namespace {

// A receipt's pill is its own row's status: delivered once the push set it.
TEST_F(CashDeskTest, TheLatestReceiptsShowEachRowsOwnDeliveredMark) {
    // Both rows go straight into the table, so the marks can only come from the stored status.
    // Receipt 8 is newer and takes row 0, and receipt 7 takes row 1.
    rig->local.exec("INSERT INTO offline_payments (receipt_number, student_id, amount, method, status, created_at) "
                    "VALUES (7, 's1', 100, 'ESPECES', 'SYNCED', '2025-09-02 08:00:00'), "
                    "(8, 's2', 100, 'ESPECES', 'PENDING', '2025-09-03 08:00:00')");
    auto desk = openDesk();
    kit::RecordsView* latest = desk->recentCard()->view();
    ASSERT_EQ(latest->rowCount(), 2);
    // The model gives the tone as an integer under its own role, which is turned back into the
    // enumeration here so that the colour is checked as well as the text.
    const auto tone = [&](int row) {
        return kit::Tone(
            latest->model()->index(row, kit::RecentRecordsCard::Mark).data(kit::RecordsModelBase::ToneRole).toInt());
    };
    EXPECT_EQ(latest->cellText(0, kit::RecentRecordsCard::Mark), QStringLiteral("PENDING"));
    EXPECT_EQ(tone(0), kit::Tone::Amber);
    EXPECT_EQ(latest->cellText(1, kit::RecentRecordsCard::Mark), QStringLiteral("SYNCED"));
    EXPECT_EQ(tone(1), kit::Tone::Green);
}

} // namespace
