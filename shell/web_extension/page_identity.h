// Gives the bridge in each top document its page's id, from the side that knows it: the bridge
// tags its posts with it, and the shell finds the posting view by it. Done here, as the world's
// window object is made and before the bridge's script runs, rather than by the shell
// evaluating a call once the document is committed: that call's answer would make the shell
// start a JavaScript engine of its own (about 2 MiB) for nothing else.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace tarvo::extension {

// Called once, before any page exists: the world it makes under the bridge's name is then the
// one the shell's content manager runs the bridge in (its world comes with the first page).
void identifyPages();

}  // namespace tarvo::extension
