// Instalments offscreen on a real offline.db: overdue detection against the
// UTC day, the three filters, and the promise dialog writing its record with
// its change or nothing at all.

#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Card.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Delegates.h"
#include "ui/kit/Fields.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/Style.h"
#include "ui/kit/TextArea.h"
#include "ui/runtime/French.h"
#include "ui/screens/common/FormDialog.h"
#include "ui/screens/finance/InstalmentsScreen.h"

#include <QBrush>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::finance;
using brevaro::screens::testing::payloadOf;
using brevaro::screens::testing::ScreenRig;
using Filter = InstalmentsScreen::Filter;

namespace {

// Expected amounts go through the runtime's own formatter, so the tests check the sums and not the
// spacing or suffix of the text.
QString f(qint64 amount) {
    return runtime::formatAmount(amount, runtime::Suffix::F);
}

// The test clock reads Monday 15 September 2025 08:30 UTC.
struct InstalmentsTest : ::testing::Test {
    // As a fixture member the rig outlives the screens, which are locals of the test bodies and
    // hold its context.
    ScreenRig rig;

    // The status is 'en_attente' even for an instalment paid in full, so what the tests expect as
    // late or settled has to come from the dates and amounts.
    void addDue(const char* id, const char* student, const char* libelle, qint64 amount, qint64 paid,
                const char* due) const {
        rig.local.exec("INSERT INTO payment_deadlines (id, student_id, libelle, amount, paid_amount, due_date, "
                       "status) VALUES ($1, $2, $3, $4, $5, $6, 'en_attente')",
                       {id, student, libelle, amount, paid, due});
    }
    // Yesterday partly and fully paid, today, next month, and one of a
    // student without a class, which is not followed here.
    void seed() const {
        rig.addClass("c1", "6e A");
        rig.addStudent("s1", "Awa", "Diop", "c1");
        rig.addStudent("s2", "Moussa", "Ba", "c1");
        // Written by hand because addStudent is given a class, and this student must have none.
        rig.local.exec("INSERT INTO students (id, first_name, last_name) VALUES ('s3', 'Fatou', 'Ndiaye')");
        addDue("d-late", "s1", "Tranche 1", 10000, 4000, "2025-09-14");
        // Past its date but with nothing left to pay: it must count neither as overdue nor as
        // upcoming.
        addDue("d-paid", "s2", "Tranche 1", 10000, 10000, "2025-09-14");
        addDue("d-today", "s1", "Tranche 2", 8000, 0, "2025-09-15");
        addDue("d-next", "s2", "Tranche 2", 5000, 1000, "2025-10-15");
        // Unpaid since 1 September, this one would raise the overdue count to 2 and the unpaid sum
        // to 13 000 if it were followed.
        addDue("d-classless", "s3", "Tranche 1", 7000, 0, "2025-09-01");
    }
    // Rows must be seeded before this call, because the screen is returned once its first load is
    // over.
    std::unique_ptr<InstalmentsScreen> open() {
        auto screen = std::make_unique<InstalmentsScreen>(rig.ctx);
        // Shown, as the dialog opens over a screen on view.
        screen->show();
        // The wait runs the event loop so that the load can finish, for 10 seconds at most. EXPECT
        // is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 10000));
        return screen;
    }
    // The index in the shown list serves as the table row, so it holds only for the current
    // filter; -1 means the id is not on view.
    static int rowOf(const InstalmentsScreen& s, const QString& id) {
        const QList<Instalment>& rows = s.shownInstalments();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].id == id)
                return i;
        }
        return -1;
    }
    static QVariant role(const InstalmentsScreen& s, int row, int column, int role) {
        return s.table()->model()->index(row, column).data(role);
    }
    // "+ Promesse" as the keyboard and assistive technologies reach it.
    static void pressPromise(InstalmentsScreen& s, const QString& id) {
        const QModelIndex cell = s.table()->model()->index(rowOf(s, id), InstalmentsScreen::Action);
        // Action 0 is the single button of an unsettled row; a settled row has no action to
        // trigger.
        s.table()->triggerAction(cell, 0);
    }
    // An ASSERT here leaves only this helper, and the calling test goes on, so the callers check
    // the outcome themselves.
    static void enterPromise(InstalmentsScreen& s, const QString& date, const QString& amount) {
        ASSERT_NE(s.promiseDialog(), nullptr);
        // An empty string is accepted too and clears the date, which the missing-date case relies
        // on.
        ASSERT_TRUE(s.promiseDateField()->setIsoValue(date));
        s.promiseAmountField()->setText(amount);
        s.promiseDialog()->submitButton()->click();
    }
    int promises() const { return rig.local.scalar("SELECT COUNT(*) FROM offline_payment_promises").toInt(); }
};

