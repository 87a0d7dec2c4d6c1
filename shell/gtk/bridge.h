// Web views for shell windows, the page → shell export channel, and the file-chooser request.
//
// WebKitGTK does not tell the UI process which frame posted a script message or asked for a
// file chooser; this part builds the frame checks the toolkit allows and hands the core plain
// values (MessageBody, FrameInfo, ChooserEvidence) for the core to judge.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controller.h"
#include "page_requests.h"

namespace tarvo::gtk {

// Called with each script message that reached a web view: its name, who sent it and its body
// converted to plain values.
using MessageHandler = std::function<void(const ScriptMessage&)>;

// Makes the web view of a shell window (a floating reference, like any new widget), with the
// default content security policy of confinement.h.
// - context: the run's web context, for a fresh configuration.
// - related: null for a fresh configuration; the opener's view for a window that a page
//   opened, which then shares the opener's web process, settings and configuration.
// - messageHandlers: script message names to register on a fresh configuration (with
//   related set, the opener's registrations carry over and this is empty).
// - onMessage: where this view's messages go. Each carries sender.topDocument = true, which
//   says exactly this: the post came through the channel of this view's top document (a
//   sub-frame of the same origin can reach it, as it can run anything the top document can;
//   no other sub-frame and no other view can). sender.url is the address of the document that
//   posted, read when it posted.
// Sets the black under-page background.
WebKitWebView* makeWebView(WebKitWebContext* context, WebKitWebView* related,
                           const std::vector<std::string>& messageHandlers,
                           MessageHandler onMessage);

// The answer to one file-chooser request: chosen paths, or nothing (cancelled).
using ChooserAnswer = std::function<void(std::optional<std::vector<std::string>>)>;

// Handles WebKitWebView::run-file-chooser: collects what the top document's guard saw (the
// toolkit does not say which frame asked), then calls ask(evidence, answer). answer may be called
// later (when the panel ends) and answers the request exactly once; if it is never called
// (dropped), the request is answered as cancelled. Returns TRUE (the request is handled).
gboolean runFileChooser(WebKitWebView* view, WebKitFileChooserRequest* request,
                        std::function<void(const ChooserEvidence&, ChooserAnswer)> ask);

}  // namespace tarvo::gtk
