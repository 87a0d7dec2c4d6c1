// A controller on a recording platform whose service is a real child process under the POSIX
// supervisor: a small Python script placed as reader/reader.py in a temporary resources
// folder, with the data folder in the same temporary folder.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "controller.h"
#include "recording_platform.h"
#include "supervisor-posix.h"

namespace tarvo::testing {

class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/tarvo-core-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        path_ = made ? made : "";
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

inline void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Services that behave well: read the token line, say ready in one write, run until their
// input ends.
inline const std::string wellBehavedService = R"(
import os, sys
sys.stdin.buffer.readline()
os.write(1, b"ready\n")
sys.stdin.buffer.read()
)";

struct ServiceScene {
    RecordingPlatform platform;
    TempDir dir;
    PosixSupervisor supervisor{platform};
    std::shared_ptr<Reader> reader;

    explicit ServiceScene(const std::string& script = wellBehavedService,
                          Reader::Settings settings = {}) {
        // The script runs under the system's interpreter: without it every scene would only
        // time out, so it is named at once instead.
        if (settings.interpreter == Reader::Settings{}.interpreter &&
            ::access(settings.interpreter.c_str(), X_OK) != 0)
            throw std::runtime_error(settings.interpreter +
                                     " is missing (apt-get install python3)");
        writeFile(resources() + "/reader/reader.py", script);
        platform.resources = resources();
        platform.supportFolder = dir.path() + "/support";
        reader = Reader::create(platform, supervisor, linuxFailureTexts(), std::move(settings));
    }
    ~ServiceScene() {
        if (reader) {
            reader->applicationWillTerminate();
            platform.runUntil([&] { return !reader->serviceRunning(); }, std::chrono::seconds(10));
            reader.reset();
        }
    }
    ServiceScene(const ServiceScene&) = delete;
    ServiceScene& operator=(const ServiceScene&) = delete;

    std::string resources() const { return dir.path() + "/resources"; }
    std::string dataFolder() const { return dir.path() + "/support/Tarvo Markets Public"; }
    // A file the service script wrote into its current folder.
    std::string serviceFile(const std::string& name) const {
        return readFile(dataFolder() + "/" + name);
    }
    bool serviceFileExists(const std::string& name) const {
        return std::filesystem::exists(dataFolder() + "/" + name);
    }
    // Launches and waits until the first load was made.
    bool launchUntilLoaded() {
        reader->applicationDidFinishLaunching();
        return platform.runUntil([&] { return !platform.loads.empty(); });
    }
    ViewId firstView() const { return *reader->first(); }
    WindowId firstWindow() const { return platform.windows.front().window; }
};

}  // namespace tarvo::testing
