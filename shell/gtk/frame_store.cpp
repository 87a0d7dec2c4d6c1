/*
 * Keeps window frames as groups of a GLib key file, with only the file's path held between calls.
 * Loading parses the file afresh; saving parses it, changes one group and writes the whole text
 * back, which is how the other groups survive. Errors are not reported to the caller: a failed
 * load looks like an absent frame, and a failed save simply returns.
 */
#include "frame_store.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <memory>
#include <utility>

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

// The error, not the value, tells a missing or malformed number from a stored 0, because GLib
// returns 0 for both.
std::optional<long> integer(GKeyFile* file, const std::string& group, const char* key) {
    GError* error = nullptr;
    const gint64 value = g_key_file_get_int64(file, group.c_str(), key, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return static_cast<long>(value);
}

}  // namespace

FrameStore::FrameStore() {
    std::unique_ptr<gchar, GFreeDeleter> path(
        g_build_filename(g_get_user_config_dir(), "tarvodesk", "frames.ini", nullptr));
    path_ = path.get();
}

std::optional<KeptFrame> FrameStore::load(const std::string& name) const {
    const KeyFile file = read(path_);
    // Without this check, a name never saved would come back as a frame with no values instead of
    // nothing.
    if (!g_key_file_has_group(file.get(), name.c_str())) return std::nullopt;
    KeptFrame frame;
    frame.x = integer(file.get(), name, "x");
    frame.y = integer(file.get(), name, "y");
    frame.width = integer(file.get(), name, "width");
    frame.height = integer(file.get(), name, "height");
    frame.maximised = g_key_file_get_boolean(file.get(), name.c_str(), "maximised", nullptr);
    return frame;
}

void FrameStore::save(const std::string& name, const KeptFrame& frame) {
    std::unique_ptr<gchar, GFreeDeleter> folder(g_path_get_dirname(path_.c_str()));
    if (g_mkdir_with_parents(folder.get(), 0700) != 0) return;
    const KeyFile file = read(path_);
    GKeyFile* keys = file.get();
    const char* group = name.c_str();
    const std::pair<const char*, const std::optional<long>&> values[] = {
        {"x", frame.x}, {"y", frame.y}, {"width", frame.width}, {"height", frame.height}};
    // An absent value is skipped, not removed: if the group holds width 800 and this frame has no
    // width, 800 stays.
    for (const auto& [key, value] : values)
        if (value) g_key_file_set_int64(keys, group, key, *value);
    g_key_file_set_boolean(keys, group, "maximised", frame.maximised);
    gsize length = 0;
    std::unique_ptr<gchar, GFreeDeleter> text(g_key_file_to_data(keys, &length, nullptr));
    if (!text) return;
    // The consistent flag makes GLib replace the file as a whole, so a crash midway leaves either
    // the old text or the new.
    g_file_set_contents_full(path_.c_str(), text.get(), static_cast<gssize>(length),
                             G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr);
}

}  // namespace tarvo::gtk
