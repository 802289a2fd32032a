#include "ui/runtime/WidgetDialogs.h"
#include "ui/runtime/testing/ScriptedDialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace brevaro::runtime;
using brevaro::runtime::testing::ScriptedDialogs;

namespace {

// Acts on the modal dialog once it is up: records its button texts and
// message, then lets act() answer it.
struct DialogDriver {
    // Texts are appended and never cleared, so each dialog gets a fresh driver; reusing one would
    // add up the buttons of both.
    QStringList buttons;
    QString text;
    bool modal = false;
    bool plainText = false; // the message's label shows markup as it stands

    // Must be called before the dialog is opened, since the opening call does not return until the
    // dialog has been answered. The timer's callback holds this driver by pointer, so the driver
    // has to live until the dialog was handled.
    void whenShown(std::function<void(QWidget*)> act) {
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [this, poll, act] {
            QWidget* dialog = QApplication::activeModalWidget();
            // No dialog yet: the timer goes on and looks again 10 ms later.
            if (!dialog)
                return;
            // Stopped before act() runs, so that events processed while answering cannot bring the
            // callback in a second time for the same dialog. The timer has no parent and frees
            // itself once control is back in an event loop.
            poll->stop();
            poll->deleteLater();
            modal = dialog->isModal();
            // Hidden buttons are passed over, so the list holds what a user could press.
            for (auto* b : dialog->findChildren<QPushButton*>())
                if (b->isVisible())
                    buttons << b->text();
            if (auto* box = qobject_cast<QMessageBox*>(dialog))
                text = box->text();
            if (auto* input = qobject_cast<QInputDialog*>(dialog))
                text = input->labelText();
            // The label is found by its text being the same as the message just read. If none
            // matches, plainText stays false and the test that expects it fails.
            for (auto* label : dialog->findChildren<QLabel*>())
                if (label->text() == text)
                    plainText = label->textFormat() == Qt::PlainText;
            act(dialog);
        });
        poll->start();
    }
};

