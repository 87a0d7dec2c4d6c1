#include "support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "mervane-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".part";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!f) throw std::runtime_error("cannot write " + path);
    }
    fs::rename(temp, path);
}

namespace {

std::vector<std::string> environment(const std::map<std::string, std::string>& add,
                                     const std::vector<std::string>& unset) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        bool drop = add.count(name) > 0;
        for (const auto& u : unset) drop = drop || u == name;
        if (!drop) env.push_back(entry);
    }
    for (const auto& [k, v] : add) env.push_back(k + "=" + v);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> p;
    for (auto& t : texts) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

Finished runProcess(const std::vector<std::string>& argv,
                    const std::map<std::string, std::string>& env,
                    const std::vector<std::string>& unset, Stdout mode) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (mode == Stdout::closed)
        posix_spawn_file_actions_addclose(&actions, 1);
    else
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (mode == Stdout::closedPipe) ::close(out[0]);

    std::vector<std::string> args = argv;
    std::vector<std::string> envTexts = environment(env, unset);
    auto argp = pointers(args);
    auto envp = pointers(envTexts);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);

    Finished run;
    std::vector<pollfd> fds;
    if (mode != Stdout::closedPipe) fds.push_back({out[0], POLLIN, 0});
    fds.push_back({err[0], POLLIN, 0});
    while (!fds.empty()) {
        ::poll(fds.data(), fds.size(), -1);
        for (std::size_t i = 0; i < fds.size();) {
            if (fds[i].revents == 0) {
                ++i;
                continue;
            }
            char buf[65536];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (fds[i].fd == err[0] ? run.err : run.out).append(buf, static_cast<std::size_t>(n));
                ++i;
            } else {
                ::close(fds[i].fd);
                fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

namespace {

// A tool the tests run, named in one line with its package when it is not installed.
void requireTool(const std::string& path, const std::string& package) {
    if (::access(path.c_str(), X_OK) != 0)
        throw std::runtime_error(path + " is missing (apt-get install " + package + ")");
}

}  // namespace

void makeCertificates(const TempDir& dir) {
    requireTool("/usr/bin/openssl", "openssl");
    const auto openssl = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/openssl");
        const Finished r = runProcess(args);
        if (r.status != 0) throw std::runtime_error("openssl failed: " + r.err);
    };
    const auto key = [&](const std::string& name) {
        openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
                 dir.file(name + ".key")});
    };
    key("ca");
    openssl({"req", "-x509", "-new", "-key", dir.file("ca.key"), "-out", dir.file("ca.pem"),
             "-days", "2", "-subj", "/CN=Mervane throwaway test CA", "-addext",
             "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"});
    writeFile(dir.file("server.ext"),
              "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
              "subjectAltName=IP:127.0.0.1\n");
    writeFile(dir.file("wrongname.ext"),
              "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
              "subjectAltName=DNS:elsewhere.invalid\n");
    for (const std::string name : {"server", "wrongname"}) {
        key(name);
        openssl({"req", "-new", "-key", dir.file(name + ".key"), "-out", dir.file(name + ".csr"),
                 "-subj", "/CN=" + name});
        openssl({"x509", "-req", "-in", dir.file(name + ".csr"), "-CA", dir.file("ca.pem"),
                 "-CAkey", dir.file("ca.key"), "-CAcreateserial", "-out", dir.file(name + ".pem"),
                 "-days", "2", "-extfile", dir.file(name + ".ext")});
    }
    key("rogue");
    openssl({"req", "-x509", "-new", "-key", dir.file("rogue.key"), "-out", dir.file("rogue.pem"),
             "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    // Signed by the CA for the right name, but valid only for a day in 2020.
    key("expired");
    openssl({"req", "-new", "-key", dir.file("expired.key"), "-out", dir.file("expired.csr"),
             "-subj", "/CN=expired"});
    writeFile(dir.file("index"), "");
    writeFile(dir.file("serial"), "1000\n");
    writeFile(dir.file("ca.cnf"), "[ca]\ndefault_ca=d\n[d]\ndatabase=" + dir.file("index") +
                                      "\nnew_certs_dir=" + dir.path() +
                                      "\nserial=" + dir.file("serial") +
                                      "\ndefault_md=sha256\npolicy=p\nx509_extensions=x\n"
                                      "[p]\ncommonName=supplied\n[x]\n" +
                                      "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
                                      "subjectAltName=IP:127.0.0.1\n");
    openssl({"ca", "-batch", "-config", dir.file("ca.cnf"), "-cert", dir.file("ca.pem"), "-keyfile",
             dir.file("ca.key"), "-in", dir.file("expired.csr"), "-out", dir.file("expired.pem"),
             "-startdate", "20200101000000Z", "-enddate", "20200102000000Z", "-notext"});
    // The CA alone in a hashed folder, as the system keeps its trust store.
    const std::string folder = dir.file("trusted");
    ::mkdir(folder.c_str(), 0700);
    openssl({"x509", "-in", dir.file("ca.pem"), "-out", folder + "/ca.pem"});
    openssl({"rehash", folder});
}

StandIn::StandIn(const TempDir& certs, const std::string& certName, Protocol protocol) {
    requireTool("/usr/bin/python3", "python3");
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> args = {
        "/usr/bin/python3",
        protocol == Protocol::http1 ? MERVANE_STANDIN : MERVANE_H2_STANDIN,
        "--dir",
        dir_.path(),
        "--cert",
        certs.file(certName + ".pem"),
        "--key",
        certs.file(certName + ".key")};
    auto argp = pointers(args);
    const int rc = ::posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) throw std::runtime_error("cannot start the stand-in");
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0)
        throw std::runtime_error(protocol == Protocol::http1
                                     ? "the stand-in did not start"
                                     : "the HTTP/2 stand-in did not start (it needs python3-h2)");
}

