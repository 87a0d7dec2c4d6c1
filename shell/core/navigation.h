// Which addresses belong to the market service, what a web view may navigate to, when a page
// gets a new window, and what a window is called.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "controller.h"

namespace tarvo {

inline constexpr const char* localScheme = "http";
inline constexpr const char* localHost = "127.0.0.1";
inline constexpr long localPort = 18784;

// The components of a URL that the local rule looks at. Path, query and fragment are skipped.
struct UrlParts {
    std::string scheme;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> host;
    std::optional<long> port;
};

// Reads "scheme:[//[user[:password]@]host[:port]][rest]". Nothing when the text is not a URL
// this reader understands (no scheme, blanks, control or non-ASCII characters, a backslash, a
// port that is not a number up to 65535, an unclosed "["): such a text is never local and is
// never handed to the browser.
std::optional<UrlParts> parseUrl(std::string_view text);

// Scheme exactly "http", host exactly "127.0.0.1", port 18784 written out, no user, no password.
bool local(const std::optional<std::string>& url);

struct NavigationVerdict {
    Policy policy = Policy::cancel;
    std::optional<std::string> openInBrowser;  // hand this URL to the default browser
};

// Local navigations happen in place; a link to an https address that the user followed (a
// click or key, not a script's click) goes to the browser; everything else is dropped.
NavigationVerdict decideNavigation(const NavigationAction& action);

// A page's request for a new window becomes a shell window only when it asks for a new window
// (no target frame) on a local address.
bool opensWindow(const NavigationAction& action);

// "T · 公开版" for a page title T; "Tarvo Markets · 公开版" when the page reports none or an
// empty one.
std::string windowTitle(const std::optional<std::string>& pageTitle);

}  // namespace tarvo
