// Where the shell finds its folders on Linux.
#pragma once

#include <string>

namespace tarvo::gtk {

// The XDG data home (normally ~/.local/share): Linux's per-user "Application Support".
// Absolute, without a trailing "/".
std::string userDataFolder();

// <folder of the executable>/../share/tarvodesk, from /proc/self/exe: the installed layout
// (<prefix>/bin beside <prefix>/share) and the build tree's copy alike. Empty when the
// executable's path cannot be read.
std::string resourcesFolderOfExecutable();

// <folder of the executable>/../lib/tarvodesk/web-extensions, found the same way: the web
// process extension the shell's web context loads.
std::string webExtensionsFolderOfExecutable();

}  // namespace tarvo::gtk
