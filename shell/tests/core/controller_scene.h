// The controller on a recording platform with a fake service: the test plays the service's
// news (first output, end) and the main loop's timers by hand. Nothing is started.
#pragma once

#include <memory>
#include <string>

#include "controller.h"
#include "fake_service.h"
#include "recording_platform.h"

namespace tarvo::testing {

// Texts of its own, so a test sees which failure was reported and that the controller shows
// what the platform supplied.
inline FailureTexts testFailureTexts() {
    return {"cannot start", "start timed out", "service stopped",
            "no sandbox",   "no display",      "no sandbox display"};
}

struct ControllerScene {
    RecordingPlatform platform;
    FakeService service;
    std::shared_ptr<Reader> reader;

    explicit ControllerScene(Reader::Settings settings = {})
        : reader(Reader::create(platform, service, testFailureTexts(), std::move(settings))) {}

    // Launches, and the service answers with the ready line; true when the first load was made.
    bool launchUntilLoaded() {
        reader->applicationDidFinishLaunching();
        service.firstOutput(true);
        return !platform.loads.empty();
    }
    ViewId firstView() const { return *reader->first(); }
    WindowId firstWindow() const { return platform.windows.front().window; }
};

}  // namespace tarvo::testing
