/*
 * Drives the cash desk and accounting screens against a development server running in the test
 * process, then compares what a screen shows with what the server holds. A test builds a rig,
 * which starts the server, signs one account in and hands its context to the screens. The
 * /__control endpoints make the server drop or delay answers, grant delegations and report the
 * requests and payments it received. Screens load on their own once built, so network state and
 * failure rules have to be set before construction, and results are read after waiting for loading
 * or sending to end. The end-to-end tests add cached views and synchronisation, and compare
 * dashboard figures before and after an action.
 */
#include "tests/screens/ReferenceSchool.h"
#include "tests/support/Accessibility.h"
#include "tests/support/RollCallActions.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/NumberFields.h"
#include "ui/kit/Badge.h"
#include "tests/screens/DashboardFixture.h"
#include "tests/sync/SyncFixture.h"
#include "ui/screens/cashier/AccountingDashboardScreen.h"
#include "ui/screens/cashier/DebtorsScreen.h"
#include "ui/screens/cashier/DelegatedListScreens.h"
#include "ui/screens/cashier/ExpensesScreen.h"
#include "ui/sync/CachedView.h"
#include "ui/screens/cashier/PaymentFormScreen.h"
#include "ui/runtime/French.h"
#include "ui/runtime/JsonText.h"
#include "ui/shell/session/Roles.h"
#include "ui/screens/cashier/PendingEnrolmentsScreen.h"
#include "ui/screens/finance/CashDeskScreen.h"
#include "ui/screens/school/RollCallScreens.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QPushButton>

#include <QLabel>
#include <gtest/gtest.h>

using namespace brevaro;
using brevaro::screens::cashier::AbsentDebtorsScreen;
using brevaro::screens::cashier::AccountingDashboardScreen;
using brevaro::screens::cashier::DebtorsScreen;
using brevaro::screens::cashier::ExpensesScreen;
using brevaro::screens::cashier::LiveScreen;
using brevaro::screens::cashier::WaveVouchersScreen;
using brevaro::screens::cashier::PaymentFormScreen;
using brevaro::screens::cashier::PendingEnrolmentsScreen;
using brevaro::screens::testing::referenceSchool;
using brevaro::screens::testing::ScreenRig;
using brevaro::screens::testing::signIn;

namespace {

// The reference server in-process and a rig signed in to it as one account,
// on a day late enough in the year for every demo expense to be listed.
struct CashierRig {
    // Member order matters: options is initialised from dir.path(), so dir has to be declared
    // first. Destruction runs in reverse, so the directory outlives the server that was given its
    // path.
    QTemporaryDir dir;
    devserver::ServerOptions options = cashierSchool(dir.path());
    std::unique_ptr<devserver::DevServer> server;
    std::unique_ptr<ScreenRig> rig;
    std::unique_ptr<devserver::test::Http> http;
    devserver::test::Headers headers;

    // Static because it runs as a member initialiser, before the constructor body. It starts from
    // the reference school and overrides just the size and the day.
    static devserver::ServerOptions cashierSchool(const QString& dataDir) {
        devserver::ServerOptions o = referenceSchool(dataDir);
        o.studentsPerSchool = 30;
        o.today = QDate(2026, 11, 20);
        return o;
    }

