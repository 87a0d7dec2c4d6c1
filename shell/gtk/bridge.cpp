#include "bridge.h"

#include <memory>
#include <string_view>
#include <utility>

#include "bridge_scripts.h"

namespace tarvo::gtk {
namespace {

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
struct StrvDeleter {
    void operator()(gchar** p) const { g_strfreev(p); }
};
struct ObjectDeleter {
    void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using Ref = std::unique_ptr<T, ObjectDeleter>;

// What each view made here carries: the names it registered (a related view registers the
// same ones on its own content manager) and where its latest trusted user input went.
struct ViewState {
    std::vector<std::string> names;
    bool lastInputInSubFrame = false;
};

constexpr const char* kStateKey = "tarvo-bridge-state";

ViewState* stateOf(WebKitWebView* view) {
    return static_cast<ViewState*>(g_object_get_data(G_OBJECT(view), kStateKey));
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string fill(std::string text, const std::vector<std::string>& names) {
    std::string list = "[";
    for (const auto& name : names) list += (list.size() > 1 ? "," : "") + jsonString(name);
    list += "]";
    auto replace = [&text](std::string_view key, const std::string& value) {
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
            text.replace(at, key.size(), value);
    };
    replace("@NAMES@", list);
    replace("@EVENT@", scripts::kBridgeEvent);
    replace("@INPUT@", scripts::kInputMessage);
    return text;
}

void addScript(WebKitUserContentManager* ucm, const std::string& source,
               WebKitUserContentInjectedFrames frames, const char* world) {
    WebKitUserScript* script =
        world
            ? webkit_user_script_new_for_world(source.c_str(), frames,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), frames,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, script);
    webkit_user_script_unref(script);
}

std::string textOf(JSCValue* value) {
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data ? data : "", size);
    g_bytes_unref(bytes);
    return text;
}

MessageBody toBody(JSCValue* value) {
    MessageBody body;
    if (jsc_value_is_string(value)) {
        body.kind = MessageBody::Kind::text;
        body.text = textOf(value);
    } else if (jsc_value_is_object(value) && !jsc_value_is_array(value) &&
               !jsc_value_is_function(value)) {
        body.kind = MessageBody::Kind::object;
        std::unique_ptr<gchar*, StrvDeleter> names(jsc_value_object_enumerate_properties(value));
        for (gchar** name = names.get(); name && *name; ++name) {
            Ref<JSCValue> member(jsc_value_object_get_property(value, *name));
            std::optional<std::string> text;
            if (member && jsc_value_is_string(member.get())) text = textOf(member.get());
            body.members.emplace_back(*name, std::move(text));
        }
    }
    return body;
}

// One registered name of one view: the message goes to that view's handler only.
struct Delivery {
    std::string name;
    MessageHandler onMessage;
    GWeakRef view;
};

void deliver(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* delivery = static_cast<Delivery*>(data);
    Ref<WebKitWebView> view(static_cast<WebKitWebView*>(g_weak_ref_get(&delivery->view)));
    if (!view) return;
    try {
        ScriptMessage message;
        message.name = delivery->name;
        // Only the top frame's bridge can post (see bridge_scripts.h).
        message.frame.mainFrame = true;
        if (const char* uri = webkit_web_view_get_uri(view.get())) message.frame.url = uri;
        message.body = toBody(webkit_javascript_result_get_js_value(result));
        delivery->onMessage(message);
    } catch (...) {
        // A failed delivery drops the message, like any refused one.
    }
}

void freeDelivery(gpointer data, GClosure*) {
    auto* delivery = static_cast<Delivery*>(data);
    g_weak_ref_clear(&delivery->view);
    delete delivery;
}

void noteInput(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    Ref<WebKitWebView> view(
        static_cast<WebKitWebView*>(g_weak_ref_get(static_cast<GWeakRef*>(data))));
    if (!view) return;
    if (ViewState* state = stateOf(view.get()))
        state->lastInputInSubFrame =
            jsc_value_to_boolean(webkit_javascript_result_get_js_value(result));
}

void freeWeakRef(gpointer data, GClosure*) {
    auto* ref = static_cast<GWeakRef*>(data);
    g_weak_ref_clear(ref);
    delete ref;
}

void setUpContent(WebKitWebView* view, WebKitUserContentManager* ucm,
                  const std::vector<std::string>& names, const MessageHandler& onMessage) {
    auto* inputRef = new GWeakRef;
    g_weak_ref_init(inputRef, view);
    std::string signal = std::string("script-message-received::") + scripts::kInputMessage;
    g_signal_connect_data(ucm, signal.c_str(), G_CALLBACK(noteInput), inputRef, freeWeakRef,
                          GConnectFlags(0));
    webkit_user_content_manager_register_script_message_handler_in_world(
        ucm, scripts::kInputMessage, scripts::kBridgeWorld);

    for (const auto& name : names) {
        if (name == scripts::kInputMessage) continue;
        auto* delivery = new Delivery{name, onMessage, {}};
        g_weak_ref_init(&delivery->view, view);
        signal = "script-message-received::" + name;
        g_signal_connect_data(ucm, signal.c_str(), G_CALLBACK(deliver), delivery, freeDelivery,
                              GConnectFlags(0));
        webkit_user_content_manager_register_script_message_handler_in_world(ucm, name.c_str(),
                                                                             scripts::kBridgeWorld);
    }
    addScript(ucm, fill(scripts::kEntry, names), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, nullptr);
    addScript(ucm, fill(scripts::kBridge, names), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
              scripts::kBridgeWorld);
    addScript(ucm, fill(scripts::kGuard, names), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
              scripts::kBridgeWorld);
}

// Answers one file-chooser request exactly once: the first answer wins; if none comes before
// the last copy of the answer callback goes away, the request is cancelled.
class PendingChoice {
  public:
    explicit PendingChoice(WebKitFileChooserRequest* request)
        : request_(WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(request))) {}
    PendingChoice(const PendingChoice&) = delete;
    PendingChoice& operator=(const PendingChoice&) = delete;
    ~PendingChoice() {
        answer(std::nullopt);
        g_object_unref(request_);
    }

