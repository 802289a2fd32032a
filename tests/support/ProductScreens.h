#pragma once

#include "ui/app/ProductScreens.h"
#include "ui/shell/frame/ScreenRegistry.h"

namespace brevaro::support {

// The product's own registry, built once.
inline const shell::ScreenRegistry& productScreens() {
    static const shell::ScreenRegistry* registry = [] {
        auto* r = new shell::ScreenRegistry;
        app::registerProductScreens(*r);
        return r;
    }();
    return *registry;
}

// The product's descriptor of a route (its access rule, home kind, cards…)
// with a test's own screen in place of the real one.
inline shell::ScreenDescriptor productScreenWith(const QString& pattern, shell::ScreenFactory factory) {
    const shell::ScreenDescriptor* found = productScreens().find(pattern);
    shell::ScreenDescriptor d = found ? *found : shell::ScreenDescriptor{.pattern = pattern};
    d.factory = std::move(factory);
    return d;
}

} // namespace brevaro::support