    // The server starts first because both the rig and the HTTP client are built from its root
    // URL. A failed start or a refused sign-in is recorded as a test failure but does not stop
    // construction, since a constructor cannot use the ASSERT macros.
    explicit CashierRig(const QString& account = QStringLiteral("caissiere@demo.brevaro.test")) {
        server = std::make_unique<devserver::DevServer>(options);
        QString error;
        if (!server->start(&error))
            ADD_FAILURE() << error.toStdString();
        rig = std::make_unique<ScreenRig>(true, server->rootUrl().toString());
        http = std::make_unique<devserver::test::Http>(server->rootUrl());
        headers = signIn(*rig, *http, account, options.demoPassword);
        EXPECT_FALSE(headers.token.isEmpty()) << account.toStdString() << " was refused";
    }
    // This body runs before any member is destroyed, so the rig goes while the HTTP client and the
    // server still exist. Left to the reverse member order, the client would be gone before the
    // rig.
    ~CashierRig() { rig.reset(); }
};

// Runs the event loop until the screen stops loading, for at most 10 seconds, and returns false on
// timeout. A load that ended in a failure also counts as settled, so callers check failureText()
// or the content afterwards.
bool settled(const LiveScreen& screen) {
    return QTest::qWaitFor([&] { return !screen.isLoading(); }, 10000);
}

TEST(CashierScreens, PendingEnrolmentsListTheServersLinesWithTheirBadges) {
    CashierRig c;
    PendingEnrolmentsScreen screen(c.rig->ctx);
    EXPECT_EQ(screen.header()->title(), QStringLiteral("Paiements en attente"));
    EXPECT_EQ(screen.header()->subtitle(), QStringLiteral("Droits d'inscription"));
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(screen.failureText().isEmpty());
    ASSERT_FALSE(screen.enrolments().isEmpty());
    QSet<QString> labels;
    // Row numbers index both the visible list and enrolments(), so this loop also requires the two
    // to keep the same order.
    for (int row = 0; row < screen.list()->rowCount(); ++row) {
        const auto& e = screen.enrolments().at(row);
        EXPECT_EQ(screen.list()->cellText(row, PendingEnrolmentsScreen::Student),
                  (e.firstName + " " + e.lastName).toUpper());
        // Labels go into a set so that the checks after the loop need each status to appear at
        // least once, whatever its row.
        labels.insert(screen.list()->cellText(row, PendingEnrolmentsScreen::Status));
        // The address carries the enrolment id first and the student id second: enrolment 4 of
        // student 9 gives /caissiere/inscriptions/4/eleve/9.
        EXPECT_EQ(e.paymentAddress(), QStringLiteral("/caissiere/inscriptions/%1/eleve/%2").arg(e.id, e.studentId));
    }
    EXPECT_TRUE(labels.contains(QStringLiteral("Préinscrit")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Inscrit partiellement")));
    for (int row = 0; row < screen.list()->rowCount(); ++row) {
        if (screen.enrolments().at(row).status == QLatin1String("partiel")) {
            EXPECT_EQ(screen.list()->model()->index(row, PendingEnrolmentsScreen::Status)
                          .data(kit::RecordsModelBase::ToneRole)
                          .toInt(),
                      int(kit::Tone::Amber));
        }
    }
}

// Three codes map to French labels, while the fourth has no label of its own and comes back as the
// code itself, so a status the client does not know stays readable instead of turning blank.
TEST(CashierScreens, StatusLabelsFollowTheCodesAndKeepAnUnknownOne) {
    const struct {
        const char* code;
        const char* label;
    } cases[] = {{"preinscrit", "Préinscrit"},
                 {"partiel", "Inscrit partiellement"},
                 {"total", "Inscrit totalement"},
                 {"en_attente_dossier", "en_attente_dossier"}};
    for (const auto& c : cases) {
        screens::cashier::PendingEnrolment e;
        e.status = QString::fromLatin1(c.code);
        EXPECT_EQ(e.statusLabel(), QString::fromUtf8(c.label)) << c.code;
    }
}

TEST(CashierScreens, OfflineSendsNothingAndLoadsWhenTheNetworkReturns) {
    CashierRig c;
    c.rig->t.network.setOnline(false);
    // Signing in already made requests, so the log is cleared here. An empty log after the screen
    // settles then shows that the screen itself sent nothing.
    c.http->post("/__control/reset", QJsonObject{{"requests", true}});
    PendingEnrolmentsScreen screen(c.rig->ctx);
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(screen.failureText(), LiveScreen::kFallback);
    EXPECT_EQ(screen.banner()->kind(), kit::Banner::Kind::Warning);
    EXPECT_TRUE(c.http->get("/__control/requests").json().value("data").toArray().isEmpty());

    // Nothing asks the screen to reload: going online has to be enough for it to fetch the list
    // and clear its failure text.
    c.rig->t.network.setOnline(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.enrolments().isEmpty(); }, 10000));
    EXPECT_TRUE(screen.failureText().isEmpty());
}

TEST(CashierScreens, ARefusalShowsTheServersMessageAndNoAnswerTheFallback) {
    {
        // A teacher's account signs in normally but is refused this list, so the text shown has to
        // be the server's own sentence and not the fallback.
        CashierRig c(QStringLiteral("enseignant@demo.brevaro.test"));
        PendingEnrolmentsScreen screen(c.rig->ctx);
        ASSERT_TRUE(settled(screen));
        EXPECT_EQ(screen.failureText(), QStringLiteral("Accès réservé à la caisse et à la comptabilité."));
    }
    {
        CashierRig c;
        // The rule is set before the screen exists because building the screen starts the request.
        // A dropped connection carries no message, which leaves the fallback text.
        c.http->post("/__control/fail",
                     QJsonObject{{"path", "/api/v1/comptable/inscriptions-a-encaisser"}, {"drop", true}});
        PendingEnrolmentsScreen screen(c.rig->ctx);
        ASSERT_TRUE(settled(screen));
        EXPECT_EQ(screen.failureText(), LiveScreen::kFallback);
    }
}

TEST(CashierScreens, AScreenLeftBeforeItsAnswerDropsIt) {
    CashierRig c;
    // The answer is held for 300 ms and the test waits 600 ms after the delete, so the reply falls
    // due while the event loop is running and the screen is already gone.
    c.http->post("/__control/fail",
                 QJsonObject{{"path", "/api/v1/comptable/inscriptions-a-encaisser"}, {"delay_ms", 300}});
    auto* screen = new PendingEnrolmentsScreen(c.rig->ctx);
    // isVisibleTo() tells whether the label would show if its screen did, so it works although the
    // test never shows the screen.
    EXPECT_TRUE(screen->loadingLabel()->isVisibleTo(screen));
    EXPECT_EQ(screen->loadingLabel()->text(), LiveScreen::kLoadingText);
    delete screen;
    QTest::qWait(600); // the late answer arrives to no screen, and nothing breaks
}

// The payment form of one student of the school with part of the fee paid.
struct PaymentRig : CashierRig {
    // Id of the first enrolment whose status is "partiel". It stays empty when there is none,
    // which the constructor reports as a failure.
    QString studentId;
    PaymentRig() {
        for (const QJsonValue& v :
             http->get("/api/v1/comptable/inscriptions-a-encaisser", headers).json().value("data").toArray()) {
            if (v.toObject().value("statut_inscription").toString() == QLatin1String("partiel")) {
                // JSON numbers are read as doubles. The cast to qint64 keeps the id in plain
                // digits: 1234567 formatted as a double would become "1.23457e+06".
                studentId = QString::number(qint64(v.toObject().value("eleve").toObject().value("id").toDouble()));
                break;
            }
        }
        EXPECT_FALSE(studentId.isEmpty());
    }
    // Asks the server for the payments it recorded, so tests can check the effect of a press
    // independently of what the form's banner says.
    QJsonArray payments() { return http->get("/__control/payments").json().value("data").toArray(); }
};

// Returns at once if the form is not sending, and false after 15 seconds. It says nothing about
// the outcome, so callers look at the banner next.
bool sent(const PaymentFormScreen& form) {
    return QTest::qWaitFor([&] { return !form.isSending(); }, 15000);
}

TEST(PaymentForm, ASuccessEmptiesTheAmountKeepsModeAndTargetAndTheNextPressPaysAgain) {
    PaymentRig c;
    PaymentFormScreen form(c.rig->ctx, c.studentId);
    EXPECT_EQ(form.header()->title(), QStringLiteral("Encaisser"));
    EXPECT_EQ(form.modeBox()->currentText(), QStringLiteral("Espèces"));
    EXPECT_EQ(form.modeBox()->count(), 5);
    EXPECT_TRUE(form.targetButton("auto")->isChecked());
    // With no amount typed there is nothing to submit, so the button starts disabled.
    EXPECT_FALSE(form.submitButton()->isEnabled());
    form.amountField()->setText("12,5");
    EXPECT_FALSE(form.submitButton()->isEnabled()); // text the whole-franc field refuses

    form.targetButton("scolarite")->click();
    // The mode is picked by its stored code, not by its label. An unknown code would make
    // findData() return -1 and clear the selection, which the later check on currentData() would
    // catch.
    form.modeBox()->setCurrentIndex(form.modeBox()->findData("wave"));
    // Digits typed in groups are accepted: "15 000" has to reach the server as the number 15000.
    form.amountField()->setText("15 000");
    ASSERT_TRUE(form.submitButton()->isEnabled());
    QTest::keyClick(form.amountField(), Qt::Key_Return); // Enter submits
    // Checked before the test waits for the reply, so the form has to switch to its sending state
    // during the key press itself. The disabled button is what stops a second press while the
    // first is in flight.
    EXPECT_EQ(form.submitButton()->text(), PaymentFormScreen::kSendingText);
    EXPECT_FALSE(form.submitButton()->isEnabled());
    ASSERT_TRUE(sent(form));
    EXPECT_EQ(form.banner()->text(), PaymentFormScreen::kRecorded);
    EXPECT_EQ(form.banner()->kind(), kit::Banner::Kind::Success);
    EXPECT_TRUE(form.amountField()->text().isEmpty());
    EXPECT_TRUE(form.targetButton("scolarite")->isChecked());
    EXPECT_EQ(form.modeBox()->currentData().toString(), QStringLiteral("wave"));
    QJsonArray payments = c.payments();
    ASSERT_EQ(payments.size(), 1);
    const QJsonObject p = payments.at(0).toObject();
    EXPECT_EQ(qint64(p.value("eleve_id").toDouble()), c.studentId.toLongLong());
    EXPECT_EQ(qint64(p.value("montant").toDouble()), 15000);
    EXPECT_EQ(p.value("mode").toString(), QStringLiteral("wave"));
    EXPECT_EQ(p.value("poste_cible").toString(), QStringLiteral("scolarite"));

    // Student, mode, target and amount all match the first payment, so the idempotency key alone
    // tells the two apart. Were the key reused, the server would take this as a repeat and keep
    // one payment.
    form.amountField()->setText("15000");
    form.submitButton()->click();
    ASSERT_TRUE(sent(form));
    payments = c.payments();
    ASSERT_EQ(payments.size(), 2); // a new press after a success is a new payment
    EXPECT_NE(payments.at(0).toObject().value("idempotency_key"), payments.at(1).toObject().value("idempotency_key"));
}

TEST(PaymentForm, TheServersRefusalShowsInAmberAndKeepsTheValues) {
    PaymentRig c;
    PaymentFormScreen form(c.rig->ctx, c.studentId);
    form.targetButton("inscription")->click();
    form.modeBox()->setCurrentIndex(form.modeBox()->findData("cheque"));
    // The form lets both amounts through because they are whole numbers, and the server refuses
    // them: zero, and 999 999, which is more than what is left of the fee.
    for (const char* amount : {"0", "999 999"}) {
        form.amountField()->setText(amount);
        form.submitButton()->click();
        ASSERT_TRUE(sent(form));
        EXPECT_EQ(form.banner()->kind(), kit::Banner::Kind::Warning) << amount;
        EXPECT_FALSE(form.banner()->text().isEmpty());
        EXPECT_NE(form.banner()->text(), PaymentFormScreen::kFailed) << "the server's own message";
        // The field keeps the text exactly as typed, grouping space included, so the user can
        // correct it.
        EXPECT_EQ(form.amountField()->text(), QString::fromUtf8(amount));
        EXPECT_TRUE(form.targetButton("inscription")->isChecked());
        EXPECT_EQ(form.modeBox()->currentData().toString(), QStringLiteral("cheque"));
        EXPECT_TRUE(form.pendingKey().isEmpty()); // a refusal recorded nothing: the next press is new
    }
    // The banner now holds the answer to the last amount, 999 999, and this refusal names the
    // remaining fee.
    EXPECT_TRUE(form.banner()->text().contains(QStringLiteral("reste des droits")));
    EXPECT_TRUE(c.payments().isEmpty());
}

TEST(PaymentForm, OfflineNothingIsSentAndTheValuesStay) {
    PaymentRig c;
    c.rig->t.network.setOnline(false);
    // The rig's constructor has already fetched the enrolments, so the log has to be cleared after
    // it for the final check to mean anything.
    c.http->post("/__control/reset", QJsonObject{{"requests", true}});
    PaymentFormScreen form(c.rig->ctx, c.studentId);
    form.amountField()->setText("5000");
    form.submitButton()->click();
    // No wait comes before this check: offline, the click itself has to put the failure message
    // up.
    EXPECT_EQ(form.banner()->text(), PaymentFormScreen::kFailed);
    EXPECT_EQ(form.banner()->kind(), kit::Banner::Kind::Warning);
    EXPECT_EQ(form.amountField()->text(), QStringLiteral("5000"));
    EXPECT_TRUE(c.http->get("/__control/requests").json().value("data").toArray().isEmpty());
}

// The first press gets no answer in time but reaches the server: the second
// press sends the same key, so the server records the payment once.
TEST(PaymentForm, APressAfterNoAnswerKeepsItsKeyAndNeverPaysTwice) {
    PaymentRig c;
    // The client gives up after 300 ms while the server holds its answer for 900 ms, so the press
    // ends as failed although the request arrived. With a count of 1 the rule covers one request,
    // and the next press is answered normally.
    c.rig->api->setInactivityTimeout(std::chrono::milliseconds(300));
    c.http->post("/__control/fail",
                 QJsonObject{{"path", "/api/v1/comptable/paiements"}, {"delay_ms", 900}, {"count", 1}});
    PaymentFormScreen form(c.rig->ctx, c.studentId);
    form.amountField()->setText("7500");
    form.submitButton()->click();
    ASSERT_TRUE(sent(form));
    EXPECT_EQ(form.banner()->text(), PaymentFormScreen::kFailed);
    // The form holds on to the key while the outcome is unknown. This differs from a refusal,
    // where the server is known to have recorded nothing and the key is dropped.
    const QString key = form.pendingKey();
    EXPECT_FALSE(key.isEmpty());
    // Roughly 300 ms have passed since the press, so another 1000 ms goes beyond the 900 ms delay
    // and the first request is finished before the second press.
    QTest::qWait(1000); // the late first request is recorded meanwhile

    form.submitButton()->click();
    ASSERT_TRUE(sent(form));
    // The repeated key is answered as a success, so the user sees the payment as recorded while
    // the server still holds a single one of 7500.
    EXPECT_EQ(form.banner()->text(), PaymentFormScreen::kRecorded);
    const QJsonArray payments = c.payments();
    ASSERT_EQ(payments.size(), 1);
    EXPECT_EQ(payments.at(0).toObject().value("idempotency_key").toString(), key);

    // After another unanswered press, a changed amount is another payment
    // with a key of its own.
    c.http->post("/__control/fail",
                 QJsonObject{{"path", "/api/v1/comptable/paiements"}, {"delay_ms", 900}, {"count", 1}});
    form.amountField()->setText("9000");
    form.submitButton()->click();
    ASSERT_TRUE(sent(form));
    const QString unanswered = form.pendingKey();
    EXPECT_FALSE(unanswered.isEmpty());
    // Editing the amount drops the pending key at once, before any press. Sending 9100 under the
    // key of the 9000 request would make the server treat a different payment as a repeat.
    form.amountField()->setText("9100");
    EXPECT_TRUE(form.pendingKey().isEmpty());
    form.submitButton()->click();
    ASSERT_TRUE(sent(form));
    EXPECT_EQ(form.banner()->text(), PaymentFormScreen::kRecorded);
    // The three payments are 7500, 9000 and 9100. The 9000 one belongs to the delayed request and
    // may be recorded after the 9100 one, so the test waits for the count instead of reading it
    // once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.payments().size() == 3; }, 5000));
    QSet<QString> keys;
    for (const QJsonValue& v : c.payments())
        keys.insert(v.toObject().value("idempotency_key").toString());
    EXPECT_EQ(keys.size(), 3);
    EXPECT_TRUE(keys.contains(unanswered));
}

// The same account is tried before and after the grant. Without its delegation each list shows its
// own message, so the cashier knows which of the two to ask for.
TEST(DelegatedLists, ACashierWithoutTheDelegationIsToldWhichOneThenSeesTheListOnceGranted) {
    CashierRig c(QStringLiteral("caissier@demo.brevaro.test"));
    {
        AbsentDebtorsScreen debtors(c.rig->ctx);
        WaveVouchersScreen vouchers(c.rig->ctx);
        ASSERT_TRUE(settled(debtors));
        ASSERT_TRUE(settled(vouchers));
        EXPECT_EQ(debtors.failureText(), shell::recouvrementDelegationRequired);
        EXPECT_EQ(vouchers.failureText(), shell::waveDelegationRequired);
    }
    // The login has to be the account the rig signed in with. No new sign-in follows: a screen
    // built after the grant is enough to see the list.
    c.http->post("/__control/delegation",
                 QJsonObject{{"login", "caissier@demo.brevaro.test"}, {"type", "recouvrement"}, {"granted", true}});
    AbsentDebtorsScreen debtors(c.rig->ctx);
    ASSERT_TRUE(settled(debtors));
    EXPECT_TRUE(debtors.failureText().isEmpty());
    EXPECT_EQ(debtors.header()->title(), QStringLiteral("Débiteurs"));
    EXPECT_EQ(debtors.header()->subtitle(), QStringLiteral("Absents avec reste à payer"));
    ASSERT_FALSE(debtors.lines().isEmpty());
    EXPECT_TRUE(debtors.totalLabel()->text().startsWith(QStringLiteral("Total restant dû : ")));
    for (const auto& line : debtors.lines()) {
        // A title equal to its own upper-case form shows that names are displayed in capitals,
        // without the test knowing any name.
        EXPECT_EQ(line.title, line.title.toUpper());
        EXPECT_FALSE(line.detail.isEmpty()); // the class
        EXPECT_TRUE(line.amount.endsWith(QStringLiteral(" F")));
    }
}

TEST(DelegatedLists, VouchersShowTheirPaymentsTheirValidatorAndAWavePaymentMovesTheWaitingTotal) {
    CashierRig c;
    // Each call builds a new screen, so the total is fetched again. The lambda returns a value,
    // which rules out the ASSERT macros inside it, hence the EXPECT on settled().
    const auto waiting = [&] {
        WaveVouchersScreen screen(c.rig->ctx);
        EXPECT_TRUE(settled(screen));
        EXPECT_EQ(screen.lines().size(), 2);
        int validated = 0;
        for (const auto& line : screen.lines()) {
            EXPECT_TRUE(line.title.startsWith(QStringLiteral("BW-")));
            EXPECT_TRUE(line.detail.contains(QStringLiteral(" paiement(s)")));
            // contains() gives a bool, which adds 1 for each validated voucher. Of the two
            // vouchers exactly one has to name its validator.
            validated += line.detail.contains(QStringLiteral(" · validé par "));
        }
        EXPECT_EQ(validated, 1);
        return screen.totalLabel()->text();
    };
    const QString before = waiting();
    EXPECT_TRUE(before.startsWith(QStringLiteral("Montant en attente de dépôt : ")));
    // The raw total comes straight from the server, so the label is checked against the figure
    // itself and not against another screen.
    const qint64 waitingBefore = qint64(c.http->get("/api/v1/comptable/finances/depots-wave", c.headers)
                                            .json().value("data").toObject().value("montant_total").toDouble());
    EXPECT_EQ(before, QStringLiteral("Montant en attente de dépôt : ") +
                          runtime::formatAmount(waitingBefore, runtime::Suffix::F));
    const QJsonArray pending =
        c.http->get("/api/v1/comptable/inscriptions-a-encaisser", c.headers).json().value("data").toArray();
    ASSERT_FALSE(pending.isEmpty());
    PaymentFormScreen form(c.rig->ctx, QString::number(qint64(
                                           pending.at(0).toObject().value("eleve").toObject().value("id").toDouble())));
    form.modeBox()->setCurrentIndex(form.modeBox()->findData("wave"));
    form.amountField()->setText("7000");
    form.submitButton()->click();
    ASSERT_TRUE(sent(form));
    ASSERT_EQ(form.banner()->text(), PaymentFormScreen::kRecorded);
    // The second call checks again for two vouchers, so the payment has to raise the waiting total
    // by 7000 without adding a line.
    const QString after = waiting();
    EXPECT_EQ(after, QStringLiteral("Montant en attente de dépôt : ") +
                         runtime::formatAmount(waitingBefore + 7000, runtime::Suffix::F));
}

// The list may sit under "depenses" or "items", either directly or inside an object's "data". Text
// in place of the list, a number under "data" and an empty payload all give an empty array instead
// of an error.
TEST(Expenses, TheExtractionTakesEveryFormAndFallsBackToEmpty) {
    const QJsonArray one{QJsonObject{{"id", 1}}};
    EXPECT_EQ(ExpensesScreen::expensesOf({{"depenses", one}}), one);
    EXPECT_EQ(ExpensesScreen::expensesOf({{"items", one}}), one);
    EXPECT_EQ(ExpensesScreen::expensesOf({{"depenses", QJsonObject{{"data", one}}}}), one);
    EXPECT_EQ(ExpensesScreen::expensesOf({{"items", QJsonObject{{"data", one}}}}), one);
    EXPECT_TRUE(ExpensesScreen::expensesOf({{"depenses", "non"}}).isEmpty());
    EXPECT_TRUE(ExpensesScreen::expensesOf({{"depenses", QJsonObject{{"data", 3}}}}).isEmpty());
    EXPECT_TRUE(ExpensesScreen::expensesOf({}).isEmpty());
}

// Adds the cached views to the rig. They hold pointers into the rig's database, API client,
// storage and clock, so they must not outlive it: a derived class's members are destroyed before
// the base destructor resets the rig.
struct ExpensesRig : CashierRig {
    std::unique_ptr<sync::CachedViews> views;
    explicit ExpensesRig(const QString& account) : CashierRig(account) {
        views = std::make_unique<sync::CachedViews>(&rig->local.db, rig->api.get(), &rig->t.storage, &rig->t.clock);
        // Set before a test builds its first screen, so the context that screens receive already
        // carries the views.
        rig->ctx.views = views.get();
    }
};

// The counterpart of settled() for screens built on ServerViewScreen, with the same 10 second
// limit. It also returns true when the load ended in an error.
bool shown(const screens::common::ServerViewScreen& screen) {
    return QTest::qWaitFor([&] { return !screen.isLoading(); }, 10000);
}

TEST(Expenses, ApprovalEndToEndReplacesTheSnapshotAndOfflineTheButtonsWait) {
    ExpensesRig c(QStringLiteral("comptable@demo.brevaro.test"));
    QString waiting;
    {
        ExpensesScreen screen(c.rig->ctx, c.views->depenses);
        ASSERT_TRUE(shown(screen));
        ASSERT_EQ(screen.lineTexts().size(), 20);
        EXPECT_TRUE(screen.summaryLabel()->text().startsWith(QStringLiteral("7 à valider · ")));
        EXPECT_TRUE(screen.summaryLabel()->text().endsWith(QStringLiteral(" F ce mois")));
        EXPECT_FALSE(screen.offlineNotice()->isVisibleTo(&screen));
        // The leading newline in the searched text ties the match to the start of a line below the
        // first, so the same words inside an expense's title would not count.
        int uncategorised = 0;
        for (const QString& line : screen.lineTexts())
            uncategorised += line.contains(QStringLiteral("\nSans catégorie · "));
        EXPECT_EQ(uncategorised, 1);
        // The ids are read from the stored snapshot of the same view the screen uses, so the
        // expense picked here is one the screen lists.
        const QJsonArray listed = ExpensesScreen::expensesOf(c.views->depenses.load(1)->payload.toObject());
        for (const QJsonValue& v : listed) {
            if (v.toObject().value("statut").toString() == QLatin1String("soumise")) {
                waiting = QString::number(qint64(v.toObject().value("id").toDouble()));
                break;
            }
        }
        // approveAction() returns null for an expense that has no approve button, so the pointer
        // is checked before use and later serves to tell that the approval went through.
        QAccessibleInterface* approve = screen.approveAction(waiting);
        ASSERT_NE(approve, nullptr);
        EXPECT_EQ(approve->text(QAccessible::Name).left(12), QStringLiteral("Approuver — "));
        ASSERT_TRUE(support::pressAccessible(approve));
        EXPECT_EQ(screen.approving(), waiting);
        // Both conditions are needed: the request has to end, and the reloaded list has to show
        // the expense without its button. A failed approval would end the request too but leave
        // the button in place.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return screen.approving().isEmpty() && screen.approveAction(waiting) == nullptr; }, 10000));
        ASSERT_TRUE(shown(screen));
        EXPECT_TRUE(screen.summaryLabel()->text().startsWith(QStringLiteral("6 à valider · ")));
        EXPECT_TRUE(screen.banner()->text().isEmpty());
    }
    // The snapshot holds the approval: offline it shows with its badge, the buttons wait.
    c.rig->t.network.setOnline(false);
    ExpensesScreen offline(c.rig->ctx, c.views->depenses);
    ASSERT_TRUE(shown(offline));
    EXPECT_TRUE(offline.summaryLabel()->text().startsWith(QStringLiteral("6 à valider · ")));
    EXPECT_TRUE(offline.offlineNotice()->isVisibleTo(&offline));
    EXPECT_TRUE(offline.ageBadge()->isVisibleTo(&offline));
    // The six expenses still waiting keep their buttons, so the user sees what is left to do, but
    // each is disabled until the network returns.
    int approveButtons = 0;
    for (const auto& expense : offline.expenses()) {
        if (QAccessibleInterface* action = offline.approveAction(expense.id)) {
            ++approveButtons;
            EXPECT_TRUE(action->text(QAccessible::Name).startsWith(ExpensesScreen::kApproveText));
            EXPECT_TRUE(action->state().disabled);
        }
    }
    EXPECT_EQ(approveButtons, 6);
    // Calls approve() directly, past the disabled buttons, to check that the method itself refuses
    // offline and explains why in the banner.
    offline.approve(QStringLiteral("1"));
    EXPECT_EQ(offline.banner()->text(), ExpensesScreen::kApprovalNeedsNetwork);
}

TEST(Expenses, OfflineWithNothingStoredTheMessageInAmberAndNothingToReload) {
    ExpensesRig c(QStringLiteral("comptable@demo.brevaro.test"));
    // Going offline before the first screen is built means no snapshot has been stored yet, unlike
    // the offline half of the approval test.
    c.rig->t.network.setOnline(false);
    ExpensesScreen screen(c.rig->ctx, c.views->depenses);
    ASSERT_TRUE(shown(screen));
    EXPECT_EQ(screen.errorText(), sync::CachedView::offlineNoDataMessage);
    QLabel* error = screen.findChild<QLabel*>(QStringLiteral("viewError"));
    ASSERT_NE(error, nullptr);
    // The tone is a property of the card around the message, so the test finds the label by its
    // object name and steps up to its parent.
    kit::Card* box = qobject_cast<kit::Card*>(error->parentWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->property("tone").toString(), QStringLiteral("amber"));
    EXPECT_TRUE(screen.retryButton()->isVisibleTo(&screen));
    // Refresh applies to data already on screen, so it is disabled while there is none. Retry is
    // the button offered instead.
    EXPECT_FALSE(screen.refreshButton()->isEnabled());
    // Retry is not pressed: the return of the network alone has to bring the data and enable
    // refresh.
    c.rig->t.network.setOnline(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.hasData(); }, 10000));
    EXPECT_TRUE(screen.refreshButton()->isEnabled());
}

