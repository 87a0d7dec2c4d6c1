#include "session.h"

#include <cctype>

namespace mervane {

namespace {

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

struct CurlFree {
    void operator()(char* p) const { curl_free(p); }
};
using CurlText = std::unique_ptr<char, CurlFree>;

std::optional<std::string> getPart(CURLU* url, CURLUPart part) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || !raw) return std::nullopt;
    CurlText owned(raw);
    return std::string(owned.get());
}

Url parse(std::string_view text) {
    Url url(curl_url());
    if (!url) return nullptr;
    const std::string copy(text);
    if (curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) return nullptr;
    return url;
}

}  // namespace

std::optional<Session> makeSession(std::string caFile) {
    Multi multi(curl_multi_init());
    if (!multi) return std::nullopt;
    curl_multi_setopt(multi.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    return Session{std::move(multi), std::move(caFile)};
}

bool isValidUrl(std::string_view text) {
    // libcurl would read "https:///x" as host "x"; an empty authority is no URL here. The scheme
    // is case-insensitive.
    constexpr std::string_view prefix = "https://";
    if (text.size() <= prefix.size() || text[prefix.size()] == '/') return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))) != prefix[i])
            return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
        i += 2;
    }
    const Url url = parse(text);
    if (!url) return false;
    const auto scheme = getPart(url.get(), CURLUPART_SCHEME);
    const auto host = getPart(url.get(), CURLUPART_HOST);
    return scheme == "https" && host && !host->empty();
}

std::optional<std::string> normalUrl(std::string_view text) {
    const Url url = parse(text);
    if (!url) return std::nullopt;
    return getPart(url.get(), CURLUPART_URL);
}

void RefuseRedirect::apply(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 0L);
}

void applySessionPolicy(const Session& session, CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!session.caFile.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, session.caFile.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    RefuseRedirect::apply(easy);
}

}  // namespace mervane
