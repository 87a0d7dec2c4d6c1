/*
 * Starts the service as a child process and follows it with two detached threads, one for its
 * first output and one for its end. The start makes the folder, spawns, sets the waiter going and
 * only then writes the token and reads, so the process is watched before anything depends on it.
 * Both threads hand their news to the main thread through the shared Relay, whose mutex settles
 * the race with a disconnect. Reaping happens there too unless the relay is disconnected, so the
 * child's state needs no lock of its own.
 */
#include "supervisor-posix.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "spawn_descriptors.h"

namespace tarvo {

Fd& Fd::operator=(Fd&& other) noexcept {
    // Without this check a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int Fd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void Fd::reset() {
    if (fd_ >= 0) ::close(fd_);
    // Emptied so that the destructor cannot close the same number again after another file has got
    // it.
    fd_ = -1;
}

namespace {

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A new pipe, both ends close-on-exec and numbered above the standard descriptors, so that the
// child's dup2 onto 0 and 1 can never overwrite an end it still has to copy.
bool makePipe(Fd& readEnd, Fd& writeEnd) {
    int ends[2];
    if (!makeCloseOnExecPipe(ends)) return false;
    // Owned from here on, so an early return below closes both ends.
    Fd ends0(ends[0]);
    Fd ends1(ends[1]);
    for (Fd* end : {&ends0, &ends1}) {
        if (end->get() > 2) continue;
        // With descriptor 0 closed in the shell, a pipe end may itself be 0: the copy gets the
        // lowest free number from 3 up, and the assignment closes the original.
        const int raised = ::fcntl(end->get(), F_DUPFD_CLOEXEC, 3);
        if (raised < 0) return false;
        *end = Fd(raised);
    }
    readEnd = std::move(ends0);
    writeEnd = std::move(ends1);
    return true;
}

// The result points into the texts, which must outlive it unchanged; the null at the end marks
// where the vector stops for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    result.reserve(texts.size() + 1);
    for (auto& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Pairs init with destroy; a failed init leaves nothing to destroy, and a copy would destroy the
// same object twice.
class FileActions {
  public:
    FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~FileActions() {
        if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

class SpawnAttributes {
  public:
    SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
    ~SpawnAttributes() {
        if (ok_) ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    bool ok() const { return ok_; }
    posix_spawnattr_t* get() { return &attributes_; }

  private:
    posix_spawnattr_t attributes_{};
    bool ok_ = false;
};

}  // namespace

bool makeDataFolder(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    // Each ancestor in turn, then the folder itself.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        // For "/a/b" this gives "/a", then "/a/b" once find returns npos.
        const std::string prefix = path.substr(0, end);
        // A doubled or trailing slash yields a prefix ending in one, which names no new folder.
        if (!prefix.empty() && prefix.back() != '/') {
            if (::mkdir(prefix.c_str(), 0700) == 0) {
                // The umask may have taken bits away; a folder made here gets exactly 0700.
                if (::chmod(prefix.c_str(), 0700) != 0) return false;
            } else if (errno != EEXIST) {
                return false;
            }
        }
        if (end == std::string::npos) break;
    }
    // EEXIST also comes for a plain file, so the path itself has to be checked.
    return isFolder(path);
}

std::optional<Spawned> spawnService(const ServiceLaunch& launch) {
    Fd inputRead, inputWrite, outputRead, outputWrite;
    if (!makePipe(inputRead, inputWrite) || !makePipe(outputRead, outputWrite)) return std::nullopt;

    FileActions actions;
    SpawnAttributes attributes;
    if (!actions.ok() || !attributes.ok()) return std::nullopt;
    auto* fa = actions.get();
    // The child runs these in the order they are added, so the pipe ends reach 0 and 1 before the
    // step that closes everything above 2.
    if (::posix_spawn_file_actions_adddup2(fa, inputRead.get(), 0) != 0 ||
        ::posix_spawn_file_actions_adddup2(fa, outputWrite.get(), 1) != 0 ||
        ::posix_spawn_file_actions_addopen(fa, 2, "/dev/null", O_WRONLY, 0) != 0 ||
        ::posix_spawn_file_actions_addchdir_np(fa, launch.directory.c_str()) != 0) {
        return std::nullopt;
    }
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (!closeOtherDescriptorsInChild(fa, flags)) return std::nullopt;
    // The service starts with no signal blocked and every signal at its default: the shell
    // ignores SIGPIPE, and whoever started the shell may have ignored or blocked SIGTERM,
    // which would make the request to terminate at quit go unheard.
    sigset_t none, every;
    sigemptyset(&none);
    sigfillset(&every);
    sigdelset(&every, SIGKILL);
    sigdelset(&every, SIGSTOP);
    auto* attr = attributes.get();
    if (::posix_spawnattr_setflags(attr, flags) != 0 ||
        ::posix_spawnattr_setsigmask(attr, &none) != 0 ||
        ::posix_spawnattr_setsigdefault(attr, &every) != 0) {
        return std::nullopt;
    }

    // Copies, since posix_spawn takes pointers to non-const characters and launch is const.
    std::vector<std::string> arguments = launch.arguments;
    std::vector<std::string> environment = launch.environment;
    auto argv = pointers(arguments);
    auto envp = pointers(environment);
    pid_t pid = -1;
    if (::posix_spawn(&pid, launch.executable.c_str(), fa, attr, argv.data(), envp.data()) != 0) {
        return std::nullopt;
    }
    // The child's ends close here as their owners leave scope: a writing end kept by the shell
    // would hide the end of the output from its reader.
    return Spawned{pid, std::move(inputWrite), std::move(outputRead)};
}

void ignoreBrokenPipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

void writeTokenLine(int fd, std::string_view token) {
    const std::string line = std::string(token) + "\n";
    ssize_t written;
    do {
        // Repeated only when interrupted before any byte went out, so nothing is sent twice.
        written = ::write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
}

bool Relay::post(std::function<void()> fn) {
    // Held through postToMain, so disconnect cannot return while a thread is still using the loop.
    std::lock_guard lock(mutex_);
    if (!loop_) return false;
    loop_->postToMain(std::move(fn));
    return true;
}

void Relay::disconnect() {
    std::lock_guard lock(mutex_);
    loop_ = nullptr;
}

void Child::terminate() const {
    if (!reaped_) ::kill(pid_, SIGTERM);
}

void Child::kill() const {
    if (!reaped_) ::kill(pid_, SIGKILL);
}

void Child::reap() {
    if (reaped_) return;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

bool readFirstChunk(std::shared_ptr<Fd> output, std::shared_ptr<Relay> relay,
                    std::function<void(bool)> onMain) {
    try {
        std::thread([output = std::move(output), relay = std::move(relay),
                     onMain = std::move(onMain)]() mutable {
            char buffer[4096];
            ssize_t n;
            do {
                n = ::read(output->get(), buffer, sizeof buffer);
            } while (n < 0 && errno == EINTR);
            // Zero means the output closed without a word and -1 a failed read; testing n first
            // keeps -1 from becoming a huge length.
            const bool ready =
                n > 0 && isReadyLine(std::string_view(buffer, static_cast<std::size_t>(n)));
            relay->post([onMain = std::move(onMain), ready] { onMain(ready); });
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

bool watchForEnd(std::shared_ptr<Child> child, pid_t pid, std::shared_ptr<Relay> relay,
                 std::function<void()> onEnd) {
    try {
        std::thread([child = std::move(child), pid, relay = std::move(relay),
                     onEnd = std::move(onEnd)]() mutable {
            // WNOWAIT leaves the process to be collected on the main thread, which alone
            // decides whether it may still be sent a signal.
            siginfo_t info{};
            while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 &&
                   errno == EINTR) {
            }
            const bool posted = relay->post([child, onEnd = std::move(onEnd)] {
                // Reaped first, so running() is already false when onEnd runs.
                child->reap();
                onEnd();
            });
            // The main thread will not reap it now; uncollected, the process would stay a zombie
            // while the shell runs.
            if (!posted) {
                int status = 0;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

bool PosixSupervisor::start(const ServiceLaunch& launch, std::string_view token,
                            ServiceEvents events) {
    // child_ is never cleared, so once a process has been spawned a further start is refused, even
    // after its end.
    if (child_ || !makeDataFolder(launch.directory)) return false;
    ignoreBrokenPipes();
    auto spawned = spawnService(launch);
    if (!spawned) return false;
    child_ = std::make_shared<Child>(spawned->pid);
    input_ = std::move(spawned->input);
    output_ = std::make_shared<Fd>(std::move(spawned->output));

    // An event may be left empty, and calling an empty std::function would throw.
    auto onEnded = [ended = std::move(events.ended)] {
        if (ended) ended();
    };
    auto onReady = [ready = std::move(events.ready)](bool isReady) {
        if (ready) ready(isReady);
    };
    // A process nobody watches could end unseen: without the waiter the start has failed,
    // and the process is ended and collected here and now.
    if (!watchForEnd(child_, spawned->pid, relay_, std::move(onEnded))) {
        input_.reset();
        child_->kill();
        child_->reap();
        return false;
    }
    writeTokenLine(input_.get(), token);
    if (!readFirstChunk(output_, relay_, std::move(onReady))) {
        stop();  // the waiter reports the end
        return false;
    }
    return true;
}

void PosixSupervisor::stop() {
    input_.reset();  // the service reads the end of its input
    // Before a start child_ is null; running() covers that.
    if (running()) child_->terminate();
}

bool PosixSupervisor::running() const {
    return child_ && child_->running();
}

}  // namespace tarvo
