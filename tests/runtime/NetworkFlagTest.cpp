/*
 * Checks how the online flag is worked out from the machine's network interfaces and when it
 * signals a change. The tests hand SystemNetworkFlag a function returning a made-up interface list
 * and a set of manual timers, so time moves only when advance() is called. One test asks the real
 * machine instead, and therefore checks only what holds on any of them. The fake flag used by
 * other tests is held to the same rule of signalling changes only.
 */
#include "ui/runtime/SystemNetworkFlag.h"
#include "ui/runtime/testing/FakeNetworkFlag.h"
#include "ui/runtime/testing/ManualTimers.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace brevaro::runtime;
using brevaro::runtime::testing::FakeNetworkFlag;
using brevaro::runtime::testing::ManualTimers;

namespace {

InterfaceState iface(bool up, bool running, bool loopback, QStringList addresses) {
    InterfaceState s;
    s.name = loopback ? QStringLiteral("lo") : QStringLiteral("eth0");
    s.up = up;
    s.running = running;
    s.loopback = loopback;
    for (const QString& a : addresses)
        s.addresses.append(QHostAddress(a));
    return s;
}

TEST(NetworkFallback, DecidesFromTheInterfaces) {
    const InterfaceState lo = iface(true, true, true, {"127.0.0.1", "::1"});
    struct Case {
        const char* name;
        QList<InterfaceState> list;
        bool online;
    };
    const Case cases[] = {
        {"nothing", {}, false},
        {"loopback only", {lo}, false},
        {"up running with IPv4", {lo, iface(true, true, false, {"192.168.1.20"})}, true},
        {"up running with IPv6", {iface(true, true, false, {"2001:db8::5"})}, true},
        {"up but not running", {lo, iface(true, false, false, {"192.168.1.20"})}, false},
        {"running but down", {iface(false, true, false, {"192.168.1.20"})}, false},
        {"up running, no address", {lo, iface(true, true, false, {})}, false},
        {"link-local only", {iface(true, true, false, {"fe80::1", "169.254.3.4"})}, false},
        {"link-local and a real one", {iface(true, true, false, {"fe80::1", "10.0.0.7"})}, true},
        {"loopback flag wins", {iface(true, true, true, {"10.0.0.7"})}, false},
        {"second interface usable",
         {iface(true, false, false, {"10.0.0.7"}), iface(true, true, false, {"172.16.0.2"})},
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SystemNetworkFlag::anyUsable(c.list), c.online) << c.name;
        // Without timers the flag still decides once when built, so isOnline() must agree with
        // anyUsable() straight away.
        SystemNetworkFlag flag([&c] { return c.list; }, nullptr);
        EXPECT_FALSE(flag.usesNetworkInformation());
        EXPECT_EQ(flag.isOnline(), c.online) << c.name;
    }
}

TEST(NetworkFallback, RechecksEveryTwoSecondsAndSignalsOnlyChanges) {
    ManualTimers timers;
    QList<InterfaceState> current = {iface(true, true, true, {"127.0.0.1"})};
    int reads = 0;
    SystemNetworkFlag flag(
        [&] {
            ++reads;
            return current;
        },
        &timers);
    QSignalSpy spy(&flag, &NetworkFlag::onlineChanged);
    EXPECT_FALSE(flag.isOnline());
    // Construction may read the list more than once, so later counts are taken relative to this
    // number.
    const int initialReads = reads;

    current.append(iface(true, true, false, {"192.168.1.20"}));
    // One millisecond short of the interval nothing may be read; the next millisecond completes
    // 2000 and triggers exactly one read.
    timers.advance(1999);
    EXPECT_EQ(reads, initialReads);
    EXPECT_FALSE(flag.isOnline());
    timers.advance(1);
    EXPECT_EQ(reads, initialReads + 1);
    EXPECT_TRUE(flag.isOnline());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toBool(), true);

    // Staying online for a while signals nothing more.
    timers.advance(10000);
    // 10000 ms hold five intervals of 2000, which with the earlier read makes six.
    EXPECT_EQ(reads, initialReads + 6);
    EXPECT_EQ(spy.count(), 1);

    current.removeLast();
    timers.advance(2000);
    EXPECT_FALSE(flag.isOnline());
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toBool(), false);
}

TEST(NetworkFallback, StopsWatchingWhenDestroyed) {
    ManualTimers timers;
    {
        SystemNetworkFlag flag([] { return QList<InterfaceState>{}; }, &timers);
        // The one pending timer is the next recheck. It calls into the flag, so the destructor has
        // to cancel it.
        EXPECT_EQ(timers.pendingCount(), 1);
    }
    EXPECT_EQ(timers.pendingCount(), 0);
    timers.advance(10000); // nothing left to call into a dead flag
}

TEST(SystemNetwork, ReportsWhatTheMachineSays) {
    SystemNetworkFlag flag;
    // When Qt's own network information is in use the answer may differ from the interface list,
    // so the two are compared only in the fallback.
    if (!flag.usesNetworkInformation())
        EXPECT_EQ(flag.isOnline(), SystemNetworkFlag::anyUsable(SystemNetworkFlag::systemInterfaces()));
    // The machine's own loopback is always listed and never counts.
    bool sawLoopback = false;
    for (const InterfaceState& s : SystemNetworkFlag::systemInterfaces())
        sawLoopback = sawLoopback || s.loopback;
    EXPECT_TRUE(sawLoopback);
}

TEST(FakeNetwork, SignalsOnlyChanges) {
    FakeNetworkFlag flag(false);
    QSignalSpy spy(&flag, &NetworkFlag::onlineChanged);
    flag.setOnline(false);
    flag.setOnline(true);
    flag.setOnline(true);
    flag.setOnline(false);
    // Of the four calls, the first and third repeat the present state, which leaves one signal for
    // going online and one for going offline.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_FALSE(spy.at(1).at(0).toBool());
    EXPECT_FALSE(flag.isOnline());
}

} // namespace
