#pragma once

#include <QString>

namespace brevaro::host {

// The per-user configuration directory named after the application
// identifier (~/.config/<identifier> on Linux, Application Support on macOS).
// Not created here: whoever writes into it creates it first.
QString configDirectory();

} // namespace brevaro::host
