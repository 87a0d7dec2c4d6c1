#include "atomic_write.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace tarvo::gtk {

namespace {

// The system's reason for errno, in the user's language where the C library has it.
std::string reason(int error) {
    return g_strerror(error);
}

// Writes everything or fails with errno set.
bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::optional<std::string> writeAtomically(const std::string& path,
                                           const std::vector<unsigned char>& bytes) {
    // A temporary file beside the target, filled and flushed, then renamed over it: the target
    // is replaced whole or left as it was.
    std::unique_ptr<gchar, decltype(&g_free)> folder(g_path_get_dirname(path.c_str()), g_free);
    std::unique_ptr<gchar, decltype(&g_free)> base(g_path_get_basename(path.c_str()), g_free);
    std::string temporary = std::string(folder.get()) + "/." + base.get() + ".XXXXXX";
    const int fd = g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return reason(errno);
    bool ok =
        writeAll(fd, bytes.data(), bytes.size()) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return reason(error);
    }
    // The rename itself is made durable with the folder.
    const int dir = ::open(folder.get(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

}  // namespace tarvo::gtk
