// The market service's supervisor in POSIX terms: its data folder, its launch with exactly the
// arguments, environment, folder and descriptors it is given, the one read of its first
// output, and the watch for its end, on threads that hand their news to the main thread.
// Nothing here knows about windows.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform.h"
#include "service.h"

namespace tarvo {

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
    // Ends a running process at once; it cannot refuse.
    void kill() const;
    // Collects the process, waiting for its end: called once the end has been seen (or right
    // after kill), so it does not block for long.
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

// The Service of a POSIX system: the input pipe's writing end stays open until stop, the
// output pipe's reading end is read once and then kept open so later output never meets a
// closed pipe, and a waiter thread watches the process.
class PosixSupervisor final : public Service {
  public:
    // Events reach the main thread through the loop, until the supervisor is gone.
    explicit PosixSupervisor(EventLoop& loop) : relay_(std::make_shared<Relay>(loop)) {}
    // A thread that wakes later finds nobody to tell and collects the process itself.
    ~PosixSupervisor() override { relay_->disconnect(); }
    PosixSupervisor(const PosixSupervisor&) = delete;
    PosixSupervisor& operator=(const PosixSupervisor&) = delete;

    bool start(const ServiceLaunch& launch, std::string_view token, ServiceEvents events) override;
    void stop() override;
    bool running() const override;

  private:
    std::shared_ptr<Relay> relay_;
    Fd input_;
    std::shared_ptr<Fd> output_;
    std::shared_ptr<Child> child_;
};

}  // namespace tarvo