TEST_F(InstalmentsTest, OverdueMeansDueBeforeTodayWithSomethingLeft) {
    seed();
    auto screen = open();
    const kit::RecordsView* table = screen->table();
    EXPECT_EQ(table->headers(),
              (QStringList{"Élève & Classe", "Tranche / Libellé", "Date Limite", "Montant Dû", "Payé", "Action"}));
    ASSERT_EQ(table->rowCount(), 4); // the classless student's instalment is left out
    EXPECT_EQ(screen->countCard()->value(), QStringLiteral("4"));
    EXPECT_EQ(screen->overdueCard()->value(), QStringLiteral("1"));
    // Only what is overdue is summed: 10 000 less 4 000 paid gives 6 000. Adding the 8 000 due
    // today and the 4 000 left for October would give 18 000.
    EXPECT_EQ(screen->unpaidCard()->value(), f(6000));
    EXPECT_EQ(screen->filterButton(Filter::All)->text(), QStringLiteral("Toutes (4)"));
    EXPECT_EQ(screen->filterButton(Filter::Overdue)->text(), QStringLiteral("⚠️ En retard (1)"));
    EXPECT_EQ(screen->filterButton(Filter::Upcoming)->text(), QStringLiteral("⏳ À venir"));

    // Whole brushes are compared, so the expected ones are built from the same tone colours as the
    // kit's.
    const QBrush red(QColor::fromRgba(kit::toneColor(kit::Tone::Red)));
    const QBrush green(QColor::fromRgba(kit::toneColor(kit::Tone::Green)));
    struct Case {
        const char* id;
        QString student;
        QString date;
        bool late;    // red date, light red row
        bool settled; // green paid amount, no button
    };
    const Case cases[] = {
        {"d-late", "Diop Awa\n6e A", "14/09/2025 ⚠️", true, false},
        {"d-paid", "Ba Moussa\n6e A", "14/09/2025", false, true},
        {"d-today", "Diop Awa\n6e A", "15/09/2025", false, false},
        {"d-next", "Ba Moussa\n6e A", "15/10/2025", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Rows are found by id, so the cases do not depend on the order of the table.
        const int row = rowOf(*screen, QString::fromUtf8(c.id));
        ASSERT_GE(row, 0);
        using Column = InstalmentsScreen::Column;
        EXPECT_EQ(table->cellText(row, Column::Student), c.student);
        EXPECT_EQ(table->cellText(row, Column::DueDate), c.date);
        // Comparing the result with the flag checks both directions: a late row must be red and
        // any other row in this table must not be.
        EXPECT_EQ(role(*screen, row, Column::DueDate, Qt::ForegroundRole).value<QBrush>() == red, c.late);
        EXPECT_EQ(role(*screen, row, Column::Student, Qt::BackgroundRole).isValid(), c.late);
        EXPECT_EQ(role(*screen, row, Column::Paid, Qt::ForegroundRole).value<QBrush>() == green, c.settled);
        EXPECT_EQ(table->actionDelegate(Column::Action)->actionCount(table->model()->index(row, Column::Action)),
                  c.settled ? 0 : 1);
    }
    // By due date, the earliest first.
    EXPECT_EQ(screen->shownInstalments().first().dueDate, QStringLiteral("2025-09-14"));
    EXPECT_EQ(screen->shownInstalments().last().id, QStringLiteral("d-next"));

    // The boundary is today: d-today is upcoming, d-late overdue. The settled d-paid appears under
    // All alone, so the other two filters together show three rows out of four.
    const struct {
        Filter filter;
        QStringList ids;
    } filters[] = {
        {Filter::Overdue, {"d-late"}},
        {Filter::Upcoming, {"d-today", "d-next"}},
        {Filter::All, {"d-late", "d-paid", "d-today", "d-next"}},
    };
    for (const auto& fc : filters) {
        // The screen opens on All, so with All tried last each click really changes the filter.
        screen->filterButton(fc.filter)->click();
        QStringList shown;
        for (const Instalment& i : screen->shownInstalments())
            shown << i.id;
        EXPECT_EQ(shown, fc.ids);
        EXPECT_TRUE(screen->filterButton(fc.filter)->isChecked());
    }
}

// In the application's style the overdue row's surface and its red date are drawn.
TEST_F(InstalmentsTest, OverdueRowsAreDrawnLightRed) {
    // The style belongs to the whole application and must be in place before the screen is
    // painted, as the colours read below come from the drawn pixels.
    kit::applyStyle(*qApp);
    seed();
    auto screen = open();
    screen->resize(1100, 760);
    // The window must be exposed and its pending events handled before the grab, or the picture
    // could predate the final layout.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    QCoreApplication::processEvents();
    kit::RecordsView* table = screen->table();
    // The viewport is grabbed, not the whole table, because visualRect gives its positions in
    // viewport coordinates.
    const QImage drawn = table->viewport()->grab().toImage();
    const auto surfaceOf = [&](const char* id) {
        const QRect cell = table->visualRect(table->model()->index(rowOf(*screen, QString::fromUtf8(id)), 1));
        // The pixel lies three in from the right edge at mid height, to read the row's surface
        // rather than the letters of the label.
        return drawn.pixelColor(cell.right() - 3, cell.center().y());
    };
    EXPECT_EQ(surfaceOf("d-late").rgb(), QColor::fromRgba(kit::tonePillSurface(kit::Tone::Red)).rgb());
    // The counter-example has the same student and money still due, so only the date sets it apart
    // from d-late.
    EXPECT_NE(surfaceOf("d-today").rgb(), QColor::fromRgba(kit::tonePillSurface(kit::Tone::Red)).rgb());
}

TEST_F(InstalmentsTest, AFilterWithNothingSaysSo) {
    rig.addClass("c1", "6e A");
    rig.addStudent("s2", "Moussa", "Ba", "c1");
    // The date has passed but 10 000 of 10 000 is paid, so All lists it and Overdue has nothing to
    // show.
    addDue("d-paid", "s2", "Tranche 1", 10000, 10000, "2025-09-14");
    auto screen = open();
    EXPECT_EQ(screen->table()->rowCount(), 1);
    screen->setFilter(Filter::Overdue);
    EXPECT_TRUE(screen->table()->isShowingEmptyRow());
    EXPECT_EQ(screen->table()->emptyText(), InstalmentsScreen::kEmptyText);
}

TEST_F(InstalmentsTest, APromiseIsRecordedOnlyWithAWholeAmountAndADate) {
    seed();
    auto screen = open();
    pressPromise(*screen, QStringLiteral("d-late"));
    ASSERT_NE(screen->promiseDialog(), nullptr);
    EXPECT_TRUE(screen->promiseDialog()->isOpen());
    EXPECT_EQ(screen->promiseDialog()->accessibleName(), QStringLiteral("Engagement de Paiement — Diop Awa"));
    EXPECT_EQ(screen->promiseLine()->text(), QStringLiteral("Échéance : Tranche 1 (6e A)"));
    EXPECT_TRUE(screen->promiseDateField()->isEmpty());
    // The suggested amount is the remainder, 10 000 less 4 000, written without grouping.
    EXPECT_EQ(screen->promiseAmountField()->text(), QStringLiteral("6000")); // what remains

    const struct {
        const char* amount;
        const char* date;
        QString refusal;
    } refused[] = {
        {"0", "2025-09-20", InstalmentsScreen::kInvalidAmount},
        {"-5", "2025-09-20", InstalmentsScreen::kInvalidAmount},
        {"abc", "2025-09-20", InstalmentsScreen::kInvalidAmount},
        {"1500,5", "2025-09-20", InstalmentsScreen::kInvalidAmount},
        {"15.000", "2025-09-20", InstalmentsScreen::kInvalidAmount},
        {"", "2025-09-20", InstalmentsScreen::kInvalidAmount},
        {"6000", "", InstalmentsScreen::kDateRequired},
    };
    // The same dialog serves each case, so a refusal must leave it usable. The date set by earlier
    // cases is still there when the last one clears it.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.amount);
        enterPromise(*screen, QString::fromUtf8(c.date), QString::fromUtf8(c.amount));
        EXPECT_EQ(screen->promiseBanner()->text(), c.refusal);
        EXPECT_EQ(screen->promiseBanner()->kind(), kit::Banner::Kind::Error);
        EXPECT_TRUE(screen->promiseDialog()->isOpen());
        // The refused text stays as typed, so the user can correct it instead of starting again.
        EXPECT_EQ(screen->promiseAmountField()->text(), QString::fromUtf8(c.amount));
        EXPECT_EQ(promises(), 0);
        EXPECT_TRUE(rig.outbox().isEmpty());
    }

    // The spaces around the number are trimmed before storing; those inside it are kept.
    screen->promiseContactField()->setText(QStringLiteral(" 07 07 12 34 56 "));
    // A space groups digits, so "15 000" is read as 15000 where "15.000" was refused. The amount
    // may exceed the 6 000 that remain.
    enterPromise(*screen, QStringLiteral("2025-09-20"), QStringLiteral("15 000"));
    // Success is told on the screen's own banner, because the dialog with its banner is gone by
    // then.
    EXPECT_EQ(screen->banner()->text(), QStringLiteral("✅ Engagement de paiement pour Diop enregistré."));
    EXPECT_EQ(screen->promiseDialog(), nullptr);
    const QList<QJsonObject> rows = rig.local.rows("SELECT * FROM offline_payment_promises");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("id").toString().size(), 36);
    EXPECT_EQ(rows[0].value("montant_promis").toDouble(), 15000);
    EXPECT_EQ(rows[0].value("contact_parent").toString(), QStringLiteral("07 07 12 34 56"));
    // The note was left blank, and it is stored as null instead of an empty text; the payload
    // carries the same null.
    EXPECT_TRUE(rows[0].value("note").isNull());
    EXPECT_EQ(rows[0].value("is_synced").toInt(), 0);
    const QList<QJsonObject> outbox = rig.outbox();
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_EQ(outbox[0].value("entity_type").toString(), QStringLiteral("payment_promise"));
    EXPECT_EQ(outbox[0].value("action").toString(), QStringLiteral("RECORD_PAYMENT_PROMISE"));
    // The change carries the id of the stored promise, which ties the two records together.
    EXPECT_EQ(outbox[0].value("entity_id").toString(), rows[0].value("id").toString());
    // The whole object is compared, so a missing or additional key fails, and the absent note must
    // be present as an explicit null.
    EXPECT_EQ(payloadOf(outbox[0]), (QJsonObject{{"student_id", "s1"},
                                                 {"date_promesse", "2025-09-20"},
                                                 {"montant_promis", 15000},
                                                 {"contact_parent", "07 07 12 34 56"},
                                                 {"note", QJsonValue()}}));
    // The raw text is checked as well as the parsed value: an amount sent as a quoted string or in
    // exponent form would not match.
    EXPECT_TRUE(outbox[0].value("payload").toString().contains("\"montant_promis\":15000"));

    // A promise changes no instalment; the next dialog starts empty.
    EXPECT_EQ(screen->unpaidCard()->value(), f(6000));
    pressPromise(*screen, QStringLiteral("d-today"));
    EXPECT_TRUE(screen->promiseDateField()->isEmpty());
    EXPECT_TRUE(screen->promiseContactField()->text().isEmpty());
    EXPECT_EQ(screen->promiseAmountField()->text(), QStringLiteral("8000"));
    // "Annuler" closes it and writes nothing.
    screen->promiseDialog()->cancelButton()->click();
    EXPECT_EQ(screen->promiseDialog(), nullptr);
    EXPECT_EQ(promises(), 1);

    // The banner's delay runs on the rig's timers, so five seconds pass without waiting.
    rig.t.timers.advance(5000);
    EXPECT_TRUE(screen->banner()->text().isEmpty());
}

TEST_F(InstalmentsTest, AFailedPromiseLeavesNothingAndKeepsTheDialog) {
    seed();
    auto screen = open();
    pressPromise(*screen, QStringLiteral("d-late"));
    screen->promiseNoteField()->setText(QStringLiteral("Fin de semaine"));
    // Broken after the dialog is open and filled, so the submission is the step that fails.
    rig.breakOutbox();
    enterPromise(*screen, QStringLiteral("2025-09-20"), QStringLiteral("6000"));
    EXPECT_EQ(screen->promiseBanner()->text(), InstalmentsScreen::kFailureMessage);
    // The promise must not be left behind without its change, so the failure of one removes the
    // other.
    EXPECT_EQ(promises(), 0);
    // A null dialog stops the test here, before the field checks that need an open dialog. What
    // was typed must still be there for another try.
    ASSERT_NE(screen->promiseDialog(), nullptr);
    EXPECT_EQ(screen->promiseDateField()->isoValue(), QStringLiteral("2025-09-20"));
    EXPECT_EQ(screen->promiseAmountField()->text(), QStringLiteral("6000"));
    EXPECT_EQ(screen->promiseNoteField()->text(), QStringLiteral("Fin de semaine"));
}

} // namespace
