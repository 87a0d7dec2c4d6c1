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

KeyFile read(const std::string& path) {
    KeyFile file(g_key_file_new());
    // A missing or broken file reads as empty.
    g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr);
    return file;
}

std::optional<int> integer(GKeyFile* file, const std::string& group, const char* key) {
    GError* error = nullptr;
    const int value = g_key_file_get_integer(file, group.c_str(), key, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return value;
}

}  // namespace

FrameStore::FrameStore() {
    std::unique_ptr<gchar, GFreeDeleter> path(
        g_build_filename(g_get_user_config_dir(), "tarvodesk", "frames.ini", nullptr));
    path_ = path.get();
}

std::optional<Frame> FrameStore::load(const std::string& name) const {
    const KeyFile file = read(path_);
    Frame frame;
    frame.x = integer(file.get(), name, "x");
    frame.y = integer(file.get(), name, "y");
    const auto width = integer(file.get(), name, "width");
    const auto height = integer(file.get(), name, "height");
    if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
    if (frame.x.has_value() != frame.y.has_value()) return std::nullopt;
    frame.width = *width;
    frame.height = *height;
    frame.maximised = g_key_file_get_boolean(file.get(), name.c_str(), "maximised", nullptr);
    return frame;
}

void FrameStore::save(const std::string& name, const Frame& frame) {
    if (const auto last = written_.find(name); last != written_.end() && last->second == frame)
        return;
    std::unique_ptr<gchar, GFreeDeleter> folder(g_path_get_dirname(path_.c_str()));
    if (g_mkdir_with_parents(folder.get(), 0700) != 0) return;
    const KeyFile file = read(path_);
    GKeyFile* keys = file.get();
    const char* group = name.c_str();
    // Without a corner of its own, one kept by a session that could set it stays for such
    // a session.
    if (frame.x && frame.y) {
        g_key_file_set_integer(keys, group, "x", *frame.x);
        g_key_file_set_integer(keys, group, "y", *frame.y);
    }
    g_key_file_set_integer(keys, group, "width", frame.width);
    g_key_file_set_integer(keys, group, "height", frame.height);
    g_key_file_set_boolean(keys, group, "maximised", frame.maximised);
    gsize length = 0;
    std::unique_ptr<gchar, GFreeDeleter> text(g_key_file_to_data(keys, &length, nullptr));
    if (!text) return;
    if (g_file_set_contents_full(path_.c_str(), text.get(), static_cast<gssize>(length),
                                 G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr))
        written_[name] = frame;
}

}  // namespace tarvo::gtk
