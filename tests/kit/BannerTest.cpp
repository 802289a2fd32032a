/*
 * Puts a banner through showing, replacing, dismissing and clearing messages, and checks which
 * ones stay on screen and for how long. The first tests run in real time with the delay cut to
 * milliseconds. The last one hands the banner a manual timer source and moves time by hand, so
 * exact sums of the delay can be checked.
 */
#include "ui/kit/Banner.h"
#include "ui/runtime/testing/ManualTimers.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using brevaro::kit::Banner;

TEST(KitBanner, SuccessClearsItselfAfterItsDelay) {
    Banner banner;
    EXPECT_EQ(banner.autoClearDelay(), 4000);
    banner.setAutoClearDelay(60);
    QSignalSpy cleared(&banner, &Banner::cleared);
    banner.show();
    banner.showSuccess(QStringLiteral("Actualisé"));
    EXPECT_TRUE(banner.isVisible());
    EXPECT_EQ(banner.text(), QStringLiteral("Actualisé"));
    QTRY_VERIFY_WITH_TIMEOUT(!banner.isVisible(), 5000);
    EXPECT_TRUE(banner.text().isEmpty());
    EXPECT_EQ(cleared.count(), 1);
}

TEST(KitBanner, OtherKindsStayAndANewMessageRestartsTheDelay) {
    Banner banner;
    banner.setAutoClearDelay(60);
    banner.show();
    for (auto kind : {Banner::Kind::Error, Banner::Kind::Warning, Banner::Kind::Info}) {
        banner.showMessage(kind, QStringLiteral("Échec de synchronisation"));
        // 200 ms is over three times the 60 ms delay, so a kind that used the timer would already
        // be gone.
        QTest::qWait(200);
        EXPECT_TRUE(banner.isVisible()) << int(kind);
        EXPECT_EQ(banner.text(), QStringLiteral("Échec de synchronisation"));
    }
    // An error replaced by a success clears; a success replaced by an error
    // must not be cleared by the old success timer.
    banner.setAutoClearDelay(150);
    // The event loop does not run between these two calls, so the 150 ms delay cannot end before
    // the error replaces the success. The 400 ms wait then runs well past it.
    banner.showSuccess(QStringLiteral("Actualisé"));
    banner.showError(QStringLiteral("Session absente"));
    QTest::qWait(400);
    EXPECT_TRUE(banner.isVisible());
    EXPECT_EQ(banner.text(), QStringLiteral("Session absente"));

    // The close button dismisses a message that would otherwise stay.
    QToolButton* close = nullptr;
    for (QToolButton* b : banner.findChildren<QToolButton*>())
        if (b->accessibleName() == QStringLiteral("Fermer le message"))
            close = b;
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(banner.isVisible());
    EXPECT_TRUE(banner.text().isEmpty());
}

TEST(KitBanner, EmptyTextHidesTheBand) {
    Banner banner;
    banner.show();
    banner.showError(QString());
    EXPECT_FALSE(banner.isVisible());
}

TEST(KitBanner, OnTheContextsTimersAnyKindShownBrieflyClearsAndOnlyItsOwnDelayCounts) {
    // Declared before the banner so that it is destroyed after it: the pointer given to setTimers
    // stays valid for the banner's whole life.
    brevaro::runtime::testing::ManualTimers timers;
    Banner banner;
    banner.setTimers(&timers);
    banner.show();
    banner.showBriefly(Banner::Kind::Warning, QStringLiteral("⚠️ Session absente. Reconnectez-vous."));
    timers.advance(3000);
    // A later message restarts the count; the first one's clear must not take it.
    banner.showBriefly(Banner::Kind::Info, QStringLiteral("ℹ️ Hors-ligne : données locales conservées."));
    // The delay is the default 4000. Time now stands at 4500, past the first message's end, but
    // the second has had only 1500. The next 2500 brings it to exactly 4000 and it clears.
    timers.advance(1500);
    EXPECT_EQ(banner.text(), QStringLiteral("ℹ️ Hors-ligne : données locales conservées."));
    timers.advance(2500);
    EXPECT_TRUE(banner.text().isEmpty());
    EXPECT_FALSE(banner.isVisible());

    banner.showError(QStringLiteral("⚠️ Échec de synchronisation : panne"));
    timers.advance(60000);
    EXPECT_EQ(banner.text(), QStringLiteral("⚠️ Échec de synchronisation : panne"));
}
