/*
 * Finds out whether a Wayland compositor announces an activation protocol and keeps the answer on
 * the GdkDisplay itself. One registry roundtrip runs the listener, which writes through a pointer
 * to a local flag; a null or non-Wayland display counts as activating, unasked.
 */
#include "compositor.h"

#include <gdk/gdkwayland.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>

namespace tarvo::gtk {
namespace {

void onGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, "xdg_activation_v1") == 0 ||
        std::strcmp(interface, "gtk_shell1") == 0)
        *static_cast<bool*>(data) = true;
}

void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener kListener{onGlobal, onGlobalRemove};

// The registry read on a queue of its own, so GDK's own events are neither read nor
// dispatched here.
bool offersActivation(wl_display* display) {
    wl_event_queue* queue = wl_display_create_queue(display);
    if (!queue) return false;
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    if (!wrapper) {
        wl_event_queue_destroy(queue);
        return false;
    }
    // The registry inherits its queue from the wrapper, so no announcement can land on GDK's queue
    // first.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    bool found = false;
    if (registry) {
        wl_registry_add_listener(registry, &kListener, &found);
        // Globals are announced before the sync reply, so onGlobal has seen them when this
        // returns.
        wl_display_roundtrip_queue(display, queue);
        wl_registry_destroy(registry);
    }
    wl_event_queue_destroy(queue);
    return found;
}

}  // namespace

bool compositorActivatesWindows(GdkDisplay* display) {
    if (!display || !GDK_IS_WAYLAND_DISPLAY(display)) return true;
    constexpr const char* key = "tarvo-compositor-activates";
    // Stored as 1 for no and 2 for yes, since 0 would read back as null, the mark of a display not
    // yet asked.
    if (gpointer known = g_object_get_data(G_OBJECT(display), key))
        return GPOINTER_TO_INT(known) == 2;
    const bool activates = offersActivation(gdk_wayland_display_get_wl_display(display));
    g_object_set_data(G_OBJECT(display), key, GINT_TO_POINTER(activates ? 2 : 1));
    return activates;
}

}  // namespace tarvo::gtk
