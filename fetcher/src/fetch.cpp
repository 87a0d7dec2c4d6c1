#include "fetch.h"

#include "document.h"

#include <charconv>
#include <memory>
#include <vector>

namespace mervane {

namespace {

using Clock = std::chrono::steady_clock;

// How long one wait for socket activity may last, so that idle transfers are looked at often.
constexpr int pollMillis = 100;

// How long a request waits for another request's connection to be ready for sharing (HTTP/2)
// before it opens its own: long enough for any ordinary handshake, short enough that a slow
// HTTP/1.1 handshake does not hold every other request of the run behind it.
constexpr auto shareWait = std::chrono::milliseconds(500);

struct Transfer {
    std::string key;
    std::string url;
    Easy easy;
    std::size_t limit = 0;
    Clock::duration idle{};
    // Restarted by every byte, and whenever the request stops waiting on another's connection.
    Clock::time_point lastByte{};
    Clock::time_point added{};
    std::string body;
    bool attached = false;
    bool done = false;       // its outcome has been handed on
    bool ownSocket = false;  // this request has opened a connection of its own
    bool shareOnly = true;   // may wait for a connection another request is opening
    int sends = 0;
    // Of the response whose headers are arriving.
    std::optional<unsigned long long> contentLength;
    bool contentCoded = false;
};

bool startsWithNoCase(std::string_view line, std::string_view prefix) {
    if (line.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Header lines of the response. A body without content coding that declares a length at or over
// the limit is refused here, before any of it is read.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    t.lastByte = Clock::now();
    const std::string_view line(data, length);
    try {
        if (line.starts_with("HTTP/")) {  // a new response (after a 1xx one, say)
            t.contentLength.reset();
            t.contentCoded = false;
        } else if (startsWithNoCase(line, "content-length:")) {
            const std::string_view v = trim(line.substr(15));
            unsigned long long n = 0;
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (ec == std::errc() && end == v.data() + v.size() && !v.empty()) t.contentLength = n;
        } else if (startsWithNoCase(line, "content-encoding:")) {
            const std::string_view v = trim(line.substr(17));
            t.contentCoded = !v.empty() && !(v.size() == 8 && startsWithNoCase(v, "identity"));
        } else if (trim(line).empty()) {  // end of this response's headers
            if (t.contentLength && !t.contentCoded && *t.contentLength >= t.limit) return 0;
            // Sized once: to the declared length, or to the limit when the decoded size is not
            // known (pages never written are never resident, so only the body costs memory).
            const std::size_t expected =
                t.contentLength && !t.contentCoded && *t.contentLength < t.limit
                    ? static_cast<std::size_t>(*t.contentLength)
                    : t.limit;
            t.body.reserve(expected + readPadding);
        }
    } catch (...) {
        return 0;  // out of memory: end this transfer, nothing crosses into libcurl
    }
    return length;
}

// Decoded body bytes. Reaching the limit ends the transfer: nothing over it is kept.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    t.lastByte = Clock::now();
    if (t.body.size() + length >= t.limit) return 0;
    try {
        t.body.append(data, length);
    } catch (...) {
        return 0;
    }
    return length;
}

// libcurl calls this on every step of a transfer, connect and TLS included, and the loop steps
// at least every pollMillis; a non-zero answer aborts the transfer.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& t = *static_cast<const Transfer*>(user);
    return Clock::now() - t.lastByte > t.idle ? 1 : 0;
}

// A socket for a connection of this request's own: waiting on another's has ended.
int onSocket(void* user, curl_socket_t, curlsocktype purpose) {
    auto& t = *static_cast<Transfer*>(user);
    if (purpose == CURLSOCKTYPE_IPCXN) {
        t.ownSocket = true;
        t.lastByte = Clock::now();
    }
    return CURL_SOCKOPT_OK;
}

// Called each time the request is about to be sent. A request goes out at most once: libcurl
// would send it again after a refused stream, a GOAWAY or a connection that closed under it, and
// that second send is stopped here, which fails the transfer.
int onSend(void* user, char*, char*, int, int) {
    auto& t = *static_cast<Transfer*>(user);
    if (++t.sends > 1) return CURL_PREREQFUNC_ABORT;
    t.lastByte = Clock::now();  // its connection is ready: any wait for it is over
    return CURL_PREREQFUNC_OK;
}

std::unique_ptr<Transfer> makeTransfer(const Session& session, const std::string& key,
                                       std::string url, const RequestPolicy& policy) {
    auto t = std::make_unique<Transfer>();
    t->key = key;
    t->url = std::move(url);
    t->limit = policy.sizeLimit;
    t->idle = policy.idleLimit;
    t->easy.reset(curl_easy_init());
    if (!t->easy) return nullptr;
    CURL* e = t->easy.get();
    applySessionPolicy(session, e);
    curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, onSocket);
    curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, t.get());
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, onSend);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, t.get());
    if (policy.userAgent) curl_easy_setopt(e, CURLOPT_USERAGENT, policy.userAgent->c_str());
    return t;
}

