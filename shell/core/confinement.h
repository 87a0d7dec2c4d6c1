// What web content may reach: the market service's own origin and nothing else. The adapter
// hands these to every layer of the web engine that can stop a request (the view's default
// content security policy, the network session's proxy rule, the web process's request
// hook), so that no single layer has to hold alone.
#pragma once

#include <string>

namespace tarvo {

// The service's address as the network layer matches it: "127.0.0.1:18784". Only a request to
// exactly this host and port goes out directly; every other one is sent to a proxy address
// that no TCP connection can be opened to.
std::string serviceHostPort();

// Where the refused requests are sent: the IPv4 limited broadcast address, which the kernel
// refuses for TCP at once (ENETUNREACH) without a packet leaving, whatever the routes. A
// request sent there never reaches a name lookup either: the proxy would do that.
inline constexpr const char* refusingProxy = "http://255.255.255.255:9/";

// The policy every view starts with, as if each response carried it: scripts, styles, images,
// fonts and frames only from the service (inline scripts and styles, and images and fonts
// from data: and blob:, stay inside the page), requests by script only to the service, no
// workers, plugins, media or manifests. A page's own policy can only add restrictions to it.
extern const char* const webContentPolicy;

// A request the web process is about to send: the URL it asks for, and whether it is the
// target of a redirect the server answered with.
struct OutgoingRequest {
    std::string url;
    bool redirected = false;
};

// The service's own origin always; data:, blob: and about: (they never leave the process) only
// when the page itself asked for them, never as a redirect's target; nothing else.
bool requestAllowed(const OutgoingRequest& request);

}  // namespace tarvo