TEST(Expenses, ARefusalShowsTheServersMessageInRed) {
    ExpensesRig c(QStringLiteral("caissiere@demo.brevaro.test"));
    ExpensesScreen screen(c.rig->ctx, c.views->depenses);
    ASSERT_TRUE(shown(screen));
    const QJsonArray listed = ExpensesScreen::expensesOf(c.views->depenses.load(1)->payload.toObject());
    QString waiting;
    // The loop runs to the end, so waiting holds the last submitted expense. Any submitted one
    // would do, since this account may read the list but not approve.
    for (const QJsonValue& v : listed) {
        if (v.toObject().value("statut").toString() == QLatin1String("soumise"))
            waiting = QString::number(qint64(v.toObject().value("id").toDouble()));
    }
    ASSERT_NE(screen.approveAction(waiting), nullptr);
    ASSERT_TRUE(support::pressAccessible(screen.approveAction(waiting)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.banner()->text().isEmpty(); }, 10000));
    EXPECT_EQ(screen.banner()->text(),
              QStringLiteral("Seules la comptabilité et la direction peuvent approuver une dépense."));
    EXPECT_EQ(screen.banner()->kind(), kit::Banner::Kind::Error);
    // The button is still there after the refusal, as the expense has not left the waiting state.
    EXPECT_NE(screen.approveAction(waiting), nullptr);
}

