// The informative texts of the three failure alerts. What each says and how it is built is the
// same everywhere: what went wrong, then what to check. The advice names one platform's own
// parts, so each platform has its texts in a file named for it and its adapter hands them to
// the controller.
#pragma once

#include <string>

namespace tarvo {

struct FailureTexts {
    std::string cannotStart;     // the data folder or the service process could not be made
    std::string startTimedOut;   // the start-up budget ran out while starting
    std::string serviceStopped;  // the service ended while the shell was not quitting
    std::string noSandbox;       // web content cannot run in its sandbox here: no page is shown
    // No display could be opened at all, so no alert can be shown: one line on standard error
    // (empty where a program always has its window server).
    std::string noDisplay;
    // The sandbox runs here but cannot reach the display (a remote or TCP display, a socket
    // it is not given): no page is shown.
    std::string noSandboxDisplay;
};

FailureTexts linuxFailureTexts();  // failure_texts-linux.cpp
FailureTexts macosFailureTexts();  // failure_texts-macos.cpp

}  // namespace tarvo
