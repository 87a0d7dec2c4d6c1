/*
 * Fixed rules that turn what a page asks, or what was seen of it, into an answer. The functions
 * share no state and have no side effects, so each result depends on the arguments alone.
 * decideResponse leans on local() for the address test; chooserFromTopFrame rules out one doubt
 * after another and accepts only at its end.
 */
#include "page_requests.h"

#include "navigation.h"

namespace tarvo {

ScriptDialogAnswer answerScriptDialog(ScriptDialogKind kind) {
    switch (kind) {
        case ScriptDialogKind::beforeUnload:
            return {true, std::nullopt};
        case ScriptDialogKind::alert:
        case ScriptDialogKind::confirm:
        case ScriptDialogKind::prompt:
            break;
    }
    return {false, std::nullopt};
}

// A separator is held back until another editing command follows, so none leads or trails. Of a
// run the first is used: separator, cut, other, separator, separator, copy, separator keeps 1, 3,
// 5.
std::vector<std::size_t> keptContextMenuEntries(const std::vector<ContextMenuEntry>& entries) {
    std::vector<std::size_t> kept;
    bool separatorSeen = false;  // since the last kept entry
    std::size_t separator = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        switch (entries[i]) {
            case ContextMenuEntry::cut:
            case ContextMenuEntry::copy:
            case ContextMenuEntry::paste:
            case ContextMenuEntry::selectAll:
                if (separatorSeen && !kept.empty()) kept.push_back(separator);
                separatorSeen = false;
                kept.push_back(i);
                break;
            case ContextMenuEntry::separator:
                if (!separatorSeen) separator = i;
                separatorSeen = true;
                break;
            case ContextMenuEntry::other:
                break;
        }
    }
    return kept;
}

ResponseVerdict decideResponse(const PageResponse& response) {
    if (!local(response.url)) return ResponseVerdict::refuse;
    // Tested before displayable, so a 403 of a type the view cannot show still reports the lost
    // session. In a sub-frame a 403 is judged like any other status.
    if (response.mainFrame && response.status == 403) return ResponseVerdict::sessionLost;
    if (!response.displayable) return ResponseVerdict::refuse;
    return ResponseVerdict::show;
}

bool chooserFromTopFrame(const ChooserEvidence& evidence) {
    if (!evidence.answered) return false;
    // A missing or negative age refuses; exactly 3000 ms still passes.
    if (!evidence.sinceTopInputClick || *evidence.sinceTopInputClick < 0 ||
        *evidence.sinceTopInputClick > chooserClickMs)
        return false;
    if (evidence.latestInputInSubFrame || evidence.focusInSubFrame) return false;
    // No sub-frame input at all passes, while an age of exactly 10000 ms still refuses.
    if (evidence.sinceSubFrameInput && *evidence.sinceSubFrameInput <= subFrameQuietMs)
        return false;
    return true;
}

PageAnswer answerPageAsk(PageAsk ask) {
    switch (ask) {
        case PageAsk::formSubmission:
            return PageAnswer::allow;
        case PageAsk::print:
        case PageAsk::fullscreen:
        case PageAsk::permission:
        case PageAsk::permissionQuery:
        case PageAsk::notification:
        case PageAsk::authentication:
        case PageAsk::colourChooser:
        case PageAsk::certificateError:
        case PageAsk::closeWindow:
        case PageAsk::download:
            break;
    }
    return PageAnswer::refuse;
}

WebProcessVerdict afterWebProcessEnd(WebProcessEnd end, bool reloadedRecently) {
    // Checked first, so an end the shell caused never reloads, whatever reloadedRecently says.
    if (end == WebProcessEnd::endedByShell) return WebProcessVerdict::nothing;
    return reloadedRecently ? WebProcessVerdict::tellUser : WebProcessVerdict::reload;
}

}  // namespace tarvo