// What the cash desk takes online shows on the accountant's dashboard, and a
// settled debt leaves the local debtor list after the next synchronisation.
TEST(CashierEndToEnd, PayHereSeeItOnTheDashboardAndTheDebtorsList) {
    ExpensesRig c(QStringLiteral("caissiere@demo.brevaro.test"));
    // The debtor list is read from local data right after the screen is built, so a completed
    // synchronisation has to come first.
    ASSERT_EQ(sync::testing::awaitTask(c.rig->engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    auto debtors = std::make_unique<DebtorsScreen>(c.rig->ctx);
    ASSERT_FALSE(debtors->debtors().isEmpty());
    const screens::cashier::ClassDebtor debtor = debtors->debtors().first();
    // The debt is paid in two parts, 15000 and the rest, so it has to exceed 15000 for the second
    // part to be above zero. A debt of 40000 is paid as 15000 and 25000.
    ASSERT_GT(debtor.owed, 15000);

    AccountingDashboardScreen dashboard(c.rig->ctx);
    ASSERT_TRUE(shown(dashboard));
    const auto figure = [&](const char* label) {
        return screens::testing::tileValue(&dashboard, QString::fromUtf8(label));
    };
    // Removes the " F" suffix and parses the digits. An unreadable tile gives -1, and since -1
    // cannot equal -1 plus the debt, a tile that stays unreadable still fails the later checks.
    const auto amountOf = [](const QString& text) {
        return runtime::parseAmount(QString(text).remove(QStringLiteral(" F"))).value_or(-1);
    };
    // The starting figures are kept because the demo school may already have takings for the day,
    // so the test checks differences and not absolute values.
    const qint64 taken = amountOf(figure("Encaissé aujourd'hui"));
    const qint64 cash = amountOf(figure("Espèces du jour"));
    const int payments = figure("Paiements du jour").toInt();
    const int owing = figure("Élèves non soldés").toInt();

    // The mode is left at its default, cash, which is why the cash figure has to rise by the same
    // amount as the day's total.
    PaymentFormScreen form(c.rig->ctx, debtor.studentId);
    for (const qint64 amount : {qint64(15000), debtor.owed - 15000}) {
        form.amountField()->setText(QString::number(amount));
        form.submitButton()->click();
        ASSERT_TRUE(sent(form));
        ASSERT_EQ(form.banner()->text(), PaymentFormScreen::kRecorded);
    }
    c.rig->settle(); // the synchronisation each payment starts

    dashboard.refreshButton()->click();
    ASSERT_TRUE(shown(dashboard));
    EXPECT_EQ(amountOf(figure("Encaissé aujourd'hui")), taken + debtor.owed);
    EXPECT_EQ(amountOf(figure("Espèces du jour")), cash + debtor.owed);
    EXPECT_EQ(figure("Paiements du jour").toInt(), payments + 2);
    // The two payments clear the whole debt, so exactly one student leaves the count of those
    // still owing.
    EXPECT_EQ(figure("Élèves non soldés").toInt(), owing - 1);

    // The spy is connected before the click so that a reload finishing quickly is not missed.
    // Waiting for the signal ensures the loop below reads the new list and not the one from before
    // the payments.
    QSignalSpy reloaded(debtors.get(), &DebtorsScreen::loaded);
    debtors->refreshButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloaded.count() > 0; }, 15000));
    for (const auto& d : debtors->debtors())
        EXPECT_NE(d.studentId, debtor.studentId);
}

