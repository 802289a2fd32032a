/*
 * Checks the shared behaviour of Screen, RecordFormScreen and DocumentScreen through one small
 * subclass of each. A subclass builds its widgets in its constructor, then calls reload() or
 * refreshDocument(), and the base calls back into the overridden hooks. Each test makes a
 * TestContext, takes an AppContext from it for the screen, and drives the network flag, timers or
 * printer through that context. Two clocks are in play: banner clearing follows t.timers, moved by
 * hand, while coroutine delays run in real time and need the Qt event loop, hence the qWait calls.
 */
#include "tests/support/ConsoleCapture.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Form.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/PrintablePanel.h"
#include "ui/kit/RecordsView.h"
#include "ui/runtime/Printing.h"
#include "ui/screens/common/DocumentScreen.h"
#include "ui/screens/common/RecordFormScreen.h"
#include "ui/screens/common/Screen.h"
#include "ui/shell/AppContext.h"
#include "ui/runtime/testing/TestContext.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <stdexcept>

using namespace brevaro;
using namespace brevaro::kit;
using namespace brevaro::screens::common;
using brevaro::support::ConsoleCapture;
using namespace std::chrono_literals;

namespace {

// Stands in for a server call: it suspends for the delay, so the caller can be destroyed before
// the value comes back.
QCoro::Task<int> answerLater(std::chrono::milliseconds delay, int value) {
    co_await QCoro::sleepFor(delay);
    co_return value;
}

// A screen whose load shows a first read, then fails when told to.
class ProbeScreen final : public Screen {
public:
    // Kept outside the screen so a test can still read it once the screen is destroyed; it must be
    // declared before the screen that refers to it. An empty lastNetwork means networkChanged()
    // has not run yet.
    struct Seen {
        int loads = 0;
        std::optional<bool> lastNetwork;
        bool answerDropped = false;
        std::optional<int> answer;
    };

    ProbeScreen(shell::AppContext& context, Seen& seen, bool failing, bool offlineBadge = true)
        : Screen(context, Page{QStringLiteral("Feuille d'appel"), {}, QStringLiteral("Erreur chargement feuille:"),
                               offlineBadge})
        , m_seen(seen)
        , m_failing(failing) {
        m_read = new QLabel;
        body()->addWidget(m_read);
        // Comes last because load() writes to m_read, which must exist by then.
        reload();
    }
    QString readText() const { return m_read->text(); }

