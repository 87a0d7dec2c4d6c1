// The process environment as the fetcher lets its libraries see it.
#pragma once

#include <span>
#include <string_view>

namespace mervane {

// Variables through which libcurl, OpenSSL or the GSS-API libraries libcurl links would write
// secrets or logs to disk, load code or configuration, or change whom TLS trusts. The proxy
// variables are not among them: they keep working.
std::span<const std::string_view> ignoredVariables();

// Removes every ignored variable from this process's environment. Called before any library is
// initialised: OpenSSL and libcurl read some of them once, at start-up.
void dropIgnoredVariables();

}  // namespace mervane
