#include "fetch.h"

#include "document.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <vector>

namespace mervane {

namespace {

struct Transfer {
    const Timing* timing = nullptr;
    const BodyGrew* grew = nullptr;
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
};

// The value of the last `name` header of the response whose headers are arriving, or nothing.
std::optional<std::string_view> lastHeader(CURL* easy, const char* name) {
    curl_header* h = nullptr;
    if (curl_easy_header(easy, name, 0, CURLH_HEADER, -1, &h) != CURLHE_OK || !h)
        return std::nullopt;
    if (h->amount > 1 &&
        curl_easy_header(easy, name, h->amount - 1, CURLH_HEADER, -1, &h) != CURLHE_OK)
        return std::nullopt;
    return std::string_view(h->value);
}

// The body's size as the response declares it, when it is the decoded size too: a length
// without content coding.
std::optional<unsigned long long> declaredDecodedLength(CURL* easy) {
    const auto coding = lastHeader(easy, "Content-Encoding");
    if (coding && !coding->empty() && !curl_strequal(std::string(*coding).c_str(), "identity"))
        return std::nullopt;
    const auto length = lastHeader(easy, "Content-Length");
    if (!length || length->empty()) return std::nullopt;
    unsigned long long n = 0;
    const auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), n);
    if (ec != std::errc() || end != length->data() + length->size()) return std::nullopt;
    return n;
}

// Header lines of the response. libcurl parses them (curl_easy_header); the callback is still
// needed because every line is a byte that restarts the idle wait, and because a body without
// content coding that declares a length at or over the limit is refused at the end of the
// headers, before any of it is read.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    t.lastByte = t.timing->now();
    const std::string_view line(data, length);
    if (line != "\r\n" && line != "\n") return length;
    long status = 0;
    curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return length;  // an interim response; its body is none
    try {
        const std::optional<unsigned long long> declared = declaredDecodedLength(t.easy.get());
        if (declared && *declared >= t.limit) return 0;
        // Sized once: to the declared length, or to the limit when the decoded size is not
        // known (pages never written are never resident, so only the body costs memory).
        const std::size_t expected = declared ? static_cast<std::size_t>(*declared) : t.limit;
        t.body.reserve(expected + readPadding);
    } catch (...) {
        return 0;  // out of memory: end this transfer, nothing crosses into libcurl
    }
    return length;
}

// Decoded body bytes. Reaching the limit ends the transfer: nothing over it is kept.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    t.lastByte = t.timing->now();
    if (t.body.size() + length >= t.limit) return 0;
    try {
        t.body.append(data, length);
        if (*t.grew) (*t.grew)(t.key, t.body);
    } catch (...) {
        return 0;  // out of memory: end this transfer, nothing crosses into libcurl
    }
    return length;
}

// libcurl calls this on every step of a transfer, connect and TLS included, and the loop steps
// at least once per poll interval; a non-zero answer aborts the transfer.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& t = *static_cast<const Transfer*>(user);
    return t.timing->now() - t.lastByte > t.idle ? 1 : 0;
}

// A socket for a connection of this request's own: waiting on another's has ended.
int onSocket(void* user, curl_socket_t, curlsocktype purpose) {
    auto& t = *static_cast<Transfer*>(user);
    if (purpose == CURLSOCKTYPE_IPCXN) {
        t.ownSocket = true;
        t.lastByte = t.timing->now();
    }
    return CURL_SOCKOPT_OK;
}

// Called each time the request is about to be sent. A request goes out at most once: libcurl
// would send it again after a refused stream, a GOAWAY or a connection that closed under it, and
// that second send is stopped here, which fails the transfer.
int onSend(void* user, char*, char*, int, int) {
    auto& t = *static_cast<Transfer*>(user);
    if (++t.sends > 1) return CURL_PREREQFUNC_ABORT;
    t.lastByte = t.timing->now();  // its connection is ready: any wait for it is over
    return CURL_PREREQFUNC_OK;
}

std::unique_ptr<Transfer> makeTransfer(const Session& session, const std::string& key,
                                       std::string url, const RequestPolicy& policy,
                                       const Timing& timing, const BodyGrew& grew) {
    auto t = std::make_unique<Transfer>();
    t->timing = &timing;
    t->grew = &grew;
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

// Hands on every finished transfer's outcome. The time that takes (screening, writing out) is
// this process's, not a server's silence: the transfers still running start their idle wait
// again after it.
void drain(CURLM* multi, const std::function<void(Outcome)>& apply,
           std::vector<std::unique_ptr<Transfer>>& transfers, const Timing& timing) {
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
        const auto now = timing.now();
        for (auto& other : transfers)
            if (other->attached) other->lastByte = std::max(other->lastByte, now);
    }
}

// A request still waiting, after shareWait, for a connection that another request is opening
// stops waiting and opens its own: over HTTP/1.1 it could never share that connection anyway.
// It is taken out and put back with waiting off, which libcurl offers as the way to change it.
void stopWaitingForShares(CURLM* multi, std::vector<std::unique_ptr<Transfer>>& transfers,
                          const Timing& timing) {
    bool opening = false;  // some connection is being opened and not yet used
    for (const auto& t : transfers)
        if (t->attached && t->ownSocket && t->sends == 0) opening = true;
    if (!opening) return;
    const auto now = timing.now();
    for (auto& t : transfers) {
        if (!t->attached || !t->shareOnly || t->ownSocket || t->sends > 0 ||
            now - t->added < timing.shareWait)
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
              const RequestPolicy& policy, const std::function<void(Outcome)>& apply,
              const Timing& timing, const BodyGrew& grew) {
    CURLM* multi = session.multi.get();
    std::vector<std::unique_ptr<Transfer>> transfers;
    std::vector<Outcome> failedAtOnce;
    const auto start = timing.now();
    for (const auto& [key, path] : requests) {
        std::string url = std::string(origin) + std::string(policy.basePath) + path;
        if (!isValidUrl(url)) {
            failedAtOnce.push_back(Outcome{key, std::nullopt});
            continue;
        }
        auto t = makeTransfer(session, key, std::move(url), policy, timing, grew);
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
        drain(multi, apply, transfers, timing);
        stopWaitingForShares(multi, transfers, timing);
        const auto wait = static_cast<int>(timing.poll.count());
        if (running > 0 && curl_multi_poll(multi, nullptr, 0, wait, nullptr) != CURLM_OK) break;
    }
    drain(multi, apply, transfers, timing);

    // Only after a failure of the multi handle itself can a transfer still be attached; its key
    // then stays without a body, as does one that could not be put back.
    for (auto& t : transfers) {
        if (t->done) continue;
        if (t->attached) curl_multi_remove_handle(multi, t->easy.get());
        apply(Outcome{t->key, std::nullopt});
    }
}

}  // namespace mervane
