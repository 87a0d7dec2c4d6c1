#include "display_facts.h"

#include <glib.h>

#include <cstring>
#include <utility>

namespace tarvo::gtk {
namespace {

// Mesa's switch to its software rasteriser, honoured by every GL client of the session.
bool softwareForced() {
    const char* forced = g_getenv("LIBGL_ALWAYS_SOFTWARE");
    return forced && *forced && std::strcmp(forced, "0") != 0 &&
           g_ascii_strcasecmp(forced, "false") != 0;
}

// A GPU that can render shows as a DRM render node; without one (Xvfb, many virtual machines
// and remote desktops) everything is drawn by the CPU.
bool hasRenderNode() {
    GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
    if (!dir) return false;
    bool found = false;
    while (const char* name = g_dir_read_name(dir)) {
        if (g_str_has_prefix(name, "renderD")) {
            found = true;
            break;
        }
    }
    g_dir_close(dir);
    return found;
}

// Sets a variable for the shell and the engine unless the user set it: theirs stays as it is.
// Returns the user's (unset) value of one it set, for the programs the shell opens.
std::optional<EnvironmentEntry> setUnlessUsers(const char* name, const char* value) {
    if (g_getenv(name)) return std::nullopt;
    g_setenv(name, value, TRUE);
    return EnvironmentEntry{name, std::nullopt};
}

}  // namespace

bool softwareRendering() {
    return softwareForced() || !hasRenderNode();
}

DisplayFacts readDisplayFacts(GdkDisplay* display) {
    DisplayFacts facts;
    facts.softwareRendering = softwareRendering();
    GdkScreen* screen = display ? gdk_display_get_default_screen(display) : nullptr;
    facts.composited = screen && gdk_screen_is_composited(screen);
    return facts;
}

std::optional<EnvironmentEntry> applyToolkitGl(bool gl) {
    if (gl) return std::nullopt;
    return setUnlessUsers("GDK_GL", "disable");
}

std::vector<EnvironmentEntry> applyRenderer(const RenderingPlan& plan) {
    std::vector<EnvironmentEntry> changed;
    auto set = [&changed](const char* name, const char* value) {
        if (auto entry = setUnlessUsers(name, value)) changed.push_back(std::move(*entry));
    };
    if (!plan.gpuBufferRenderer) set("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    // WebKit takes a render node named here as found and asks no GL display for one. The name
    // is of no device (the folder's nodes are named renderD<n>), so nothing opens it as one.
    if (!plan.gpuDeviceLookup) set("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/dri/no-render-node");
    return changed;
}

}  // namespace tarvo::gtk
