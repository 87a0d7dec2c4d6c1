/*
 * Expresses one restriction in three independent forms: an address, a policy text and a check on a
 * single request.
 */
#include "confinement.h"

#include "navigation.h"

namespace tarvo {

std::string serviceHostPort() {
    return std::string(localHost) + ":" + std::to_string(localPort);
}

// The literals join into one string, so each directive before the last needs its own separator.
const char* const webContentPolicy =
    "default-src 'self'; "
    "script-src 'self' 'unsafe-inline'; "
    "style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; "
    "font-src 'self' data:; "
    "connect-src 'self'; "
    "frame-src 'self'; "
    "child-src 'self'; "
    "worker-src 'none'; "
    "object-src 'none'; "
    "media-src 'none'; "
    "manifest-src 'none'; "
    "base-uri 'self'; "
    "form-action 'self'";

bool requestAllowed(const OutgoingRequest& request) {
    if (local(request.url)) return true;
    // A redirect to the service has already passed above; one to data: stops here, before its
    // scheme is examined.
    if (request.redirected) return false;
    const auto parts = parseUrl(request.url);
    if (!parts) return false;
    return parts->scheme == "data" || parts->scheme == "blob" || parts->scheme == "about";
}

}  // namespace tarvo
