#include "frame_store.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <memory>

namespace tarvo::gtk {
namespace {

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};

constexpr const char* keys[] = {"x", "y", "width", "height"};

KeyFile read(const std::string& path) {
    KeyFile file(g_key_file_new());
    // A missing or broken file reads as empty.
    g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr);
    return file;
}

}  // namespace

FrameStore::FrameStore() {
    std::unique_ptr<gchar, GFreeDeleter> path(
        g_build_filename(g_get_user_config_dir(), "tarvodesk", "frames.ini", nullptr));
    path_ = path.get();
}

std::optional<Frame> FrameStore::load(const std::string& name) const {
    const KeyFile file = read(path_);
    int values[4];
    for (int i = 0; i < 4; ++i) {
        GError* error = nullptr;
        values[i] = g_key_file_get_integer(file.get(), name.c_str(), keys[i], &error);
        if (error) {
            g_error_free(error);
            return std::nullopt;
        }
    }
    if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
    return Frame{values[0], values[1], values[2], values[3]};
}

void FrameStore::save(const std::string& name, const Frame& frame) {
    if (const auto last = written_.find(name); last != written_.end() && last->second == frame)
        return;
    std::unique_ptr<gchar, GFreeDeleter> folder(g_path_get_dirname(path_.c_str()));
    if (g_mkdir_with_parents(folder.get(), 0700) != 0) return;
    const KeyFile file = read(path_);
    const int values[4] = {frame.x, frame.y, frame.width, frame.height};
    for (int i = 0; i < 4; ++i)
        g_key_file_set_integer(file.get(), name.c_str(), keys[i], values[i]);
    gsize length = 0;
    std::unique_ptr<gchar, GFreeDeleter> text(g_key_file_to_data(file.get(), &length, nullptr));
    if (!text) return;
    if (g_file_set_contents_full(path_.c_str(), text.get(), static_cast<gssize>(length),
                                 G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr))
        written_[name] = frame;
}

}  // namespace tarvo::gtk
