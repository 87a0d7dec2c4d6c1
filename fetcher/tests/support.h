// Test helpers with real parts: temporary folders, child processes, throwaway certificates, the
// local HTTPS stand-in and plain TCP listeners, all on 127.0.0.1.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "document.h"

namespace testing_support {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& bytes);

struct Finished {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;
    double seconds = 0;
};

enum class Stdout { pipe, closedPipe, closed };

// Runs `argv` to its end with `env` added to (and `unset` taken from) this process's environment.
Finished runProcess(const std::vector<std::string>& argv,
                    const std::map<std::string, std::string>& env = {},
                    const std::vector<std::string>& unset = {}, Stdout mode = Stdout::pipe);

// A throwaway CA and certificates made with openssl in `dir`: ca.pem (the CA tests trust),
// server.pem/server.key for 127.0.0.1, wrongname.pem/.key (signed by the CA, for another name),
// rogue.pem/.key (self-signed, for 127.0.0.1), expired.pem/.key (signed by the CA, for 127.0.0.1,
// expired in 2020), and trusted/ (the CA alone in a hashed certificate folder).
void makeCertificates(const TempDir& dir);

enum class Protocol { http1, http2 };

// The scripted stand-in in its own folder, on a free port: standin.py (HTTP/1.1), or
// h2standin.py (HTTP/2 only).
class StandIn {
  public:
    explicit StandIn(const TempDir& certs, const std::string& certName = "server",
                     Protocol protocol = Protocol::http1);
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    int port() const { return port_; }
    std::string origin() const;
    const TempDir& dir() const { return dir_; }
    // Replaces the script (read on every request).
    void script(const std::string& json);
    // Every request logged so far, oldest first.
    std::vector<mervane::Value> requests() const;

  private:
    TempDir dir_;
    int pid_ = -1;
    int port_ = 0;
};

// A TCP listener on 127.0.0.1. `accepting`: accept each connection, keep its first line, close
// it; otherwise never accept (the kernel still completes connections into the backlog).
class Listener {
  public:
    explicit Listener(bool accepting);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    int port() const { return port_; }
    // Connections seen: accepted ones, or, when not accepting, whether one is waiting (0 or 1).
    int connections() const;
    std::vector<std::string> firstLines() const;

  private:
    int fd_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    bool accepting_;
    std::atomic<int> accepted_{0};
    mutable std::mutex linesMutex_;
    std::vector<std::string> lines_;
    std::thread thread_;
};

// The header value of a logged request (case-insensitive name), or nothing.
std::optional<std::string> header(const mervane::Value& request, const std::string& name);
std::string text(const mervane::Value& value, const std::string& member);
long long number(const mervane::Value& value, const std::string& member);

// A JSON string literal for `s`.
std::string quote(const std::string& s);

}  // namespace testing_support
