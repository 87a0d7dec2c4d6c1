// First version: plain views and a chooser that only asks the core. The frame checks follow.
#include "bridge.h"

#include <memory>
#include <utility>

namespace tarvo::gtk {

WebKitWebView* makeWebView(WebKitWebView* related, const std::vector<std::string>& messageHandlers,
                           MessageHandler onMessage) {
    (void)messageHandlers;
    (void)onMessage;
    GtkWidget* widget =
        related ? webkit_web_view_new_with_related_view(related) : webkit_web_view_new();
    auto* view = WEBKIT_WEB_VIEW(widget);
    GdkRGBA black{0, 0, 0, 1};
    webkit_web_view_set_background_color(view, &black);
    return view;
}

gboolean runFileChooser(WebKitWebView* view, WebKitFileChooserRequest* request,
                        std::function<void(const FrameInfo&, ChooserAnswer)> ask) {
    (void)view;
    webkit_file_chooser_request_cancel(request);
    (void)ask;
    return TRUE;
}

}  // namespace tarvo::gtk
