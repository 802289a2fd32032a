#pragma once

#include "host/api/Opener.h"

#include <QUrl>
#include <functional>

namespace brevaro::host {

class DesktopOpener final : public Opener {
public:
    // The launcher defaults to QDesktopServices; tests pass a recorder.
    using Launcher = std::function<bool(const QUrl&)>;
    explicit DesktopOpener(Launcher launcher = {});

    void openUrl(const QString& address) override;
    void revealItemInDir(const QString& path) override;

    static bool isAllowedScheme(const QUrl& url);

private:
    Launcher m_launch;
};

} // namespace brevaro::host
