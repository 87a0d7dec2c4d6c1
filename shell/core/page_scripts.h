// The user scripts of the export channel and of the file-chooser guard. They are the same for
// every WebKit the shell can run on (WebKitGTK here, WKWebView's content worlds elsewhere): an
// adapter injects them as they are and only says how.
//
// Script messages are registered only in the isolated world kBridgeWorld, which no page script
// can reach. Two scripts are injected into the top frame only: the entry script, in the page's
// own world, gives the page `window.webkit.messageHandlers.<name>.postMessage(body)` and hands
// the body over as a JSON text in a DOM event on the top document; the bridge script, in the
// isolated world, listens on that same document and posts to the real handler. Sub-frames have
// neither script, so nothing they post or dispatch on their own document goes anywhere.
//
// Views opened by a page share their opener's content manager (and so its handlers), so the
// bridge tags each post with the page id of its view, which the web process's own side puts
// in the top document's isolated world (kPage) before any script runs there; without it the
// bridge posts nothing.
//
// The guard script runs in the isolated world of every frame. In sub-frames it stops file
// inputs from opening a chooser on a click and tells the top frame about every trusted user
// input; in the top frame it reports, when a chooser is requested, what it saw (the shell's
// core judges it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvo::scripts {

inline constexpr const char* kBridgeWorld = "tarvo-bridge";
inline constexpr const char* kBridgeEvent = "tarvo-bridge-post";
// Isolated-world globals: the page id the web process sets, the function the shell calls with
// webkit_web_view_evaluate_javascript.
inline constexpr const char* kPage = "tarvoBridgePage";
inline constexpr const char* kVerdict = "tarvoGuardChooserEvidence";

// Page world, top frame. "@NAMES@" becomes a JSON array of the handler names.
inline constexpr const char* kEntry = R"JS((() => {
    "use strict";
    if (window.top !== window) return;
    const names = @NAMES@;
    const doc = document;
    const dispatch = EventTarget.prototype.dispatchEvent;
    const Custom = CustomEvent;
    const stringify = JSON.stringify;
    const keys = Object.keys;
    const isArray = Array.isArray;
    const freeze = Object.freeze;
    // The body as plain data: a text, an object whose values are texts or null (not a text),
    // or nothing usable.
    const encode = (body) => {
        if (typeof body === "string") return {kind: "text", text: body};
        if (body !== null && typeof body === "object" && !isArray(body)) {
            const own = keys(body);
            const members = [];
            for (let i = 0; i < own.length; i++) {
                const value = body[own[i]];
                members[i] = [own[i], typeof value === "string" ? value : null];
            }
            return {kind: "object", members};
        }
        return {kind: "other"};
    };
    const handlers = {};
    for (let i = 0; i < names.length; i++) {
        const name = names[i];
        handlers[name] = freeze({
            postMessage(body) {
                const detail = stringify({name, body: encode(body)});
                dispatch.call(doc, new Custom("@EVENT@", {detail}));
            }
        });
    }
    Object.defineProperty(window, "webkit", {
        value: freeze({messageHandlers: freeze(handlers)}),
        enumerable: false, configurable: false, writable: false
    });
})();
)JS";

// Isolated world, top frame.
inline constexpr const char* kBridge = R"JS((() => {
    "use strict";
    if (window.top !== window) return;
    const names = @NAMES@;
    const handlers = window.webkit.messageHandlers;
    const page = window.@PAGE@;
    if (typeof page !== "number") return;
    const decode = (body) => {
        if (body && body.kind === "text" && typeof body.text === "string") return body.text;
        if (body && body.kind === "object" && Array.isArray(body.members)) {
            const object = {};
            for (const member of body.members) {
                if (!Array.isArray(member) || typeof member[0] !== "string") return null;
                const value = typeof member[1] === "string" ? member[1] : null;
                Object.defineProperty(object, member[0],
                    {value, enumerable: true, writable: true, configurable: true});
            }
            return object;
        }
        return null;
    };
    // With the address of this document when it posted, which only this world can read
    // untouched.
    const send = (name, body, url) => handlers[name].postMessage({page, body, url});
    document.addEventListener("@EVENT@", (event) => {
        if (typeof event.detail !== "string") return;
        let message;
        try { message = JSON.parse(event.detail); } catch (e) { return; }
        if (!message || typeof message.name !== "string" || !names.includes(message.name)) return;
        send(message.name, decode(message.body), location.href);
    }, true);
})();
)JS";

