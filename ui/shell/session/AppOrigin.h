#pragma once

#include <QString>

namespace brevaro::shell {

// The origin of the interface's own pages as the server and the web portal
// see it: the return address handed to them is built on it, and a portal
// navigation back to it is caught and routed to the native screen.
inline const QString interfaceOrigin = QStringLiteral("brevaro://app");

} // namespace brevaro::shell
