#include "bridge.h"

#include <map>
#include <memory>
#include <utility>

#include "confinement.h"
#include "page_scripts.h"

namespace tarvo::gtk {
namespace {

struct StrvDeleter {
    void operator()(gchar** p) const { g_strfreev(p); }
};
struct ObjectDeleter {
    void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using Ref = std::unique_ptr<T, ObjectDeleter>;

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

// The views that share one content manager: a fresh view and the views opened from it. The
// manager's handlers are connected once; each post names the page id of the view whose top
// document posted it (the web process extension gives each top document's bridge its id), and
// goes to that view's handler only.
struct Hub {
    struct Member {
        GWeakRef view;
        MessageHandler onMessage;
    };
    std::map<guint64, std::unique_ptr<Member>> views;  // by page id

    Hub() = default;
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;
    ~Hub() {
        for (auto& [page, member] : views) g_weak_ref_clear(&member->view);
    }
};

constexpr const char* kHubKey = "tarvo-bridge-hub";

Hub* hubOf(WebKitUserContentManager* ucm) {
    return static_cast<Hub*>(g_object_get_data(G_OBJECT(ucm), kHubKey));
}

struct Channel {
    std::string name;
    WebKitUserContentManager* ucm;  // owns this channel through its signal connection
};

void deliver(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* channel = static_cast<Channel*>(data);
    Hub* hub = hubOf(channel->ucm);
    JSCValue* post = webkit_javascript_result_get_js_value(result);
    if (!hub || !jsc_value_is_object(post)) return;
    Ref<JSCValue> page(jsc_value_object_get_property(post, "page"));
    if (!page || !jsc_value_is_number(page.get())) return;
    auto it = hub->views.find(static_cast<guint64>(jsc_value_to_double(page.get())));
    if (it == hub->views.end()) return;
    Ref<WebKitWebView> view(static_cast<WebKitWebView*>(g_weak_ref_get(&it->second->view)));
    if (!view) return;
    try {
        ScriptMessage message;
        message.name = channel->name;
        // Only the top document's channel can post (see page_scripts.h); the address is
        // the posting document's, read in the bridge's world, which no page script reaches.
        message.sender.topDocument = true;
        Ref<JSCValue> url(jsc_value_object_get_property(post, "url"));
        if (url && jsc_value_is_string(url.get())) message.sender.url = textOf(url.get());
        Ref<JSCValue> body(jsc_value_object_get_property(post, "body"));
        if (body) message.body = toBody(body.get());
        MessageHandler onMessage = it->second->onMessage;  // the handler may close the view
        onMessage(message);
    } catch (...) {
        // A failed delivery drops the message, like any refused one.
    }
}

void setUpContent(WebKitUserContentManager* ucm, const std::vector<std::string>& names) {
    auto* hub = new Hub;
    g_object_set_data_full(G_OBJECT(ucm), kHubKey, hub,
                           [](gpointer p) { delete static_cast<Hub*>(p); });
    for (const auto& name : names) {
        auto* channel = new Channel{name, ucm};
        std::string signal = "script-message-received::" + name;
        g_signal_connect_data(
            ucm, signal.c_str(), G_CALLBACK(deliver), channel,
            [](gpointer p, GClosure*) { delete static_cast<Channel*>(p); }, GConnectFlags(0));
        webkit_user_content_manager_register_script_message_handler_in_world(ucm, name.c_str(),
                                                                             scripts::kBridgeWorld);
    }
    addScript(ucm, scripts::filled(scripts::kEntry, names), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
              nullptr);
    addScript(ucm, scripts::filled(scripts::kBridge, names), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
              scripts::kBridgeWorld);
    addScript(ucm, scripts::filled(scripts::kGuard, names), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
              scripts::kBridgeWorld);
}

// Removes a view's entry when the view goes; holds the manager until then.
struct Leave {
    WebKitUserContentManager* ucm;
    guint64 page;
};

void leave(gpointer data, GObject*) {
    std::unique_ptr<Leave> gone(static_cast<Leave*>(data));
    if (Hub* hub = hubOf(gone->ucm)) {
        auto it = hub->views.find(gone->page);
        if (it != hub->views.end()) {
            g_weak_ref_clear(&it->second->view);
            hub->views.erase(it);
        }
    }
    g_object_unref(gone->ucm);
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

// A page's new-window view must be related to its opener; WebKitGTK 2.50 then runs it with the
// opener's user content manager even when another one is passed at construction (probed), so
// opener and popups share one manager and the bridge tells their posts apart by page id.
WebKitWebView* makeWebView(WebKitWebContext* context, WebKitWebView* related,
                           const std::vector<std::string>& messageHandlers,
                           MessageHandler onMessage) {
    WebKitWebView* view = nullptr;
    // The policy is construct-only, and a related view does not take its relative's: it is
    // made here as webkit_web_view_new_with_related_view() makes one, with the policy added.
    if (related) {
        view = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager",
                         webkit_web_view_get_user_content_manager(related), "settings",
                         webkit_web_view_get_settings(related), "related-view", related,
                         "default-content-security-policy", webContentPolicy, nullptr));
    } else {
        Ref<WebKitUserContentManager> fresh(webkit_user_content_manager_new());
        view = WEBKIT_WEB_VIEW(g_object_new(
            WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", fresh.get(),
            "default-content-security-policy", webContentPolicy, nullptr));
    }
    WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(view);
    if (!hubOf(ucm)) setUpContent(ucm, messageHandlers);
    auto member = std::make_unique<Hub::Member>();
    g_weak_ref_init(&member->view, view);
    member->onMessage = std::move(onMessage);
    guint64 page = webkit_web_view_get_page_id(view);
    hubOf(ucm)->views[page] = std::move(member);
    g_object_weak_ref(G_OBJECT(view), leave,
                      new Leave{WEBKIT_USER_CONTENT_MANAGER(g_object_ref(ucm)), page});
    GdkRGBA black{0, 0, 0, 1};
    webkit_web_view_set_background_color(view, &black);
    return view;
}

namespace {

std::optional<double> numberMember(JSCValue* object, const char* name, bool& wellFormed) {
    Ref<JSCValue> member(jsc_value_object_get_property(object, name));
    if (!member || jsc_value_is_null(member.get())) return std::nullopt;
    if (!jsc_value_is_number(member.get())) {
        wellFormed = false;
        return std::nullopt;
    }
    return jsc_value_to_double(member.get());
}

bool booleanMember(JSCValue* object, const char* name, bool& wellFormed) {
    Ref<JSCValue> member(jsc_value_object_get_property(object, name));
    if (!member || !jsc_value_is_boolean(member.get())) {
        wellFormed = false;
        return true;
    }
    return jsc_value_to_boolean(member.get());
}

// The guard's answer as plain values; anything not in the expected shape vouches for nothing.
ChooserEvidence evidenceOf(JSCValue* answer, WebKitWebView* view) {
    ChooserEvidence evidence;
    if (!answer || !jsc_value_is_object(answer)) return evidence;
    bool wellFormed = true;
    evidence.sinceTopInputClick = numberMember(answer, "sinceTopInputClick", wellFormed);
    evidence.latestInputInSubFrame = booleanMember(answer, "latestInputInSubFrame", wellFormed);
    evidence.sinceSubFrameInput = numberMember(answer, "sinceSubFrameInput", wellFormed);
    evidence.focusInSubFrame = booleanMember(answer, "focusInSubFrame", wellFormed);
    evidence.answered = wellFormed;
    if (const char* uri = webkit_web_view_get_uri(view)) evidence.url = uri;
    return evidence;
}

}  // namespace

gboolean runFileChooser(WebKitWebView* view, WebKitFileChooserRequest* request,
                        std::function<void(const ChooserEvidence&, ChooserAnswer)> ask) {
    // The request says nothing of its frame: ask the top document's guard (isolated world)
    // what it saw; the core judges it.
    struct Check {
        std::shared_ptr<PendingChoice> pending;
        std::function<void(const ChooserEvidence&, ChooserAnswer)> ask;
    };
    auto* check = new Check{std::make_shared<PendingChoice>(request), std::move(ask)};
    const std::string script = scripts::chooserEvidenceCall();
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, scripts::kBridgeWorld, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Check> c(static_cast<Check*>(data));
            auto* webView = WEBKIT_WEB_VIEW(source);
            // No answer (an error, a view without the guard, a view gone) vouches for nothing.
            Ref<JSCValue> answer(
                webkit_web_view_evaluate_javascript_finish(webView, result, nullptr));
            const ChooserEvidence evidence = evidenceOf(answer.get(), webView);
            try {
                auto pending = c->pending;
                c->ask(evidence, [pending](std::optional<std::vector<std::string>> paths) {
                    pending->answer(paths);
                });
            } catch (...) {
                // The answer callback is gone with the exception: the request is cancelled.
            }
        },
        check);
    return TRUE;
}

}  // namespace tarvo::gtk