// A debtor marked absent on today's roll call is an absent debtor for the
// cash desk once the mark is pushed.
TEST(CashierEndToEnd, ADebtorMarkedAbsentShowsAmongTheAbsentDebtors) {
    ExpensesRig c(QStringLiteral("caissiere@demo.brevaro.test"));
    ASSERT_EQ(sync::testing::awaitTask(c.rig->engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    QSet<QString> absent;
    {
        AbsentDebtorsScreen before(c.rig->ctx);
        ASSERT_TRUE(settled(before));
        // The ids come from the server because the screen's lines are compared here by count. A
        // set as large as the list also shows that no student is listed twice.
        for (const QJsonValue& v :
             c.http->get("/api/v1/comptable/absents-debiteurs", c.headers)
                 .json()
                 .value("data")
                 .toObject()
                 .value("rows")
                 .toArray())
            absent.insert(runtime::idText(v.toObject().value("eleve_id")).value_or(QString()));
        EXPECT_EQ(before.lines().size(), absent.size());
    }
    QString pupil;
    const DebtorsScreen debtors(c.rig->ctx);
    // Picks a debtor who is not yet among the absent ones. Marking someone already listed would
    // leave the counts as they were and prove nothing.
    for (const auto& d : debtors.debtors()) {
        if (!absent.contains(d.studentId)) {
            pupil = d.studentId;
            break;
        }
    }
    ASSERT_FALSE(pupil.isEmpty());
    AccountingDashboardScreen dashboard(c.rig->ctx);
    ASSERT_TRUE(shown(dashboard));
    const int absentDebtors = screens::testing::tileValue(&dashboard, QStringLiteral("Absents débiteurs")).toInt();

    // The roll call sheet is opened by class, and the debtor entry is used here just for its
    // student id, so the class is looked up in the local database.
    const QString classId = c.rig->local.scalar("SELECT class_id FROM students WHERE id = $1", {pupil}).toString();
    {
        // The date is the server's configured day in ISO form, 2026-11-20. A mark on another date
        // would not count as an absence today.
        screens::school::RollCallSheet sheet(c.rig->ctx, classId, c.options.today.toString(Qt::ISODate));
        screens::testing::pressMark(sheet, pupil, "absent");
    }
    // The mark is first stored locally. Settling and then completing a synchronisation makes sure
    // the server has it before the screens ask again.
    c.rig->settle();
    ASSERT_EQ(sync::testing::awaitTask(c.rig->engine->triggerSync()).status, sync::SyncResult::Status::Synced);

    AbsentDebtorsScreen after(c.rig->ctx);
    ASSERT_TRUE(settled(after));
    EXPECT_EQ(after.lines().size(), absent.size() + 1);
    dashboard.refreshButton()->click();
    ASSERT_TRUE(shown(dashboard));
    // The dashboard tile and the list have to agree: both go up by one for the same mark.
    EXPECT_EQ(screens::testing::tileValue(&dashboard, QStringLiteral("Absents débiteurs")).toInt(), absentDebtors + 1);
}

// A receipt taken at the offline cash desk counts in the day's takings once
// it is pushed.
TEST(CashierEndToEnd, AReceiptPushedFromTheCashDeskMovesTheDaysTakings) {
    ExpensesRig c(QStringLiteral("caissiere@demo.brevaro.test"));
    // The receipt is taken offline-first and pushed later, so it has to carry the server's day,
    // 2026-11-20, to count in that day's takings.
    c.rig->t.clock.set(QDateTime(c.options.today, QTime(10, 0), Qt::UTC)); // the server's day
    ASSERT_EQ(sync::testing::awaitTask(c.rig->engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    AccountingDashboardScreen dashboard(c.rig->ctx);
    ASSERT_TRUE(shown(dashboard));
    const auto figure = [&](const char* label) {
        return screens::testing::tileValue(&dashboard, QString::fromUtf8(label));
    };
    const QString taken = figure("Encaissé aujourd'hui");
    const int payments = figure("Paiements du jour").toInt();
    // Takes the lowest id among students with a class and a negative balance. The ORDER BY makes
    // the choice the same on each run, and an empty result leaves an empty id.
    const QString pupil = runtime::idText(c.rig->local.scalar(
                                  "SELECT s.id FROM students s JOIN student_balances b ON b.student_id = s.id "
                                  "WHERE b.balance < 0 AND s.class_id IS NOT NULL ORDER BY s.id LIMIT 1"))
                              .value_or(QString());
    {
        screens::finance::CashDeskScreen desk(c.rig->ctx);
        // The desk loads first, and its book has to be present before a receipt can be entered.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !desk.isLoading(); }, 10000));
        ASSERT_TRUE(desk.book().has_value());
        ASSERT_TRUE(desk.studentField()->setValue(pupil));
        desk.amountField()->setText("12500");
        desk.submitButton()->click();
        // Waits for the end of the local save, so the receipt exists before the desk closes and
        // the synchronisation below pushes it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !desk.isSaving(); }, 10000));
    }
    c.rig->settle();
    ASSERT_EQ(sync::testing::awaitTask(c.rig->engine->triggerSync()).status, sync::SyncResult::Status::Synced);

    dashboard.refreshButton()->click();
    ASSERT_TRUE(shown(dashboard));
    EXPECT_EQ(figure("Paiements du jour").toInt(), payments + 1);
    // As in the test above, an unreadable tile counts as -1, so if both readings fail the
    // comparison is -1 against 12499 and the test fails.
    EXPECT_EQ(runtime::parseAmount(QString(figure("Encaissé aujourd'hui")).remove(QStringLiteral(" F"))).value_or(-1),
              runtime::parseAmount(QString(taken).remove(QStringLiteral(" F"))).value_or(-1) + 12500);
}

} // namespace
