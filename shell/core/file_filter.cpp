/*
 * Decides from facts already gathered about a file whether a filter takes it, without touching the
 * disk: the media type is tried first, then the name against the patterns until one matches.
 */
#include "file_filter.h"

#include <algorithm>
#include <string_view>

namespace tarvo {
namespace {

bool globMatches(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            // The latest star takes one more character and matching restarts just after it: with
            // "*.csv" and "a.csv", the mismatch on "a" moves resume from 0 to 1.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

bool filterAccepts(const FileFilter& filter, const ChosenFile& file) {
    if (!file.regular) return false;
    if (file.type && std::find(filter.mimeTypes.begin(), filter.mimeTypes.end(), *file.type) !=
                         filter.mimeTypes.end())
        return true;
    return std::any_of(filter.patterns.begin(), filter.patterns.end(),
                       [&](const std::string& pattern) { return globMatches(pattern, file.name); });
}

}  // namespace tarvo