// The transport checks of a finished transfer.
Outcome judge(Transfer& t, CURLcode result) {
    Outcome outcome{t.key, std::nullopt};
    if (result != CURLE_OK) return outcome;
    char* finalUrl = nullptr;
    if (curl_easy_getinfo(t.easy.get(), CURLINFO_EFFECTIVE_URL, &finalUrl) != CURLE_OK || !finalUrl)
        return outcome;
    const auto requested = normalUrl(t.url);
    if (!requested || normalUrl(finalUrl) != requested) return outcome;
    long status = 0;
    if (curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
        status != 200)
        return outcome;
    if (t.body.size() >= t.limit) return outcome;
    outcome.body = std::move(t.body);
    return outcome;
}

void drain(CURLM* multi, const std::function<void(Outcome)>& apply) {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        const CURLcode result = msg->data.result;  // msg is gone once the handle is removed
        Transfer* t = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &t);
        curl_multi_remove_handle(multi, easy);
        if (!t) continue;
        t->attached = false;
        t->done = true;
        apply(judge(*t, result));
    }
}

// A request still waiting, after shareWait, for a connection that another request is opening
// stops waiting and opens its own: over HTTP/1.1 it could never share that connection anyway.
// It is taken out and put back with waiting off, which libcurl offers as the way to change it.
void stopWaitingForShares(CURLM* multi, std::vector<std::unique_ptr<Transfer>>& transfers) {
    bool opening = false;  // some connection is being opened and not yet used
    for (const auto& t : transfers)
        if (t->attached && t->ownSocket && t->sends == 0) opening = true;
    if (!opening) return;
    const auto now = Clock::now();
    for (auto& t : transfers) {
        if (!t->attached || !t->shareOnly || t->ownSocket || t->sends > 0 ||
            now - t->added < shareWait)
            continue;
        t->shareOnly = false;
        curl_multi_remove_handle(multi, t->easy.get());
        curl_easy_setopt(t->easy.get(), CURLOPT_PIPEWAIT, 0L);
        t->lastByte = now;
        if (curl_multi_add_handle(multi, t->easy.get()) != CURLM_OK) t->attached = false;
    }
}

}  // namespace

void fetchAll(const Session& session, std::string_view origin, const Requests& requests,
              const RequestPolicy& policy, const std::function<void(Outcome)>& apply) {
    CURLM* multi = session.multi.get();
    std::vector<std::unique_ptr<Transfer>> transfers;
    std::vector<Outcome> failedAtOnce;
    const auto start = Clock::now();
    for (const auto& [key, path] : requests) {
        std::string url = std::string(origin) + std::string(policy.basePath) + path;
        if (!isValidUrl(url)) {
            failedAtOnce.push_back(Outcome{key, std::nullopt});
            continue;
        }
        auto t = makeTransfer(session, key, std::move(url), policy);
        if (!t) {
            failedAtOnce.push_back(Outcome{key, std::nullopt});
            continue;
        }
        t->lastByte = start;
        t->added = start;
        if (curl_multi_add_handle(multi, t->easy.get()) != CURLM_OK) {
            failedAtOnce.push_back(Outcome{key, std::nullopt});
            continue;
        }
        t->attached = true;
        transfers.push_back(std::move(t));
    }
    // Everything is in flight (or refused) before the first transfer step.
    for (Outcome& o : failedAtOnce) apply(std::move(o));

    int running = 1;
    while (running > 0) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) break;
        drain(multi, apply);
        stopWaitingForShares(multi, transfers);
        if (running > 0 && curl_multi_poll(multi, nullptr, 0, pollMillis, nullptr) != CURLM_OK)
            break;
    }
    drain(multi, apply);

    // Only after a failure of the multi handle itself can a transfer still be attached; its key
    // then stays without a body, as does one that could not be put back.
    for (auto& t : transfers) {
        if (t->done) continue;
        if (t->attached) curl_multi_remove_handle(multi, t->easy.get());
        apply(Outcome{t->key, std::nullopt});
    }
}

}  // namespace mervane