    // Waits for an answer the way a screen waits for the server.
    QCoro::Task<> ask(std::chrono::milliseconds delay) {
        Seen& seen = m_seen; // the record outlives the screen
        const std::optional<int> answer = co_await guard(answerLater(delay, 7));
        // No value means the screen may already be gone, so this branch goes through the local
        // reference and touches no member.
        if (!answer) {
            seen.answerDropped = true;
            co_return;
        }
        // With a value in hand the screen is still alive, so members and widgets can be used
        // again.
        m_seen.answer = *answer;
        m_read->setText(QStringLiteral("réponse"));
    }

protected:
    QCoro::Task<> load() override {
        // Counted before the possible throw, so a failed load counts too.
        ++m_seen.loads;
        // Set ahead of the throw so that a test can tell whether a failure wipes what was already
        // on display.
        m_read->setText(QStringLiteral("Diop Awa"));
        if (m_failing)
            throw std::runtime_error("no such table: attendances");
        // Makes this function a coroutine even though it awaits nothing; the exception above is
        // therefore stored in the task instead of leaving the call directly.
        co_return;
    }
    void networkChanged(bool online) override { m_seen.lastNetwork = online; }

private:
    Seen& m_seen;
    bool m_failing;
    QLabel* m_read = nullptr;
};

TEST(ScreenBase, TheOfflineBadgeFollowsTheNetworkFlag) {
    runtime::testing::TestContext t;
    // Offline before the screens are built, so the first checks cover the starting state and not a
    // change of state.
    t.network.setOnline(false);
    shell::AppContext ctx = t.context();
    ProbeScreen::Seen seen;
    ProbeScreen screen(ctx, seen, false);
    ProbeScreen::Seen quietSeen;
    ProbeScreen quiet(ctx, quietSeen, false, /*offlineBadge=*/false);
    EXPECT_TRUE(screen.header()->isOfflineShown());
    EXPECT_FALSE(screen.isOnline());
    t.network.setOnline(true);
    EXPECT_FALSE(screen.header()->isOfflineShown());
    EXPECT_EQ(seen.lastNetwork, std::optional<bool>(true));
    t.network.setOnline(false);
    EXPECT_TRUE(screen.header()->isOfflineShown());
    EXPECT_EQ(seen.lastNetwork, std::optional<bool>(false));
    // A screen without the badge still hears the network.
    EXPECT_FALSE(quiet.header()->isOfflineShown());
    EXPECT_EQ(quietSeen.lastNetwork, std::optional<bool>(false));
}

TEST(ScreenBase, ALoadFailureIsLoggedWithTheScreensLineAndShownKeepingWhatWasRead) {
    runtime::testing::TestContext t;
    shell::AppContext ctx = t.context();
    // Must exist before the screen, whose constructor already runs the failing load.
    ConsoleCapture console;
    ProbeScreen::Seen seen;
    ProbeScreen screen(ctx, seen, true);
    // No event loop has run since construction, so this also shows that a load which never
    // suspends finishes inside the constructor.
    EXPECT_FALSE(screen.isLoading());
    // The screen's own prefix from its Page, followed by the what() text of the exception.
    EXPECT_TRUE(console.containsPrefix("Erreur chargement feuille: no such table: attendances"));
    EXPECT_EQ(screen.banner()->text(), Screen::kLoadFailedMessage);
    EXPECT_EQ(screen.banner()->kind(), Banner::Kind::Error);
    EXPECT_FALSE(screen.banner()->isHidden());
    EXPECT_EQ(screen.readText(), QStringLiteral("Diop Awa"));
    // An error stays: it is not a success that clears itself.
    t.timers.advance(60000);
    EXPECT_EQ(screen.banner()->text(), Screen::kLoadFailedMessage);

    ProbeScreen::Seen fineSeen;
    ProbeScreen fine(ctx, fineSeen, false);
    EXPECT_TRUE(fine.banner()->isHidden());
    EXPECT_EQ(fineSeen.loads, 1);
}

TEST(ScreenBase, AnAnswerArrivingAfterTheScreenWasLeftIsDropped) {
    runtime::testing::TestContext t;
    shell::AppContext ctx = t.context();
    ProbeScreen::Seen seen;
    auto screen = std::make_unique<ProbeScreen>(ctx, seen, false);
    // The returned task is dropped on purpose: a QCoro task starts at once and goes on without its
    // handle. No events are processed before reset(), so the answer cannot arrive first.
    screen->ask(30ms);
    screen.reset();
    QTest::qWait(120);
    // Proves that the coroutine did resume; an empty answer alone would also fit one that never
    // finished.
    EXPECT_TRUE(seen.answerDropped);
    EXPECT_FALSE(seen.answer.has_value());

    ProbeScreen::Seen kept;
    ProbeScreen alive(ctx, kept, false);
    alive.ask(5ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept.answer.has_value(); }, 2000));
    EXPECT_EQ(*kept.answer, 7);
    EXPECT_FALSE(kept.answerDropped);
    EXPECT_EQ(alive.readText(), QStringLiteral("réponse"));
}

// ---- record form ----------------------------------------------------------

class VisitScreen final : public RecordFormScreen {
public:
    // Chooses how write() ends: a saved outcome, a refusal with a message for the user, or an
    // exception.
    enum class Next { Save, Refuse, Fail };
    Next next = Next::Save;
    std::chrono::milliseconds writeDelay{0};
    // Counts completed saves only; a refusal or a failure leaves it unchanged.
    int writes = 0;
    // Already 1 after construction, since the constructor reloads.
    int loads = 0;

    explicit VisitScreen(shell::AppContext& context)
        : RecordFormScreen(context, Page{QStringLiteral("Infirmerie"), {}, QStringLiteral("Erreur chargement visites:")},
                           Record{QStringLiteral("Nouvelle visite"), QStringLiteral("Enregistrer"),
                                  QStringLiteral("Enregistrement..."), QStringLiteral("Dernières visites"),
                                  QStringLiteral("Aucune visite."), QStringLiteral("Erreur lors de la visite :"),
                                  QStringLiteral("Erreur lors de l'enregistrement local.")}) {
        m_motive = new QLineEdit;
        m_motive->setAccessibleName(QStringLiteral("Motif"));
        // The busy test relies on this row refusing an empty value.
        form()->addRow(QStringLiteral("Motif"), m_motive, true);
        reload();
    }
    QLineEdit* motive() const { return m_motive; }

protected:
    QCoro::Task<> load() override {
        ++loads;
        QList<RecentRecord> rows;
        // The rows are derived from the save count: none at first, then "Visite 1" after one save,
        // so a reload after a save is visible in the card.
        for (int i = 0; i < writes; ++i)
            rows.append({QStringLiteral("Visite %1").arg(i + 1), {}, {}, i == 0, {}});
        recentCard()->setRecords(rows);
        co_return;
    }
    QCoro::Task<Outcome> write() override {
        // A zero delay skips the await, so write() then runs through without suspending.
        if (writeDelay.count() > 0)
            co_await QCoro::sleepFor(writeDelay);
        switch (next) {
        case Next::Refuse:
            co_return Outcome::refused(QStringLiteral("Élève introuvable."));
        case Next::Fail:
            // Reaches the base as an exception, which logs this text after the record's prefix and
            // shows the local failure message instead.
            throw std::runtime_error("disque plein");
        case Next::Save:
            break;
        }
        ++writes;
        co_return Outcome::savedWith(QStringLiteral("Visite enregistrée."));
    }
    // Runs after a successful save; a refused or failed one must leave the typed text in place.
    void clearForm() override { m_motive->clear(); }

private:
    QLineEdit* m_motive = nullptr;
};

