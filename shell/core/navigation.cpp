/*
 * Decides what a web view may load, what is handed on as an outside link, and what a window is
 * called. Both navigation decisions rest on one test for the shell's own local address, which in
 * turn rests on a strict URL parser. Text the parser cannot read yields no parts, so it counts as
 * neither local nor an https link. No state is kept between calls.
 */
#include "navigation.h"

namespace tarvo {

namespace {

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Characters no URL reader here accepts anywhere: a browser would read them differently or
// not at all.
bool unreadable(char c) {
    const auto u = static_cast<unsigned char>(c);
    // The cast matters where char is signed: bytes from 0x80 up would be negative and pass as
    // small values. Letters outside ASCII are therefore refused unless percent-encoded.
    return u <= 0x20 || u >= 0x7f || c == '\\';
}

}  // namespace

std::optional<UrlParts> parseUrl(std::string_view text) {
    for (char c : text) {
        if (unreadable(c)) return std::nullopt;
    }
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
    UrlParts parts;
    for (char c : text.substr(0, colon)) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    // Letter case is kept here and in the host, so the exact comparisons further down do not take
    // "HTTPS" for "https".
    parts.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return parts;  // no authority: no host, user or port

    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // The last "@" ends the user information, as browsers read it.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userinfo = authority.substr(0, at);
        const auto split = userinfo.find(':');
        parts.user = std::string(userinfo.substr(0, split));
        // An empty password is still recorded: "u:@h" has one and "u@h" has none, and local()
        // refuses both.
        if (split != std::string_view::npos)
            parts.password = std::string(userinfo.substr(split + 1));
        authority.remove_prefix(at + 1);
    }
    std::string_view portText;
    bool hasPort = false;
    if (!authority.empty() && authority.front() == '[') {
        // Colons inside the brackets belong to the address, so the port is looked for only after
        // "]": "[::1]:80" gives host "[::1]", brackets included, and port 80.
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        parts.host = std::string(authority.substr(0, close + 1));
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            hasPort = true;
            portText = after.substr(1);
        }
    } else {
        const auto split = authority.find(':');
        parts.host = std::string(authority.substr(0, split));
        if (split != std::string_view::npos) {
            hasPort = true;
            portText = authority.substr(split + 1);
        }
    }
    // An empty port ("host:") is no port at all.
    if (hasPort && !portText.empty()) {
        long port = 0;
        for (char c : portText) {
            if (!isDigit(c)) return std::nullopt;
            port = port * 10 + (c - '0');
            // Testing after each digit keeps the number small however long the text is, so it
            // cannot overflow; leading zeros are harmless, "0080" being 80.
            if (port > 65535) return std::nullopt;
        }
        parts.port = port;
    }
    return parts;
}

bool local(const std::optional<std::string>& url) {
    if (!url) return false;
    const auto parts = parseUrl(*url);
    if (!parts) return false;
    if (parts->scheme != localScheme) return false;
    if (parts->host != localHost) return false;
    // A URL that names no port fails here too, as no default is filled in from the scheme.
    if (parts->port != localPort) return false;
    if (parts->user) return false;
    if (parts->password) return false;
    return true;
}

NavigationVerdict decideNavigation(const NavigationAction& action) {
    // Local pages come first because they need no click: redirects and script loads pass as well.
    if (local(action.url)) return {Policy::allow, std::nullopt};
    if (!action.url) return {Policy::cancel, std::nullopt};
    if (action.linkActivated && action.userGesture) {
        const auto parts = parseUrl(*action.url);
        // The view itself still cancels the load; the URL travels beside the verdict for the
        // caller to use.
        if (parts && parts->scheme == "https") return {Policy::cancel, *action.url};
    }
    return {Policy::cancel, std::nullopt};
}

bool opensWindow(const NavigationAction& action) {
    // An action that already has a frame to load in needs no new window.
    if (action.hasTargetFrame) return false;
    return local(action.url);
}

std::string windowTitle(const std::optional<std::string>& pageTitle) {
    // WebKit reports no title for an untitled first page but an empty one for an untitled
    // page reached by a link: both are the same untitled page.
    const bool untitled = !pageTitle || pageTitle->empty();
    return (untitled ? std::string("Tarvo Markets") : *pageTitle) + " · 公开版";
}

}  // namespace tarvo
