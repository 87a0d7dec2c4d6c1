// The market service's supervisor, in POSIX terms: its data folder, its launch with exactly the
// arguments, environment, folder and descriptors it is given, the one read of its first
// output, and the watch for its end. Nothing here knows about windows.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

namespace tarvo {

inline constexpr const char* dataFolderName = "Tarvo Markets Public";
inline constexpr const char* serviceScriptPath = "reader/reader.py";
inline constexpr const char* servicePath = "PATH=/usr/bin:/bin:/usr/sbin:/sbin";
inline constexpr const char* serviceLanguage = "LANG=en_US.UTF-8";

// The first chunk the service writes is exactly "ready\n": no more, no less.
bool isReadyLine(std::string_view firstChunk);

// A file descriptor with one owner.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    int release();
    // Closes the descriptor; a failing close is of no interest to any caller here.
    void reset();
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// Creates the folder and any missing parents, each folder it creates with mode 0700. A folder
// that is there already counts as success and keeps its mode. False when the path cannot be
// made a folder.
bool makeDataFolder(const std::string& path);

// How the service is started; environment entries are "NAME=value".
struct ServiceLaunch {
    std::string executable;
    std::vector<std::string> arguments;  // the full argument vector, the executable first
    std::vector<std::string> environment;
    std::string directory;
};

// The interpreter with "-I" "-B" "-S" "-u" and the script; HOME, PATH and LANG only; the data
// folder as current folder.
ServiceLaunch serviceLaunch(const std::string& interpreter, const std::string& script,
                            const std::string& dataFolder);

struct Spawned {
    pid_t pid = -1;
    Fd input;   // the writing end of the service's standard input
    Fd output;  // the reading end of its standard output
};

// Starts the process: standard input and output on new pipes whose shell-side ends are
// close-on-exec, standard error on /dev/null, no other descriptor, no signal blocked and
// every signal at its default. Nothing when the process could not be started (for instance a
// missing interpreter or folder).
std::optional<Spawned> spawnService(const ServiceLaunch& launch);

// Writing to a pipe whose reader is gone must fail with EPIPE, not kill the shell.
void ignoreBrokenPipes();

// The token and a line feed in one write. A service that is gone by now is reported when its
// end is seen, so a failed write is absorbed here.
void writeTokenLine(int fd, std::string_view token);

// Hands work from background threads to the main thread for as long as the controller is
// there to receive it. The controller disconnects it before it goes, so a thread that wakes
// late never reaches a platform that no longer exists.
class Relay {
  public:
    explicit Relay(EventLoop& loop) : loop_(&loop) {}
    // False when disconnected: fn was dropped.
    bool post(std::function<void()> fn);
    void disconnect();

  private:
    std::mutex mutex_;
    EventLoop* loop_;
};

// The service process as the main thread knows it: running from its launch until the main
// thread has reaped it. The pid stays reserved for the process until then, so a terminate
// request can never reach another process that got the same number.
class Child {
  public:
    explicit Child(pid_t pid) : pid_(pid) {}
    bool running() const { return !reaped_; }
    // Asks a running process to terminate and returns at once.
    void terminate() const;
    // Collects the ended process. Only once its end has been seen, so this never blocks.
    void reap();

  private:
    pid_t pid_;
    bool reaped_ = false;
};

// On a background thread: one read of up to 4096 bytes, then onMain(ready) on the main thread.
// The thread keeps the descriptor alive while it reads. False when no thread could be made.
bool readFirstChunk(std::shared_ptr<Fd> output, std::shared_ptr<Relay> relay,
                    std::function<void(bool)> onMain);

// On a background thread: waits for the process to end without collecting it, then on the
// main thread reaps it and runs onEnd. When nobody is left to receive the news the thread
// collects the process itself. False when no thread could be made.
bool watchForEnd(std::shared_ptr<Child> child, pid_t pid, std::shared_ptr<Relay> relay,
                 std::function<void()> onEnd);

// What the controller holds of the service: the input pipe's writing end, which stays open
// until quit, the output pipe's reading end, read once and then kept open so later output
// never meets a closed pipe, and the process.
struct Worker {
    explicit Worker(EventLoop& loop) : relay(std::make_shared<Relay>(loop)) {}
    std::shared_ptr<Relay> relay;
    Fd pipe;
    std::shared_ptr<Fd> output;
    std::shared_ptr<Child> child;
};

}  // namespace tarvo
