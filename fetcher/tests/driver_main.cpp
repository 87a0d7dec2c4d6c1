// Test-only entry: mervane-test-driver ORIGIN CA_FILE ARGS... runs the shipped program's code with
// the given origin and the given CA as the only trusted one. Never installed.
#include <signal.h>

#include <span>
#include <vector>

#include "driver.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
    std::vector<const char*> args{argv[0]};
    for (int i = 3; i < argc; ++i) args.push_back(argv[i]);
    try {
        mervane::drive(std::span<const char* const>(args), {argv[1], argv[2]});
    } catch (...) {
    }
    return 0;
}