// Runs the event loop until the save ends. The ASSERT leaves only this helper, so after a timeout
// the calling test still carries on, with the failure recorded.
void submitAndWait(VisitScreen& screen) {
    screen.submitButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.isSaving(); }, 5000));
}

TEST(RecordFamily, ASavedRecordEmptiesTheFormReadsAgainAndItsSuccessClearsOnTheContextTimers) {
    runtime::testing::TestContext t;
    shell::AppContext ctx = t.context();
    VisitScreen screen(ctx);
    EXPECT_EQ(screen.recentCard()->emptyText(), QStringLiteral("Aucune visite."));
    screen.motive()->setText(QStringLiteral("Fièvre"));
    submitAndWait(screen);

    EXPECT_EQ(screen.writes, 1);
    // One load from the constructor and one after the save.
    EXPECT_EQ(screen.loads, 2);
    EXPECT_TRUE(screen.motive()->text().isEmpty());
    Banner* banner = screen.formCard()->banner();
    EXPECT_EQ(banner->text(), QStringLiteral("Visite enregistrée."));
    EXPECT_EQ(banner->kind(), Banner::Kind::Success);
    ASSERT_EQ(screen.recentCard()->view()->rowCount(), 1);
    EXPECT_TRUE(screen.recentCard()->emptyText().isEmpty());
    EXPECT_TRUE(screen.submitButton()->isEnabled());
    EXPECT_EQ(buttonText(screen.submitButton()), QStringLiteral("Enregistrer"));

    // Stops one millisecond short, then adds the last one, which pins the clearing to the exact
    // delay.
    t.timers.advance(Banner::kDefaultAutoClearMs - 1);
    EXPECT_EQ(banner->text(), QStringLiteral("Visite enregistrée."));
    t.timers.advance(1);
    EXPECT_TRUE(banner->text().isEmpty());
    EXPECT_TRUE(banner->isHidden());
}

TEST(RecordFamily, ARefusalOrAFailureKeepsTheValuesInTheErrorTone) {
    const struct {
        VisitScreen::Next next;
        const char* message;
        bool logged;
    } cases[] = {
        {VisitScreen::Next::Refuse, "Élève introuvable.", false},
        {VisitScreen::Next::Fail, "Erreur lors de l'enregistrement local.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh context and screen for each case, so counters, banner and timers do not carry
        // over.
        runtime::testing::TestContext t;
        shell::AppContext ctx = t.context();
        ConsoleCapture console;
        VisitScreen screen(ctx);
        screen.next = c.next;
        screen.motive()->setText(QStringLiteral("Fièvre"));
        submitAndWait(screen);
        EXPECT_EQ(screen.motive()->text(), QStringLiteral("Fièvre"));
        EXPECT_EQ(screen.formCard()->banner()->text(), QString::fromUtf8(c.message));
        EXPECT_EQ(screen.formCard()->banner()->kind(), Banner::Kind::Error);
        EXPECT_EQ(screen.loads, 1); // nothing written, nothing read again
        // Checks both ways: the exception must be logged, and the refusal, an expected answer,
        // must not.
        EXPECT_EQ(console.containsPrefix("Erreur lors de la visite : disque plein"), c.logged);
        t.timers.advance(60000);
        EXPECT_EQ(screen.formCard()->banner()->text(), QString::fromUtf8(c.message));
        EXPECT_TRUE(screen.submitButton()->isEnabled());
    }
}

TEST(RecordFamily, TheFormIsBusyWhileItsSaveRunsAndASecondPressDoesNothing) {
    runtime::testing::TestContext t;
    shell::AppContext ctx = t.context();
    VisitScreen screen(ctx);
    // Long enough to keep the save in flight during the checks that follow.
    screen.writeDelay = 80ms;
    screen.motive()->setText(QStringLiteral("Fièvre"));
    screen.submitButton()->click();
    ASSERT_TRUE(screen.isSaving());
    EXPECT_FALSE(screen.submitButton()->isEnabled());
    EXPECT_EQ(buttonText(screen.submitButton()), QStringLiteral("Enregistrement..."));
    // Two more ways into a save besides the button, both tried while the first is still running.
    screen.form()->submit();
    screen.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.isSaving(); }, 5000));
    // Outlasts the 80 ms write delay, so a second save started by mistake would have time to raise
    // the count.
    QTest::qWait(150);
    EXPECT_EQ(screen.writes, 1);

    // A required field left empty: the form refuses before any write.
    screen.writeDelay = 0ms;
    // The write delay is back to zero, so a write that slipped through would not be hidden behind
    // its own wait.
    screen.motive()->clear();
    screen.submitButton()->click();
    EXPECT_EQ(screen.writes, 1);
    EXPECT_FALSE(screen.form()->rows().first()->error().isEmpty());
}

