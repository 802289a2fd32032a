#pragma once

#include <QString>
#include <optional>

namespace brevaro::sync {

// Where the service's server lives. The build gives a default; the
// environment variable BREVARO_SERVER_URL, read once per process, overrides it
// so that tests and a local run can point the application at any port.
struct ServerAddress {
    // The API base: the server address followed by /api/v1, no trailing slash.
    QString apiBase;
    // The API base without its final /api/v1: the server's web pages.
    QString root;
};

// Builds the two addresses from a server address. nullopt when the address is
// not usable: not a valid absolute URL, or plain http to a host other than the
// loopback (a session token must never travel in the clear).
std::optional<ServerAddress> makeServerAddress(const QString& server, QString* error = nullptr);

// The process-wide address: the environment override when set, else the
// build's default. An unacceptable override is refused with a warning and the
// build's default is used; an unacceptable default leaves the API base empty
// so that every request fails rather than leak a token.
const ServerAddress& defaultServerAddress();

// True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackHost(const QString& host);

} // namespace brevaro::sync
