// The user scripts of the export channel and of the file-chooser guard.
//
// Script messages are registered only in the isolated world kBridgeWorld, which no page script
// can reach. Two scripts are injected into the top frame only: the entry script, in the page's
// own world, gives the page `window.webkit.messageHandlers.<name>.postMessage(body)` and hands
// the body over as a JSON text in a DOM event on the top document; the bridge script, in the
// isolated world, listens on that same document and posts to the real handler. Sub-frames have
// neither script, so nothing they post or dispatch on their own document goes anywhere.
//
// The guard script runs in the isolated world of every frame: it tells the shell whether each
// trusted user input went to the top frame or to a sub-frame, and in sub-frames it stops file
// inputs from opening a chooser on a click.
#pragma once

namespace tarvo::gtk::scripts {

inline constexpr const char* kBridgeWorld = "tarvo-bridge";
inline constexpr const char* kBridgeEvent = "tarvo-bridge-post";
// The isolated world's own message for where user input went.
inline constexpr const char* kInputMessage = "tarvoFrameInput";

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
    document.addEventListener("@EVENT@", (event) => {
        if (typeof event.detail !== "string") return;
        let message;
        try { message = JSON.parse(event.detail); } catch (e) { return; }
        if (!message || typeof message.name !== "string" || !names.includes(message.name)) return;
        handlers[message.name].postMessage(decode(message.body));
    }, true);
})();
)JS";

// Isolated world, every frame.
inline constexpr const char* kGuard = R"JS((() => {
    "use strict";
    const sub = window.top !== window;
    const report = window.webkit.messageHandlers.@INPUT@;
    const noteInput = (event) => {
        if (event.isTrusted) report.postMessage(sub);
    };
    for (const type of ["pointerdown", "mousedown", "pointerup", "mouseup", "touchstart",
                        "touchend", "keydown", "keyup", "keypress", "click", "auxclick"])
        window.addEventListener(type, noteInput, true);
    if (!sub) return;
    // A click on a file input (the user's, a label's, the keyboard's or a script's) opens the
    // chooser as its default action: cancel it before any page listener runs.
    window.addEventListener("click", (event) => {
        for (const node of event.composedPath()) {
            if (node instanceof HTMLInputElement && node.type === "file") {
                event.preventDefault();
                return;
            }
        }
    }, true);
})();
)JS";

}  // namespace tarvo::gtk::scripts
