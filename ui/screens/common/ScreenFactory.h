#pragma once

#include "ui/shell/frame/Route.h"

class QWidget;

namespace brevaro::shell {
struct AppContext;
}

namespace brevaro::screens::common {

// The factory of a screen that takes nothing from its route but the context.
template <typename ScreenType> QWidget* buildScreen(shell::AppContext& context, const shell::Route&) {
    return new ScreenType(context);
}

} // namespace brevaro::screens::common
