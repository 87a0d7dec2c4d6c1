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
    // Empty: the system's trust store. Otherwise trust exactly this CA file and nothing else.
    std::string caFile;
};

// The session, or nothing if libcurl cannot make one. Destroying it is the invalidation.
std::optional<Session> makeSession(std::string caFile);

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
