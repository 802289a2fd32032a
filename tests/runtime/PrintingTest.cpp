/*
 * Prints small widget trees to PDF and reads the text back with pdftotext, so what reaches the
 * paper is judged from the page and not from widget state. The receipt cases start from one screen
 * with two widgets marked as not printed, then vary the mark or visibility of its panel to see
 * which widget becomes the print target. The system printer blocks in a modal dialog, so a poller
 * has to be armed before each such print to answer it. Marks and null arguments are checked apart
 * from the fixture, as they need no PDF text.
 */
#include "ui/runtime/Printing.h"

#include "ui/runtime/testing/PdfPrinter.h"
#include "ui/runtime/testing/TestContext.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace brevaro::runtime;
using brevaro::runtime::testing::PdfPrinter;
using brevaro::runtime::testing::pdfText;
using brevaro::runtime::testing::pdfToTextAvailable;

namespace {

// A screen as the record screens build it: a title and a print button above
// a receipt panel that has its own not-printed action inside.
struct ReceiptScreen {
    // Held by value, while the widgets behind the pointers become its descendants through the
    // layouts. They are deleted with it and must not be deleted by hand.
    QWidget view;
    QLabel* title;
    QPushButton* printButton;
    QWidget* panel;
    QPushButton* panelAction;

