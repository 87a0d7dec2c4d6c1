// mervane --options BTC|ETH, or mervane SYMBOLUSDT CURSOR: prints one compact JSON document.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <span>

#include "driver.h"

// AddressSanitizer's leak check runs at exit.
#if defined(__SANITIZE_ADDRESS__)
#define MERVANE_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MERVANE_LEAK_CHECKED 1
#endif
#endif
#ifndef MERVANE_LEAK_CHECKED
#define MERVANE_LEAK_CHECKED 0
#endif

namespace {

// A closed standard stream must not be reused by a socket the run opens, or the document could
// end up on the network: park /dev/null on it.
void keepStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) ::open("/dev/null", O_RDWR);
}

}  // namespace

int main(int argc, char** argv) {
    // glibc raises its mmap and trim thresholds to the size of each large block freed, so once
    // the first answer's body (reserved at up to the size limit) goes, freed heap memory stays
    // resident for the rest of the run, beside the answers still arriving. Setting the
    // threshold (to its usual start value) keeps it where it is.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);  // a closed standard output still ends with 0
    keepStandardStreams();
    try {
        mervane::drive(std::span<const char* const>(argv, static_cast<std::size_t>(argc)),
                       {MERVANE_REST_ORIGIN, ""});
    } catch (...) {
        // Out of memory is the only thing that can get here; the status stays 0 regardless.
    }
#if MERVANE_LEAK_CHECKED
    return 0;  // through exit, so that the leak check runs
#else
    // The document is written (writev: nothing is buffered) and the session is gone. What exit
    // would still do is the libraries' clean-up of memory the kernel takes back anyway (OpenSSL's,
    // and that of the TLS library libcurl's RTMP support loads): about a millisecond, and over
    // half a MiB of their pages made resident for it, at the end of every run.
    ::_exit(0);
#endif
}
