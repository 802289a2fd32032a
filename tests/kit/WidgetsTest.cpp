/*
 * Checks the kit's widgets by driving them as a user or a screen would and reading back what they
 * then report. Most tests build one widget, change it through its setters or through simulated
 * keys and clicks, and compare its text, geometry, focus or tooltip. Cases that depend on focus,
 * timers or late visibility show the widget and let the event loop run; the others work on widgets
 * that stay hidden. An event filter on the application lets one test prove that building widgets
 * shows no window.
 */
#include "ui/kit/Kit.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace brevaro::kit;

// Going offline twice must still leave a single badge. Going online must take it out of the
// header's children at once: findChildren() runs with no event loop turn after setOffline(false),
// so a badge merely marked for later deletion would still be found.
TEST(KitPageHeader, OfflineBadgeComesAndGoes) {
    PageHeader header(QStringLiteral("Feuille d'appel — 6e A"), QStringLiteral("Étape 2/2 · 2025-09-15"));
    header.show();
    EXPECT_FALSE(header.isOfflineShown());
    header.setOffline(true);
    header.setOffline(true);
    ASSERT_TRUE(header.isOfflineShown());
    auto badges = header.findChildren<Badge*>();
    ASSERT_EQ(badges.size(), 1);
    EXPECT_EQ(badges.first()->text(), QStringLiteral("Mode hors-ligne actif"));
    // Polls while events are processed, because a child added to a header already on screen may
    // become visible only after setOffline() has returned.
    QTRY_VERIFY(badges.first()->isVisible());
    header.setOffline(false);
    EXPECT_FALSE(header.isOfflineShown());
    EXPECT_TRUE(header.findChildren<Badge*>().isEmpty());
}

// The printable mark is a dynamic property, which property() looks up by its string name, so
// renaming it breaks whoever reads it without any compile error.
TEST(KitPrintablePanel, MarksItselfForThePrinter) {
    PrintablePanel panel;
    EXPECT_TRUE(panel.property("brevaroPrintable").toBool());
    QLabel* value = panel.addLine(QStringLiteral("N° Reçu :"), QStringLiteral("REC-LOCAL"));
    EXPECT_EQ(value->text(), QStringLiteral("REC-LOCAL"));
    panel.setReceiptStyle(true);
    EXPECT_TRUE(panel.isReceiptStyle());
}

TEST(KitOverlay, EscapeClosesFromInsideAndFocusReturns) {
    QWidget window;
    window.resize(800, 600);
    auto* before = new QLineEdit(&window);
    before->setAccessibleName(QStringLiteral("Avant"));
    window.show();
    window.activateWindow();
    // hasFocus() is true only in the active window, so the focus checks below mean nothing until
    // activation has really happened.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();

    Overlay overlay(&window, QStringLiteral("Recherche rapide"));
    auto* search = new QLineEdit;
    search->setAccessibleName(QStringLiteral("Recherche"));
    overlay.body()->addWidget(search);
    QSignalSpy dismissed(&overlay, &Overlay::dismissed);
    overlay.open();
    EXPECT_TRUE(overlay.isOpen());
    // The overlay's geometry is in the window's coordinates, so covering the whole window means
    // matching rect(), which starts at 0,0.
    EXPECT_EQ(overlay.geometry(), window.rect());
    EXPECT_TRUE(search->hasFocus());
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_FALSE(overlay.isOpen());
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_TRUE(before->hasFocus());

    // A click on the dimmed backdrop closes too; one on the panel does not.
    overlay.open();
    // The click position is in overlay coordinates and the panel's geometry in those of its
    // parent, so this relies on the panel being a direct child of the overlay. The next click, at
    // 5,5, relies on the panel staying clear of that corner.
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, overlay.panel()->geometry().center());
    EXPECT_TRUE(overlay.isOpen());
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(overlay.isOpen());
    // The window grows while the overlay is closed, so opening has to take the size afresh: 900 by
    // 700, not the earlier 800 by 600.
    window.resize(900, 700);
    overlay.open();
    EXPECT_EQ(overlay.geometry(), window.rect());
}

TEST(KitSpinner, TurnsOnlyWhileShown) {
    SpinningRing ring(48);
    ring.show();
    const qreal start = ring.angle();
    QTRY_VERIFY_WITH_TIMEOUT(ring.angle() != start, 3000);
    ring.hide();
    const qreal stopped = ring.angle();
    // qWait() keeps the event loop running, so an animation still alive would move the angle
    // during these 100 ms.
    QTest::qWait(100);
    EXPECT_EQ(ring.angle(), stopped);
    ring.show();
    // The ring is visible again here, so only stop() can be holding it still. The angle must also
    // equal the one before, so neither showing nor stopping may reset it.
    ring.stop();
    QTest::qWait(100);
    EXPECT_EQ(ring.angle(), stopped);
    EXPECT_FALSE(ring.isSpinning());
}

