// The shell's own texts are Chinese only, so the toolkit's texts (GTK's panels and dialogs,
// the web engine's file input and context menu, the C library's error reasons) are shown in
// Chinese as well, from the system's translations, whatever language the user's session
// asks for. Dates, numbers, sorting and file names keep the user's locale.
//
// gettext takes the language from LANGUAGE, but only while the locale of messages is not
// "C" or "POSIX"; and a Chinese text cannot be shown in an ASCII character set. A locale the
// system does not have is as bad: the toolkit's setlocale then fails as a whole and every
// category runs in "C", so each category that names one gets the neutral locale instead (the
// others keep the user's). The changes go into the process's environment before the toolkit
// starts, so the web engine's own processes (which show the file input's texts) inherit them;
// programs the shell hands something to, such as the browser, are started with the user's own
// values again.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvo {

// One environment variable: its value, or absent for unset.
struct EnvironmentEntry {
    std::string name;
    std::optional<std::string> value;
    bool operator==(const EnvironmentEntry&) const = default;
};

struct LanguageSetup {
    std::vector<EnvironmentEntry> apply;    // made before the toolkit starts
    std::vector<EnvironmentEntry> restore;  // the user's values of the same variables
};

inline constexpr const char* toolkitLanguage = "zh_CN";
// Always present on the systems the shell runs on, and as neutral as "C".
inline constexpr const char* neutralUnicodeLocale = "C.UTF-8";

// What to change, given the user's environment (lookup gives a variable's value, or absent)
// and which locales the C library has ("C", "POSIX" and the neutral one always count as had).
LanguageSetup chineseToolkitTexts(
    const std::function<std::optional<std::string>(const std::string&)>& lookup,
    const std::function<bool(const std::string&)>& available);

}  // namespace tarvo
