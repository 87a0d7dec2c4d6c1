#include "page_identity.h"

#include "page_scripts.h"

namespace tarvo::extension {
namespace {

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;  // sub-frames have no bridge
    JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, world);
    if (!js) return;
    JSCValue* id = jsc_value_new_number(js, static_cast<double>(webkit_web_page_get_id(page)));
    jsc_context_set_value(js, scripts::kPage, id);
    g_object_unref(id);
    g_object_unref(js);
}

}  // namespace

void identifyPages() {
    // Kept for the process's life, as WebKit keeps the world.
    WebKitScriptWorld* world = webkit_script_world_new_with_name(scripts::kBridgeWorld);
    g_signal_connect(world, "window-object-cleared", G_CALLBACK(onWindowObjectCleared), nullptr);
}

}  // namespace tarvo::extension
