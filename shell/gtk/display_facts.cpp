#include "display_facts.h"

#include <glib.h>

#include <cstring>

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

}  // namespace

DisplayFacts readDisplayFacts(GdkDisplay* display) {
    DisplayFacts facts;
    facts.softwareRendering = softwareForced() || !hasRenderNode();
    GdkScreen* screen = display ? gdk_display_get_default_screen(display) : nullptr;
    facts.composited = screen && gdk_screen_is_composited(screen);
    return facts;
}

std::optional<EnvironmentEntry> applyRenderer(const RenderingPlan& plan) {
    constexpr const char* name = "WEBKIT_DISABLE_DMABUF_RENDERER";
    if (plan.gpuBufferRenderer || g_getenv(name)) return std::nullopt;
    g_setenv(name, "1", TRUE);
    return EnvironmentEntry{name, std::nullopt};
}

}  // namespace tarvo::gtk
