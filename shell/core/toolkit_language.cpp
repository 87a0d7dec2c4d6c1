#include "toolkit_language.h"

#include <array>

namespace tarvo {
namespace {

// The categories LC_ALL stands for, LC_MESSAGES and LC_CTYPE apart.
constexpr std::array<const char*, 10> kOtherCategories{
    "LC_NUMERIC", "LC_TIME",    "LC_COLLATE",   "LC_MONETARY",    "LC_PAPER",
    "LC_NAME",    "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};

using Lookup = std::function<std::optional<std::string>(const std::string&)>;

std::optional<std::string> nonEmpty(const Lookup& lookup, const std::string& name) {
    auto value = lookup(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

// The locale the C library gives a category: LC_ALL, else the category's own variable, else
// LANG, else "C".
std::string effective(const Lookup& lookup, const std::string& category) {
    for (const std::string& name : {std::string("LC_ALL"), category, std::string("LANG")})
        if (auto value = nonEmpty(lookup, name)) return *value;
    return "C";
}

// "C" and "POSIX" (with or without a modifier) are the locales in which gettext ignores
// LANGUAGE and the character set is ASCII. "C.UTF-8" is neither.
bool plain(const std::string& locale) {
    const std::string name = locale.substr(0, locale.find('@'));
    return name == "C" || name == "POSIX";
}

}  // namespace

LanguageSetup chineseToolkitTexts(const Lookup& lookup) {
    LanguageSetup setup;
    auto change = [&](const std::string& name, std::optional<std::string> value) {
        for (auto& made : setup.apply) {
            if (made.name == name) {
                made.value = std::move(value);
                return;
            }
        }
        setup.restore.push_back({name, lookup(name)});
        setup.apply.push_back({name, std::move(value)});
    };

    change("LANGUAGE", toolkitLanguage);
    const std::string messages = effective(lookup, "LC_MESSAGES");
    const std::string ctype = effective(lookup, "LC_CTYPE");
    if (!plain(messages) && !plain(ctype)) return setup;

    const auto all = nonEmpty(lookup, "LC_ALL");
    const bool spread = all.has_value();
    if (spread) {
        // LC_ALL overrides every category: it is spread over them, so the two that must move
        // can, and every other category keeps the user's value.
        change("LC_ALL", std::nullopt);
        for (const char* category : kOtherCategories) change(category, *all);
    }
    if (spread || plain(messages))
        change("LC_MESSAGES", plain(messages) ? std::string(neutralUnicodeLocale) : messages);
    if (spread || plain(ctype))
        change("LC_CTYPE", plain(ctype) ? std::string(neutralUnicodeLocale) : ctype);
    return setup;
}

}  // namespace tarvo
