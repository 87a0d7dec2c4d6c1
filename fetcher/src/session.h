// The one HTTP session of a run: libcurl handles and the policy every request carries.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mervane {

struct MultiCleanup {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct EasyCleanup {
    void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct UrlCleanup {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Multi = std::unique_ptr<CURLM, MultiCleanup>;
using Easy = std::unique_ptr<CURL, EasyCleanup>;
using Url = std::unique_ptr<CURLU, UrlCleanup>;

// curl_global_init for the life of the driver.
class CurlGlobal {
  public:
    CurlGlobal() : ok_(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}
    ~CurlGlobal() {
        if (ok_) curl_global_cleanup();
    }
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
    explicit operator bool() const { return ok_; }

  private:
    bool ok_;
};

// Stateless by construction: no cookie engine, no share handle, no cache, nothing on disk. One
// multi handle carries every request of the run so they can share connections (HTTP/2
// multiplexing when the server offers it, parallel connections otherwise).
struct Session {
    Multi multi;
    // Trust exactly what one of these holds (at most one is set), or libcurl's bundle when
    // neither is: a CA file, or a hashed certificate folder (OpenSSL reads from it only the
    // certificates a server's chain names).
    std::string caFile;
    std::string caFolder;
};

// Where the system keeps its trust store as a hashed folder (the same certificates as its
// bundle, one file each under their subject hashes), or nothing when it keeps none.
inline constexpr std::string_view systemCertFolder = "/etc/ssl/certs";

// True when `path` is a folder holding at least one subject-hash link ("1a2b3c4d.0").
bool isHashedCertFolder(const std::string& path);

// The session, or nothing if libcurl cannot make one. Destroying it is the invalidation. `trust`
// empty: the system's trust store, its hashed folder if it keeps one, else its bundle. Otherwise
// exactly what `trust` holds: a hashed folder, or a CA file.
std::optional<Session> makeSession(std::string trust);

// A https URL libcurl accepts, with a host, and with every "%" starting a two-digit hex escape.
bool isValidUrl(std::string_view text);

// The same URL in libcurl's normal form, for comparing a final URL with a requested one.
std::optional<std::string> normalUrl(std::string_view text);

// A redirect answer is the load's response: never follow one, whatever its status, its target or
// the request. Holds no state; the same for every request.
struct RefuseRedirect {
    static void apply(CURL* easy);
};

// The session-wide settings of one request: TLS verified by the standard rules, https only,
// multiplexing preferred, compressed transfer offered.
void applySessionPolicy(const Session& session, CURL* easy);

}  // namespace mervane
