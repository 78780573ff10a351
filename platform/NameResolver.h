// IPv4 name resolution. Thread-safe (getaddrinfo), so jobs may resolve side by side.
#pragma once

#include <string>

// Dotted IPv4 text of the last address that resolution lists for HostName (a name or a
// dotted address); HostName itself when it does not resolve. Never throws.
std::string ResolveIPv4(const std::string& HostName) noexcept;