    void answer(const std::optional<std::vector<std::string>>& paths) {
        if (answered_) return;
        answered_ = true;
        if (paths && !paths->empty()) {
            // One file, whatever the input asked for.
            const gchar* files[] = {paths->front().c_str(), nullptr};
            webkit_file_chooser_request_select_files(request_, files);
        } else {
            webkit_file_chooser_request_cancel(request_);
        }
    }

  private:
    WebKitFileChooserRequest* request_;
    bool answered_ = false;
};

}  // namespace

// Every view gets its own user content manager, related views included: g_object_new with both
// "related-view" and "user-content-manager" keeps the opener's web process and settings but
// not its content manager (probed on 2.50), so each manager's signals belong to one view and a
// message reaches exactly the handler of the view that posted it.
WebKitWebView* makeWebView(WebKitWebView* related, const std::vector<std::string>& messageHandlers,
                           MessageHandler onMessage) {
    std::vector<std::string> names = messageHandlers;
    if (related) {
        if (const ViewState* opener = stateOf(related)) names = opener->names;
    }
    Ref<WebKitUserContentManager> ucm(webkit_user_content_manager_new());
    GObject* object =
        related ? static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                     "user-content-manager", ucm.get(), nullptr))
                : static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager",
                                                     ucm.get(), nullptr));
    auto* view = WEBKIT_WEB_VIEW(object);
    g_object_set_data_full(object, kStateKey, new ViewState{names, false},
                           [](gpointer p) { delete static_cast<ViewState*>(p); });
    setUpContent(view, ucm.get(), names, onMessage);
    GdkRGBA black{0, 0, 0, 1};
    webkit_web_view_set_background_color(view, &black);
    return view;
}

gboolean runFileChooser(WebKitWebView* view, WebKitFileChooserRequest* request,
                        std::function<void(const FrameInfo&, ChooserAnswer)> ask) {
    auto pending = std::make_shared<PendingChoice>(request);
    FrameInfo frame;
    // A view not made here has no guard and cannot vouch for its frame.
    const ViewState* state = stateOf(view);
    frame.mainFrame = state && !state->lastInputInSubFrame;
    if (frame.mainFrame) {
        if (const char* uri = webkit_web_view_get_uri(view)) frame.url = uri;
    }
    try {
        ask(frame,
            [pending](std::optional<std::vector<std::string>> paths) { pending->answer(paths); });
    } catch (...) {
        // The answer callback is gone with the exception: the request is cancelled below.
    }
    return TRUE;
}

}  // namespace tarvo::gtk
