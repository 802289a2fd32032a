#pragma once

#include "host/update/SelfUpdater.h"

namespace brevaro::host {

// The compiled-in update settings, with the endpoint's server part replaced
// by `serverUrl` (the address the API client uses) when one is given, and the
// installation found from the running executable.
SelfUpdaterSettings compiledUpdaterSettings(const QString& serverUrl, const QString& executablePath);

} // namespace brevaro::host
