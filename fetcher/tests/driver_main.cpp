// Test-only entry: mervane-test-driver ORIGIN CA_FILE [--clock-speed N] ARGS... runs the shipped
// program's code with the given origin and the given CA as the only trusted one. With
// --clock-speed, the fetch loop's clock runs N times as fast as the real one, so every limit
// and wait of the program passes in 1/N of its real time. Never installed.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "driver.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
    mervane::Config config{argv[1], argv[2]};
    int first = 3;
    if (argc > 4 && std::string_view(argv[3]) == "--clock-speed") {
        const long speed = std::atol(argv[4]);
        if (speed < 1) return 2;
        const auto start = mervane::Clock::now();
        config.timing.now = [start, speed] {
            return start + (mervane::Clock::now() - start) * speed;
        };
        first = 5;
    }
    std::vector<const char*> args{argv[0]};
    for (int i = first; i < argc; ++i) args.push_back(argv[i]);
    try {
        mervane::drive(std::span<const char* const>(args), config);
    } catch (...) {
    }
    return 0;
}
