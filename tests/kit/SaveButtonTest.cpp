/*
 * Checks that a save button runs one save at a time, pressed directly or through a form. The saves
 * are coroutines that stop at a Gate until the test emits its signal, which lets a test look at
 * the button in the middle of a save. A save counts as started on entry and as finished only at a
 * normal end.
 */
#include "ui/kit/Button.h"
#include "ui/kit/Form.h"
#include "ui/kit/SaveButton.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <qcoro/qcorosignal.h>
#include <stdexcept>

using namespace brevaro::kit;

namespace {

// A save that waits until the test lets it finish, as a write behind a
// network round trip would.
class Gate : public QObject {
    Q_OBJECT
public:
    int started = 0;
    int finished = 0;
    bool fail = false;
signals:
    void opened();
};

QCoro::Task<> waitAtGate(Gate* gate) {
    // Counted before the coroutine first suspends, so a test can read it straight after the press.
    ++gate->started;
    co_await qCoro(gate, &Gate::opened);
    // Read only once the gate opens, so the flag must still be set when release is called. The
    // throw skips the finished count.
    if (gate->fail)
        throw std::runtime_error("disque plein");
    ++gate->finished;
}

void saveThrough(SaveButton& button, Gate& gate) {
    // The save keeps a reference to the gate, which therefore has to outlive it.
    button.setSave([&gate] { return waitAtGate(&gate); });
}

// Lets the waiting save go on and waits until it is over.
void release(Gate& gate) {
    // Taken before the signal, because the waiting save may resume inside the emit and raise the
    // count at once. A failing save never raises it, so for that one only pending events are run.
    const int ended = gate.finished;
    const bool failing = gate.fail;
    emit gate.opened();
    QTest::qWait(0);
    if (!failing)
        EXPECT_TRUE(QTest::qWaitFor([&] { return gate.finished > ended; }, 2000));
    QTest::qWait(0);
}

} // namespace

TEST(KitSaveButton, IgnoresEveryPressWhileItsSaveRuns) {
    Gate gate;
    SaveButton button(QStringLiteral("Encaisser & Imprimer"));
    saveThrough(button, gate);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.isSaving());
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(buttonText(&button), SaveButton::kBusyText);
    EXPECT_FALSE(button.trigger()) << "a second press while saving";
    button.click();
    EXPECT_EQ(gate.started, 1);

    release(gate);
    EXPECT_EQ(gate.finished, 1);
    EXPECT_FALSE(button.isSaving());
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(buttonText(&button), QStringLiteral("Encaisser & Imprimer"));
    EXPECT_TRUE(button.trigger()) << "the next press saves again";
    EXPECT_EQ(gate.started, 2);
    release(gate);
}

TEST(KitSaveButton, AFailedSaveUnlocksAndALeftScreenIsNotTouched) {
    Gate gate;
    SaveButton button(QStringLiteral("Enregistrer"));
    saveThrough(button, gate);
    gate.fail = true;
    ASSERT_TRUE(button.trigger());
    release(gate);
    EXPECT_FALSE(button.isSaving());
    EXPECT_TRUE(button.isEnabled());

    // The screen closes while the save waits: the save finishes, nothing crashes.
    gate.fail = false;
    auto gone = std::make_unique<SaveButton>(QStringLiteral("Enregistrer"));
    saveThrough(*gone, gate);
    ASSERT_TRUE(gone->trigger());
    gone.reset();
    release(gate);
    // The failed save did not count, so this 1 is the save whose button was already destroyed.
    EXPECT_EQ(gate.finished, 1);
}

TEST(KitSaveButton, InAFormItSavesWhatTheFormAcceptedOnce) {
    Gate gate;
    Form form;
    auto* name = new QLineEdit;
    form.addRow(QStringLiteral("Nom"), name, true);
    auto* button = new SaveButton(QStringLiteral("Enregistrer"));
    saveThrough(*button, gate);
    form.setSubmitButton(button);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(gate.started, 0) << "a required field is empty";
    QTest::keyClicks(name, QStringLiteral("Awa"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(gate.started, 1);
    EXPECT_TRUE(form.isBusy());
    QTest::keyClick(name, Qt::Key_Return);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(gate.started, 1) << "Enter and a click while saving are ignored";
    release(gate);
    EXPECT_FALSE(form.isBusy());
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(gate.started, 2);
    release(gate);
}

#include "SaveButtonTest.moc"
