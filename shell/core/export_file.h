// A file a page exported, checked and decoded, waiting to be saved.
#pragma once

#include <string>
#include <vector>

namespace tarvo {

struct ExportFile {
    std::string name;
    std::vector<unsigned char> bytes;
};

}  // namespace tarvo