    ReceiptScreen() {
        auto* layout = new QVBoxLayout(&view);
        title = new QLabel(QStringLiteral("Caisse hors-ligne"));
        printButton = new QPushButton(QStringLiteral("Imprimer maintenant"));
        panel = new QWidget;
        auto* panelLayout = new QVBoxLayout(panel);
        panelLayout->addWidget(new QLabel(QStringLiteral("Reçu REC-0042")));
        panelLayout->addWidget(new QLabel(QStringLiteral("Élève : KOUASSI AÏCHA")));
        panelAction = new QPushButton(QStringLiteral("Fermer ce reçu"));
        panelLayout->addWidget(panelAction);
        layout->addWidget(title);
        layout->addWidget(printButton);
        layout->addWidget(panel);
        // The marks sit at two depths: the button is beside the panel, the action inside it. The
        // panel itself stays unmarked, so each test decides whether it becomes the target.
        markNotPrinted(printButton);
        markNotPrinted(panelAction);
        view.resize(640, 480);
        view.show();
        // EXPECT and not ASSERT, because a fatal assertion returns from the function in a form
        // that a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
};

class PrintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp keeps the test body from running, so without the tool the tests
        // of this fixture count as skipped, not failed.
        if (!pdfToTextAvailable())
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    // Prints to a new file and returns its text. An unreadable PDF yields an empty string, which
    // would satisfy any "does not contain" check, so callers also look for a text that must be
    // present.
    QString printed(QWidget* view) {
        const QString path = m_dir.filePath(QStringLiteral("out-%1.pdf").arg(++m_n));
        PdfPrinter printer(path);
        EXPECT_TRUE(printer.print(view));
        EXPECT_TRUE(QFileInfo(path).size() > 0);
        return pdfText(path).value_or(QString());
    }
    QTemporaryDir m_dir;
    int m_n = 0;
};

TEST_F(PrintingTest, OnlyTheMarkedPanelReachesThePaper) {
    ReceiptScreen screen;
    markPrintable(screen.panel);
    EXPECT_EQ(printTarget(&screen.view), screen.panel);
    const QString text = printed(&screen.view);
    EXPECT_TRUE(text.contains(QStringLiteral("Reçu REC-0042"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Élève : KOUASSI AÏCHA"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Caisse hors-ligne"))) << text.toStdString();
    // The first word of the label is enough, so a label that was cut or wrapped after it would
    // still be caught.
    EXPECT_FALSE(text.contains(QStringLiteral("Imprimer"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Fermer"))) << text.toStdString();
    // What was hidden for the paper is back on screen.
    EXPECT_TRUE(screen.panelAction->isVisible());
}

TEST_F(PrintingTest, WithoutPanelTheWholeViewPrintsLessTheNotPrintedWidgets) {
    ReceiptScreen screen;
    // With no printable mark under it the view is its own target, so the title now prints and the
    // two not-printed marks alone keep text off the paper.
    EXPECT_EQ(printTarget(&screen.view), &screen.view);
    const QString text = printed(&screen.view);
    EXPECT_TRUE(text.contains(QStringLiteral("Caisse hors-ligne"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Reçu REC-0042"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Imprimer"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Fermer"))) << text.toStdString();
    EXPECT_TRUE(screen.printButton->isVisible());
    EXPECT_TRUE(screen.panelAction->isVisible());
}

TEST_F(PrintingTest, AHiddenPanelDoesNotCaptureThePrintout) {
    ReceiptScreen screen;
    markPrintable(screen.panel);
    // The mark stays on, but a hidden panel must not be chosen: the target falls back to the view,
    // and the receipt number is missing because the panel remains hidden.
    screen.panel->hide();
    EXPECT_EQ(printTarget(&screen.view), &screen.view);
    const QString text = printed(&screen.view);
    EXPECT_TRUE(text.contains(QStringLiteral("Caisse hors-ligne"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("REC-0042"))) << text.toStdString();
}

TEST_F(PrintingTest, ATallPanelContinuesOnFurtherPages) {
    QWidget view;
    auto* layout = new QVBoxLayout(&view);
    layout->setSpacing(0);
    // Numbers are padded to three digits so that a search for one line cannot match another:
    // "relevé 1" would also be found in "relevé 10" and "relevé 150", "relevé 001" is not.
    for (int i = 1; i <= 150; ++i)
        layout->addWidget(new QLabel(QStringLiteral("Ligne de relevé %1").arg(i, 3, 10, QLatin1Char('0'))));
    view.resize(500, layout->sizeHint().height());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The page checks below need content taller than one page. If the window had been cut to a
    // smaller height, the test stops here instead of failing there for the wrong reason.
    ASSERT_GT(view.height(), 2000);

    const QString path = m_dir.filePath(QStringLiteral("tall.pdf"));
    PdfPrinter printer(path);
    ASSERT_TRUE(printer.print(&view));
    const QString all = pdfText(path).value_or(QString());
    for (int i = 1; i <= 150; ++i) {
        const QString line = QStringLiteral("Ligne de relevé %1").arg(i, 3, 10, QLatin1Char('0'));
        ASSERT_TRUE(all.contains(line)) << line.toStdString();
    }
    const QString first = pdfText(path, 1, 1).value_or(QString());
    const QString second = pdfText(path, 2, 2).value_or(QString());
    EXPECT_TRUE(first.contains(QStringLiteral("relevé 001")));
    EXPECT_FALSE(first.contains(QStringLiteral("relevé 150")));
    EXPECT_FALSE(second.isEmpty());
    EXPECT_FALSE(second.contains(QStringLiteral("relevé 001")));
}

// Answers the system print dialog once it is up: to a PDF file when path is
// set, by cancelling otherwise. The file field is the one of Qt's own dialog
// (the only one without a print server).
void answerPrintDialog(const QString& path, bool* sawDialog) {
    // Returns at once; the work happens later, inside the event loop of the dialog that blocks
    // print(). The path is copied into the callback but sawDialog is kept as a pointer, so the
    // flag has to stay alive until the dialog is answered.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, path, sawDialog] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the answer, so that a further tick cannot act on another dialog if the
        // answer itself runs an event loop. deleteLater is needed because the timer is still
        // emitting the signal that runs this code.
        poll->stop();
        poll->deleteLater();
        *sawDialog = true;
        auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        // Without a file field there is nothing to fill in, and rejecting lets the blocked print()
        // return.
        if (path.isEmpty() || !file) {
            dialog->reject();
            return;
        }
        file->setText(path);
        dialog->accept();
    });
    poll->start();
}

TEST_F(PrintingTest, SystemPrinterGoesThroughThePrintDialog) {
    ReceiptScreen screen;
    markPrintable(screen.panel);
    SystemPrinter printer(&screen.view);

    bool saw = false;
    answerPrintDialog(QString(), &saw);
    EXPECT_FALSE(printer.print(&screen.view));
    EXPECT_TRUE(saw);

    const QString path = m_dir.filePath(QStringLiteral("system.pdf"));
    // Cleared so that the check below proves a second dialog and not the first one again.
    saw = false;
    answerPrintDialog(path, &saw);
    const bool printed = printer.print(&screen.view);
    ASSERT_TRUE(saw);
    // Skips just when print() returned false and no file exists. A false result with a file on
    // disk, or a true one without a file, still goes on to the text checks.
    if (!printed && !QFileInfo::exists(path))
        GTEST_SKIP() << "this print dialog has no file output to drive";
    const QString text = pdfText(path).value_or(QString());
    EXPECT_TRUE(text.contains(QStringLiteral("Reçu REC-0042"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Caisse hors-ligne"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Fermer"))) << text.toStdString();
}

TEST_F(PrintingTest, TestContextPrinterKeepsEachPrintout) {
    brevaro::runtime::testing::TestContext t;
    const brevaro::runtime::RuntimeServices ctx = t.context();
    ReceiptScreen screen;
    markPrintable(screen.panel);
    ASSERT_TRUE(ctx.printer->print(&screen.view));
    // Remembered before the second print: the paths must differ and the first file must still
    // exist, so a later printout does not overwrite an earlier one.
    const QString first = t.printer.lastPath();
    ASSERT_TRUE(ctx.printer->print(&screen.view));
    EXPECT_EQ(t.printer.printCount(), 2);
    EXPECT_NE(t.printer.lastPath(), first);
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(t.printer.lastText().value_or(QString()).contains(QStringLiteral("REC-0042")));
    // Every facility of the context is there and is the double.
    EXPECT_EQ(ctx.storage, &t.storage);
    EXPECT_EQ(ctx.session, &t.session);
    EXPECT_EQ(ctx.network, &t.network);
    EXPECT_EQ(ctx.dialogs, &t.dialogs);
    EXPECT_EQ(ctx.clock, &t.clock);
    EXPECT_EQ(ctx.timers, &t.timers);
    // The two pointers can be compared, so one store could have been wired to both places; this
    // rules it out.
    EXPECT_NE(ctx.storage, ctx.session);
}

TEST(PrintingMarks, MarksAreReversibleAndNullSafe) {
    QWidget w;
    EXPECT_FALSE(isPrintable(&w));
    // Both marks are put on one widget to show that neither clears the other; passing false later
    // takes each off again.
    markPrintable(&w);
    markNotPrinted(&w);
    EXPECT_TRUE(isPrintable(&w));
    EXPECT_TRUE(isNotPrinted(&w));
    markPrintable(&w, false);
    markNotPrinted(&w, false);
    EXPECT_FALSE(isPrintable(&w));
    EXPECT_FALSE(isNotPrinted(&w));
    markPrintable(nullptr);
    EXPECT_FALSE(isPrintable(nullptr));
    EXPECT_EQ(printTarget(nullptr), nullptr);
    PdfPrinter printer;
    EXPECT_FALSE(printer.print(nullptr));
    // A print that was refused is not counted.
    EXPECT_EQ(printer.printCount(), 0);
}

} // namespace