// When no button has this label the test is marked as failed and the dialog closed, because the
// blocked dialog call would otherwise never return.
void click(QWidget* dialog, const QString& label) {
    for (auto* b : dialog->findChildren<QPushButton*>()) {
        if (b->text() == label) {
            b->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << label.toStdString();
    dialog->close();
}

TEST(WidgetDialogsTest, AlertHasOneOkButtonAndShowsTextAsItStands) {
    QWidget parent;
    WidgetDialogs dialogs(&parent);
    DialogDriver driver;
    driver.whenShown([](QWidget* d) { click(d, QStringLiteral("OK")); });
    // A server message is never taken for markup.
    const QString message = QStringLiteral("<b>Échec</b> : <a href=\"x\">élève</a> introuvable");
    dialogs.alert(message);
    EXPECT_TRUE(driver.modal);
    EXPECT_EQ(driver.text, message);
    EXPECT_TRUE(driver.plainText);
    EXPECT_EQ(driver.buttons, QStringList{QStringLiteral("OK")});
}

// Covers the three ways out: OK gives true, while Annuler and the Escape key both give false.
// Button order is not checked, only that exactly these two are visible.
TEST(WidgetDialogsTest, ConfirmAnswersByButtonAndEscapeCancels) {
    WidgetDialogs dialogs;
    {
        DialogDriver driver;
        driver.whenShown([](QWidget* d) { click(d, QStringLiteral("OK")); });
        EXPECT_TRUE(dialogs.confirm(QStringLiteral("Vider la file d'attente ?")));
        EXPECT_EQ(driver.text, QStringLiteral("Vider la file d'attente ?"));
        EXPECT_TRUE(driver.plainText);
        EXPECT_TRUE(driver.buttons.contains(QStringLiteral("OK")));
        EXPECT_TRUE(driver.buttons.contains(QStringLiteral("Annuler")));
        EXPECT_EQ(driver.buttons.size(), 2);
    }
    {
        DialogDriver driver;
        driver.whenShown([](QWidget* d) { click(d, QStringLiteral("Annuler")); });
        EXPECT_FALSE(dialogs.confirm(QStringLiteral("Supprimer ?")));
    }
    {
        DialogDriver driver;
        driver.whenShown([](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); });
        EXPECT_FALSE(dialogs.confirm(QStringLiteral("Supprimer ?")));
    }
}

TEST(WidgetDialogsTest, PromptReturnsTheTextOrNothingWhenCancelled) {
    WidgetDialogs dialogs;
    {
        DialogDriver driver;
        driver.whenShown([](QWidget* d) {
            auto* edit = d->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            // The default passed to prompt() must already be in the field when it opens; replacing
            // 5000 by 7500 then shows that the answer comes from the field and not from the
            // default.
            EXPECT_EQ(edit->text(), QStringLiteral("5000"));
            edit->setText(QStringLiteral("7500"));
            click(d, QStringLiteral("OK"));
        });
        EXPECT_EQ(dialogs.prompt(QStringLiteral("Montant ?"), QStringLiteral("5000")),
                  QStringLiteral("7500"));
        EXPECT_EQ(driver.text, QStringLiteral("Montant ?"));
        EXPECT_TRUE(driver.plainText);
        EXPECT_TRUE(driver.buttons.contains(QStringLiteral("OK")));
        EXPECT_TRUE(driver.buttons.contains(QStringLiteral("Annuler")));
    }
    {
        DialogDriver driver;
        driver.whenShown([](QWidget* d) { click(d, QStringLiteral("Annuler")); });
        EXPECT_EQ(dialogs.prompt(QStringLiteral("Motif ?")), std::nullopt);
    }
    {
        // Accepting an empty field is an empty answer, not a cancel.
        DialogDriver driver;
        driver.whenShown([](QWidget* d) { click(d, QStringLiteral("OK")); });
        // A cancelled prompt gives an empty optional, which is never equal to a string, so this
        // comparison tells the two apart. Null and empty strings compare equal in Qt, so either
        // one passes.
        EXPECT_EQ(dialogs.prompt(QStringLiteral("Motif ?")), QString());
    }
}

// Confirm and prompt answers are queued in two runs but asked for in turn, so each kind must draw
// on its own answers in the order they were queued.
TEST(ScriptedDialogsTest, RecordsEveryTextAndAnswersFromTheQueue) {
    using Kind = ScriptedDialogs::Kind;
    ScriptedDialogs dialogs;
    dialogs.queueConfirm(true);
    dialogs.queueConfirm(false);
    dialogs.queuePrompt(QStringLiteral("REC-7"));
    dialogs.queuePrompt(std::nullopt);

    dialogs.alert(QStringLiteral("Premier"));
    EXPECT_TRUE(dialogs.confirm(QStringLiteral("C1")));
    // The queued answer wins over the default "def", which is only recorded, as the check on entry
    // 2 shows.
    EXPECT_EQ(dialogs.prompt(QStringLiteral("P1"), QStringLiteral("def")), QStringLiteral("REC-7"));
    EXPECT_FALSE(dialogs.confirm(QStringLiteral("C2")));
    EXPECT_EQ(dialogs.prompt(QStringLiteral("P2")), std::nullopt);
    EXPECT_FALSE(dialogs.hasPendingAnswers());
    // Out of script: refuse and cancel, and say so.
    EXPECT_FALSE(dialogs.confirm(QStringLiteral("C3")));
    EXPECT_EQ(dialogs.prompt(QStringLiteral("P3")), std::nullopt);

    const auto& shown = dialogs.shown();
    // One alert, three confirms and three prompts make seven. It is an ASSERT because the loop
    // below indexes up to 6.
    ASSERT_EQ(shown.size(), 7);
    // Scripted is false just for C3 and P3, which were asked after the queues ran out. An alert
    // needs no answer and so counts as scripted.
    const std::tuple<Kind, const char*, bool> expected[] = {
        {Kind::Alert, "Premier", true}, {Kind::Confirm, "C1", true}, {Kind::Prompt, "P1", true},
        {Kind::Confirm, "C2", true},    {Kind::Prompt, "P2", true},  {Kind::Confirm, "C3", false},
        {Kind::Prompt, "P3", false},
    };
    for (int i = 0; i < 7; ++i) {
        const auto& [kind, message, scripted] = expected[i];
        EXPECT_EQ(shown[i].kind, kind) << i;
        EXPECT_EQ(shown[i].message, QString::fromLatin1(message)) << i;
        EXPECT_EQ(shown[i].scripted, scripted) << i;
    }
    EXPECT_EQ(shown[2].defaultValue, QStringLiteral("def"));
    EXPECT_TRUE(shown[1].answer);
    EXPECT_EQ(dialogs.alerts(), QStringList{QStringLiteral("Premier")});
    EXPECT_EQ(dialogs.messages(Kind::Confirm), (QStringList{"C1", "C2", "C3"}));
}

} // namespace
