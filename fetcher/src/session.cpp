/*
 * Makes the session of a run, puts its policy on each request handle, and checks URLs with
 * libcurl's own parser. makeSession settles once which trust source applies; applySessionPolicy
 * then copies that choice and the fixed TLS, protocol and redirect settings onto a handle. The
 * session must outlive the transfers that run on its multi handle.
 */
#include "session.h"

#include <dirent.h>
#include <sys/stat.h>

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
    // libcurl allocates the text it hands back, so it is owned at once and freed with curl_free
    // after the copy.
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

bool isHashedCertFolder(const std::string& path) {
    struct DirClose {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    const std::unique_ptr<DIR, DirClose> dir(::opendir(path.c_str()));
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        // Eight hash digits, a dot and at least one more digit make ten characters. The test also
        // keeps the index 8 within the name.
        if (name.size() < 10 || name[8] != '.') continue;
        bool hashed = true;
        // Only lower-case hex counts before the dot and only decimal digits after it: "1a2b3c4d.0"
        // passes, "1a2b3c4d.r0" and "1A2B3C4D.0" do not.
        for (std::size_t i = 0; i < name.size() && hashed; ++i)
            hashed = i < 8 ? isHex(name[i]) && !(name[i] >= 'A' && name[i] <= 'F')
                           : i == 8 || (name[i] >= '0' && name[i] <= '9');
        if (hashed) return true;
    }
    return false;
}

std::optional<Session> makeSession(std::string trust) {
    Multi multi(curl_multi_init());
    if (!multi) return std::nullopt;
    curl_multi_setopt(multi.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    Session session{std::move(multi), {}, {}};
    struct stat st {};
    if (trust.empty()) {
        // Reading the whole bundle costs every run tens of milliseconds and most of its
        // allocations; the folder is looked up per certificate the server's chain needs.
        if (isHashedCertFolder(std::string(systemCertFolder))) session.caFolder = systemCertFolder;
    } else if (::stat(trust.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        session.caFolder = std::move(trust);
    } else {
        // A path that cannot be examined lands here too, so a mistyped one is still handed to
        // libcurl as the CA file and does not fall back to the system's trust.
        session.caFile = std::move(trust);
    }
    return session;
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
        // Both digits must lie inside the text: a "%2" at the very end is refused, "%2F" is
        // accepted.
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
        i += 2;
    }
    // The checks above look only at the spelling; whether the rest forms a URL is left to the
    // parser that will also read it for the transfer.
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
    // A new request waits to learn whether a connection being set up can be multiplexed, where it
    // would otherwise open another at once.
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 makes the certificate have to match the host name, which verifying the chain
    // alone does not ask.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Setting one of the two unsets the other, so that nothing else is trusted besides.
    if (!session.caFile.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, session.caFile.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    } else if (!session.caFolder.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(easy, CURLOPT_CAPATH, session.caFolder.c_str());
    }
    RefuseRedirect::apply(easy);
}

}  // namespace mervane