// ---- printable document ---------------------------------------------------

class StatementScreen final : public DocumentScreen {
public:
    // Empty means no one is chosen, and so no document.
    QString student;

    explicit StatementScreen(shell::AppContext& context)
        : DocumentScreen(context, Page{QStringLiteral("Relevé de compte"), {}, {}, false},
                         Document{QStringLiteral("🖨️ Imprimer"), QStringLiteral("Choisissez un élève.")}) {
        // Sits in the body outside the document area, to show that text around the panel stays off
        // the printed page.
        m_list = new QLabel(QStringLiteral("Liste des élèves"));
        body()->addWidget(m_list);
        body()->addWidget(documentArea());
        refreshDocument();
    }
    void choose(const QString& name) {
        // Assigned before the refresh, because the hooks below read it to decide on, name and fill
        // the panel.
        student = name;
        refreshDocument();
    }

protected:
    bool hasDocument() const override { return !student.isEmpty(); }
    QString printName() const override { return QStringLiteral("Imprimer le relevé de ") + student; }
    void fillDocument(PrintablePanel& panel) override {
        panel.addTitle(QStringLiteral("RELEVÉ"));
        panel.addLine(QStringLiteral("Élève :"), student);
    }

private:
    QLabel* m_list = nullptr;
};

TEST(DocumentFamily, OnlyTheFilledPanelPrintsAndOnlyWhileThereIsOne) {
    runtime::testing::TestContext t;
    shell::AppContext ctx = t.context();
    StatementScreen screen(ctx);
    EXPECT_EQ(screen.document(), nullptr);
    EXPECT_TRUE(screen.printButton()->isHidden());
    EXPECT_EQ(screen.placeholderText(), QStringLiteral("Choisissez un élève."));
    // Asking to print with no document must not reach the printer, so the later count of 1 belongs
    // to the button click alone.
    screen.print();
    EXPECT_EQ(t.printer.printCount(), 0);

    screen.choose(QStringLiteral("DIOP Awa"));
    ASSERT_NE(screen.document(), nullptr);
    EXPECT_FALSE(screen.printButton()->isHidden());
    EXPECT_TRUE(screen.placeholderText().isEmpty());
    EXPECT_EQ(screen.printButton()->accessibleName(), QStringLiteral("Imprimer le relevé de DIOP Awa"));
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    EXPECT_EQ(runtime::printTarget(&screen), screen.document());
    EXPECT_TRUE(runtime::isNotPrinted(screen.header()));

    // A new choice replaces the panel instead of adding one.
    screen.choose(QStringLiteral("BA Moussa"));
    // findChildren also searches nested widgets and would count a hidden old panel, so 1 means the
    // former one is really gone from the tree.
    EXPECT_EQ(screen.findChildren<PrintablePanel*>().size(), 1);
    screen.printButton()->click();
    EXPECT_EQ(t.printer.printCount(), 1);
    // The text checks run only where the PDF text tool is available; the print count above is
    // checked regardless.
    if (runtime::testing::pdfToTextAvailable()) {
        const std::optional<QString> text = t.printer.lastText();
        ASSERT_TRUE(text.has_value());
        EXPECT_TRUE(text->contains(QStringLiteral("BA Moussa"))) << text->toStdString();
        // The page title and the list label are on the screen but outside the panel, so neither
        // may appear in the output.
        EXPECT_FALSE(text->contains(QStringLiteral("Relevé de compte"))) << text->toStdString();
        EXPECT_FALSE(text->contains(QStringLiteral("Liste des élèves"))) << text->toStdString();
    }
}

} // namespace
