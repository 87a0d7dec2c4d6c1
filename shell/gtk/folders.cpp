#include "folders.h"

#include <glib.h>
#include <unistd.h>

#include <memory>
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

}  // namespace

std::string userDataFolder() {
    return withoutTrailingSlashes(g_get_user_data_dir());
}

std::string resourcesFolderOfExecutable() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buffer.size()) {
            const std::string executable(buffer.data(), static_cast<std::size_t>(n));
            std::string prefix = withoutTrailingSlashes(parentOf(parentOf(executable)));
            if (prefix == "/") prefix.clear();
            return prefix + "/share/tarvodesk";
        }
        buffer.resize(buffer.size() * 2);  // the path did not fit: try a larger buffer
    }
}

}  // namespace tarvo::gtk