TEST(KitCounter, GroupsDigitsTheFrenchWay) {
    Counter counter(QStringLiteral("Sync en attente"));
    EXPECT_EQ(counter.value(), QStringLiteral("0"));
    counter.setCount(1250000);
    EXPECT_EQ(counter.value(), QStringLiteral("1\u202F250\u202F000"));
    counter.setCount(-3);
    EXPECT_EQ(counter.value(), QStringLiteral("-3"));
}

TEST(KitButton, AmpersandInALabelShowsAsWritten) {
    QPushButton* button = makeButton(QStringLiteral("Encaisser & Imprimer"), ButtonKind::Primary);
    // The button was made without a parent, so the test owns it, and it is freed even when the
    // ASSERT below leaves early.
    std::unique_ptr<QPushButton> owner(button);
    EXPECT_EQ(buttonText(button), QStringLiteral("Encaisser & Imprimer"));
    // No shortcut was made of it, and a screen reader reads the label as is.
    EXPECT_TRUE(button->shortcut().isEmpty());
    // The lookup can give null, when no accessible interface exists for the object, hence the
    // ASSERT before it is used.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Encaisser & Imprimer"));
    setButtonText(button, QStringLiteral("Enregistrement..."));
    EXPECT_EQ(buttonText(button), QStringLiteral("Enregistrement..."));
}

// Counts the windows shown while it lives.
class WindowsShown final : public QObject {
public:
    // A filter on the application object sees the events of all objects in the main thread, so no
    // widget has to be registered by hand.
    WindowsShown() { qApp->installEventFilter(this); }
    ~WindowsShown() override { qApp->removeEventFilter(this); }
    QStringList names;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            // Objects that are not widgets can receive Show too and fail the cast; child widgets
            // are left out by isWindow().
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow())
                names << QString::fromUtf8(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
        }
        // False lets the event go on to its receiver, so watching changes nothing for the widgets.
        return false;
    }
};

// A widget made visible before it has a parent is a window of its own and flashes up on screen.
// The watcher is declared first so that it is in place while the constructors run and is destroyed
// after the widgets.
TEST(KitWidgets, BuildingOneOpensNoWindowOfItsOwn) {
    WindowsShown shown;
    const std::unique_ptr<QWidget> built[] = {
        std::make_unique<PageHeader>(QStringLiteral("Infirmerie"), QStringLiteral("Registre des passages")),
        std::make_unique<FormRow>(QStringLiteral("Élève"), new QLineEdit, true),
        std::make_unique<EmptyState>(QStringLiteral("search"), QStringLiteral("Aucun résultat"),
                                     QStringLiteral("Essayez un autre nom.")),
        std::make_unique<Card>(QStringLiteral("Dernières visites")),
    };
    for (const auto& w : built)
        EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(shown.names.isEmpty()) << shown.names.join(QStringLiteral(", ")).toStdString();
}

// A pointer over a bar or a share is told its label and value; elsewhere nothing.
TEST(KitCharts, TooltipsNameWhatIsUnderThePointer) {
    BarList bars(QStringLiteral("Impayés par classe"));
    bars.setBars({{QStringLiteral("6e A"), 15000, QStringLiteral("15 000 F"), Tone::Red},
                  {QStringLiteral("3e B"), 5000, QStringLiteral("5 000 F"), Tone::Red}});
    // The widget is never shown, so no layout gives it a size; it is set by hand before the bar
    // rectangles are asked for.
    bars.resize(480, bars.sizeHint().height());
    EXPECT_EQ(bars.toolTipAt(bars.barRect(0).center()), QStringLiteral("6e A : 15 000 F"));
    EXPECT_EQ(bars.toolTipAt(bars.barRect(1).center()), QStringLiteral("3e B : 5 000 F"));
    EXPECT_EQ(bars.toolTipAt(QPoint(10, 5)), QString()); // the title
    EXPECT_EQ(bars.toolTipAt(QPoint(10, bars.height() + 10)), QString());

    ShareBar split(QStringLiteral("Répartition du jour"));
    // The middle share is zero, yet the third is still reached with index 2: shareRect() counts
    // entries as they were passed, not only those with a visible width.
    split.setShares({{QStringLiteral("Espèces"), 60, QStringLiteral("60 F"), Tone::Gold},
                     {QStringLiteral("Wave"), 0, QStringLiteral("0 F"), Tone::Teal},
                     {QStringLiteral("Autres modes"), 40, QStringLiteral("40 F"), Tone::Neutral}});
    split.resize(400, split.sizeHint().height());
    EXPECT_EQ(split.toolTipAt(split.shareRect(0).center()), QStringLiteral("Espèces : 60 F"));
    EXPECT_EQ(split.toolTipAt(split.shareRect(2).center()), QStringLiteral("Autres modes : 40 F"));
    EXPECT_EQ(split.toolTipAt(QPoint(5, 2)), QString());
}
