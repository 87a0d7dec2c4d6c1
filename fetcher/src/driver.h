// The fetcher's main routine: command line, session, fetch group, result document.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "fetch.h"

namespace mervane {

struct Config {
    std::string origin;  // https, with a trailing "/"
    std::string caFile;  // empty: the system's trust store
    Timing timing{};     // the real clock, unless a test drives time
};

// Runs the whole program for `args` (program name first) and writes the document, if any, to
// file descriptor 1. Writes nothing on any invalid path.
void drive(std::span<const char* const> args, const Config& config);

}  // namespace mervane