StandIn::~StandIn() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string StandIn::origin() const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/";
}

void StandIn::script(const std::string& json) {
    writeFile(dir_.file("script.json"), json);
}

std::vector<mervane::Value> StandIn::requests() const {
    std::vector<mervane::Value> result;
    std::ifstream f(dir_.file("log.jsonl"));
    std::string line;
    while (std::getline(f, line)) {
        auto v = mervane::readJson(line);
        if (!v) throw std::runtime_error("bad log line: " + line);
        result.push_back(std::move(*v));
    }
    return result;
}

Listener::Listener(bool accepting) : accepting_(accepting) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(fd_, 64) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len))
        throw std::runtime_error("listener");
    port_ = ntohs(addr.sin_port);
    if (!accepting_) return;
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    thread_ = std::thread([this] {
        for (;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            ::poll(fds, 2, -1);
            if (fds[1].revents) return;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            ++accepted_;
            std::string line;
            char ch;
            pollfd in{c, POLLIN, 0};
            while (line.size() < 1000 && ::poll(&in, 1, 2000) == 1 && ::read(c, &ch, 1) == 1 &&
                   ch != '\r' && ch != '\n')
                line += ch;
            {
                std::lock_guard lock(linesMutex_);
                lines_.push_back(line);
            }
            ::close(c);
        }
    });
}

Listener::~Listener() {
    if (thread_.joinable()) {
        const char x = 0;
        (void)!::write(wake_[1], &x, 1);
        thread_.join();
        ::close(wake_[0]);
        ::close(wake_[1]);
    }
    ::close(fd_);
}

int Listener::connections() const {
    if (accepting_) return accepted_;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 ? 1 : 0;
}

std::vector<std::string> Listener::firstLines() const {
    std::lock_guard lock(linesMutex_);
    return lines_;
}

std::optional<std::string> header(const mervane::Value& request, const std::string& name) {
    const auto lower = [](std::string_view in) {
        std::string t(in);
        for (auto& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return t;
    };
    const auto headers = request.find("headers");
    if (!headers) return std::nullopt;
    for (const auto& pair : headers->items()) {
        const auto both = pair.items();
        if (both.size() == 2 && lower(both[0].text()) == lower(name))
            return std::string(both[1].text());
    }
    return std::nullopt;
}

std::string text(const mervane::Value& value, const std::string& member) {
    const auto v = value.find(member);
    return v ? std::string(v->text()) : std::string();
}

long long number(const mervane::Value& value, const std::string& member) {
    const auto v = value.find(member);
    return v ? std::atoll(std::string(v->text()).c_str()) : -1;
}

std::string quote(const std::string& s) {
    std::string out;
    mervane::writeJson(mervane::Value::string(s), out);
    return out;
}

}  // namespace testing_support
