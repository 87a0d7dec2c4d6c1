// The market service as the controller sees it: how it is launched, what its first output
// must be, and the small interface through which the controller starts, watches and stops it.
// Nothing here touches a process; the POSIX supervisor (supervisor-posix.h) implements the
// interface with real ones, the controller's tests with a fake that fires events on command.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

inline constexpr const char* dataFolderName = "Tarvo Markets Public";
inline constexpr const char* serviceScriptPath = "reader/reader.py";
inline constexpr const char* servicePath = "PATH=/usr/bin:/bin:/usr/sbin:/sbin";
inline constexpr const char* serviceLanguage = "LANG=en_US.UTF-8";

// The first chunk the service writes is exactly "ready\n": no more, no less.
bool isReadyLine(std::string_view firstChunk);

// How the service is started; environment entries are "NAME=value". The directory is the
// service's data folder: made (with its parents, each new one 0700) when it is missing.
struct ServiceLaunch {
    std::string executable;
    std::vector<std::string> arguments;  // the full argument vector, the executable first
    std::vector<std::string> environment;
    std::string directory;
    bool operator==(const ServiceLaunch&) const = default;
};

// The interpreter with "-I" "-B" "-S" "-u" and the script; HOME, PATH and LANG only; the data
// folder as current folder.
ServiceLaunch serviceLaunch(const std::string& interpreter, const std::string& script,
                            const std::string& dataFolder);

// What the service reports, each on the main thread and at most once.
struct ServiceEvents {
    // Its first output has been read: true when it was exactly the ready line.
    std::function<void(bool ready)> ready;
    // The process has ended, whatever the reason (including a stop).
    std::function<void()> ended;
};

// The one running service of a shell run.
class Service {
  public:
    virtual ~Service() = default;
    // Makes the data folder, launches the process, writes the token and a line feed to its
    // input in one write and starts reading its first output. Called once. False when the
    // service could not be started: then no `ready` comes, and `ended` comes only if a
    // process was left running (it is being stopped).
    virtual bool start(const ServiceLaunch& launch, std::string_view token,
                       ServiceEvents events) = 0;
    // Closes the service's input and asks a running process to terminate; returns at once.
    // `ended` still reports the end. Safe to call more than once, and before a start.
    virtual void stop() = 0;
    // True from a successful launch until its end has been reported.
    virtual bool running() const = 0;
};

}  // namespace tarvo
