#pragma once

#include "ui/shell/frame/FrameServices.h"

#include <QJsonDocument>

namespace brevaro::support {

// Navigation loads for a frame under test: no view at all (the side bar's
// "Menu indisponible" panel) or a view whose menu is empty.
inline QCoro::Task<shell::NavigationLoad> noMenu(bool) {
    co_return shell::NavigationLoad{};
}
inline QCoro::Task<shell::NavigationLoad> emptyMenu(bool) {
    co_return shell::NavigationLoad{QJsonDocument::fromJson(R"({"sections": []})").object(), {}};
}

} // namespace brevaro::support
