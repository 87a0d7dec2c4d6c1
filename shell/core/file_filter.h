// Which chosen file an open panel takes. The panel's list shows only the filter's files, but a
// path typed into its location bar gets past the list: the choice is tested again here, from
// what the adapter saw of the file.
#pragma once

#include <optional>
#include <string>

#include "platform.h"

namespace tarvo {

struct ChosenFile {
    bool regular = false;             // an existing plain file (a link counts as what it names)
    std::string name;                 // its last path part, as shown
    std::optional<std::string> type;  // the media type guessed from its name, if any
};

// A regular file whose type is one of the filter's, or whose name matches one of its patterns
// ("*" any run of characters, "?" one character; letter case counts). Otherwise the panel stays
// open, as if the file could not be chosen.
bool filterAccepts(const FileFilter& filter, const ChosenFile& file);

}  // namespace tarvo
