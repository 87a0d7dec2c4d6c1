/*
 * Derives the installed folders by resolving the running executable's link, going up two levels
 * and appending a fixed subpath; the data folder comes from GLib instead. Each call works the path
 * out afresh, and none checks that the folder exists.
 */
#include "folders.h"

#include <glib.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <vector>

namespace tarvo::gtk {
namespace {

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string parentOf(const std::string& path) {
    std::unique_ptr<gchar, decltype(&g_free)> parent(g_path_get_dirname(path.c_str()), g_free);
    return parent ? std::string(parent.get()) : std::string();
}

// The installation prefix the executable runs from ("" for "/"); nothing when its path cannot
// be read.
std::optional<std::string> prefixOfExecutable() {
    std::vector<char> buffer(4096);
    for (;;) {
        // readlink adds no terminator and cuts a long path silently, so a result that fills the
        // buffer counts as cut and is read again.
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            const std::string executable(buffer.data(), static_cast<std::size_t>(n));
            // "/usr/bin/app" gives "/usr"; "/bin/app" gives "/", emptied next so that the appended
            // subpath does not start with two slashes.
            std::string prefix = withoutTrailingSlashes(parentOf(parentOf(executable)));
            if (prefix == "/") prefix.clear();
            return prefix;
        }
        buffer.resize(buffer.size() * 2);  // the path did not fit: try a larger buffer
    }
}

}  // namespace

std::string userDataFolder() {
    return withoutTrailingSlashes(g_get_user_data_dir());
}

std::string resourcesFolderOfExecutable() {
    const auto prefix = prefixOfExecutable();
    // An empty prefix is still a value and gives "/share/tarvodesk".
    return prefix ? *prefix + "/share/tarvodesk" : std::string();
}

std::string webExtensionsFolderOfExecutable() {
    const auto prefix = prefixOfExecutable();
    return prefix ? *prefix + "/lib/tarvodesk/web-extensions" : std::string();
}

}  // namespace tarvo::gtk