// Isolated world, every frame. It gathers what the shell's chooser decision reads; the web
// engine itself does not say which frame asked for a chooser. In the top frame, on a click on
// one of the top document's own file inputs (trusted or from script: a label, the keyboard, a
// button's handler), it asks for that input's chooser itself, before any page listener runs:
// a sub-frame that a listener makes ask during the same click finds a chooser already asked
// for and gets none. It notes when it asked (each asking vouches for one request) and input
// that went to sub-frames. In sub-frames it stops file inputs from opening a chooser on a
// click and tells the top frame about every trusted input.
inline constexpr const char* kGuard = R"JS((() => {
    "use strict";
    const inputs = ["pointerdown", "mousedown", "pointerup", "mouseup", "touchstart", "touchend",
                    "keydown", "keyup", "keypress", "click", "auxclick", "contextmenu",
                    "dragstart", "dragend", "drop"];
    const mark = "tarvo-guard-input";
    const isFileInput = (node) => node instanceof HTMLInputElement && node.type === "file";
    if (window.top === window) {
        let inSubFrame = false;
        let subFrameInputAt = null;
        let askedAt = null;
        const showPicker = HTMLInputElement.prototype.showPicker;
        for (const type of inputs)
            window.addEventListener(type, (event) => {
                if (event.isTrusted) inSubFrame = false;
            }, true);
        window.addEventListener("click", (event) => {
            const input = event.composedPath().find(isFileInput);
            if (!input) return;
            try {
                showPicker.call(input);  // needs the click's activation, as the input does
                askedAt = performance.now();
                // The input's own action would ask a second time.
                event.preventDefault();
            } catch (e) {
                // Not allowed (no activation, a disabled input): its own action opens nothing.
            }
        }, true);
        // Any frame may send this; from a sub-frame it can only make choosers refused.
        window.addEventListener("message", (event) => {
            if (event.source !== window && event.data === mark) {
                inSubFrame = true;
                subFrameInputAt = performance.now();
            }
        }, true);
        const frameOwner = (node) => node instanceof HTMLIFrameElement ||
            node instanceof HTMLFrameElement || node instanceof HTMLObjectElement ||
            node instanceof HTMLEmbedElement;
        window.@VERDICT@ = () => {
            let active = document.activeElement;
            while (active && active.shadowRoot && active.shadowRoot.activeElement)
                active = active.shadowRoot.activeElement;
            const asked = askedAt;
            askedAt = null;
            const now = performance.now();
            return {
                sinceTopInputClick: asked === null ? null : now - asked,
                latestInputInSubFrame: inSubFrame,
                sinceSubFrameInput: subFrameInputAt === null ? null : now - subFrameInputAt,
                focusInSubFrame: !!(active && frameOwner(active)),
            };
        };
        return;
    }
    const top = window.top;
    for (const type of inputs)
        window.addEventListener(type, (event) => {
            if (event.isTrusted) top.postMessage(mark, "*");
        }, true);
    // A click on a file input (the user's, a label's, the keyboard's or a script's) opens the
    // chooser as its default action: cancel it before any page listener runs.
    window.addEventListener("click", (event) => {
        if (event.composedPath().some(isFileInput)) event.preventDefault();
    }, true);
})();
)JS";

// A script above with its placeholders filled in: "@NAMES@" the handler names as a JSON
// array, "@EVENT@", "@PAGE@" and "@VERDICT@" the names above.
std::string filled(std::string_view script, const std::vector<std::string>& handlerNames);

// What the adapter evaluates in kBridgeWorld: asking the top document's guard what it saw (null
// where there is no guard).
std::string chooserEvidenceCall();

}  // namespace tarvo::scripts
