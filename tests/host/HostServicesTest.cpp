/*
 * Checks the host services without touching the desktop: DesktopOpener gets a lambda as its
 * launcher, so a test sees what would have been opened and decides whether the launch succeeds. A
 * refused address and a failed launch both surface as HostError. ApplicationInfo is compared with
 * fixed texts.
 */
#include "host/ApplicationInfo.h"
#include "host/DesktopOpener.h"

#include <QStringList>
#include <gtest/gtest.h>

using brevaro::host::ApplicationInfo;
using brevaro::host::DesktopOpener;
using brevaro::host::HostError;

namespace {

TEST(DesktopOpenerTest, OnlyWebMailAndPhoneLinksReachTheSystem) {
    QStringList launched;
    DesktopOpener opener([&](const QUrl& url) {
        launched << url.toString();
        return true;
    });
    // The upper-case row shows that the case of the scheme does not matter. A relative path and an
    // empty address have no scheme and are refused.
    const struct {
        const char* address;
        bool allowed;
    } cases[] = {
        {"https://brevaro.example/aide", true},
        {"http://brevaro.example", true},
        {"HTTPS://brevaro.example", true},
        {"mailto:support@brevaro.example", true},
        {"tel:+221770000000", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://brevaro.example/f", false},
        {"brevaro://app/eleves", false},
        {"relative/path", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // Cleared for each case, so a size of 1 counts this launch alone.
        launched.clear();
        if (c.allowed) {
            EXPECT_NO_THROW(opener.openUrl(c.address));
            EXPECT_EQ(launched.size(), 1);
        } else {
            EXPECT_THROW(opener.openUrl(c.address), HostError);
            // A refusal has to come before the launcher is called, not after.
            EXPECT_TRUE(launched.isEmpty());
        }
    }
}

TEST(DesktopOpenerTest, LauncherFailureIsAnError) {
    DesktopOpener opener([](const QUrl&) { return false; });
    EXPECT_THROW(opener.openUrl("https://brevaro.example"), HostError);
}

TEST(ApplicationInfoTest, VersionAndUserAgentComeFromTheProjectVersion) {
    const ApplicationInfo info;
    // The version is written out here and again in the user agent below, so a new project version
    // changes both.
    EXPECT_EQ(info.version(), "1.2.10");
    EXPECT_EQ(info.name(), "Brevaro Desktop");
    EXPECT_TRUE(info.userAgent().endsWith("BrevaroDesktop/1.2.10 Safari/605.1.15"))
        << info.userAgent().toStdString();
    EXPECT_FALSE(info.frameworkVersion().isEmpty());
}

} // namespace
