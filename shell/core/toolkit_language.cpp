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

LanguageSetup chineseToolkitTexts(const Lookup& lookup,
                                  const std::function<bool(const std::string&)>& available) {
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
    const auto had = [&](const std::string& locale) {
        return plain(locale) || locale == neutralUnicodeLocale || available(locale);
    };
    // Messages and characters need a locale that is had and not plain; every other category
    // only one that is had.
    const auto fit = [&](const std::string& category, const std::string& locale) {
        const bool text = category == "LC_MESSAGES" || category == "LC_CTYPE";
        return had(locale) && !(text && plain(locale));
    };

    change("LANGUAGE", toolkitLanguage);
    std::vector<std::string> categories{"LC_MESSAGES", "LC_CTYPE"};
    categories.insert(categories.end(), kOtherCategories.begin(), kOtherCategories.end());
    bool allFit = true;
    for (const auto& category : categories)
        allFit = allFit && fit(category, effective(lookup, category));
    if (allFit) return setup;

    // LC_ALL overrides every category: it is spread over them, so the ones that must move can,
    // and every other category keeps the user's value.
    if (nonEmpty(lookup, "LC_ALL")) {
        const std::string all = *nonEmpty(lookup, "LC_ALL");
        change("LC_ALL", std::nullopt);
        for (const auto& category : categories)
            change(category, fit(category, all) ? all : std::string(neutralUnicodeLocale));
        return setup;
    }
    for (const auto& category : categories)
        if (!fit(category, effective(lookup, category)))
            change(category, std::string(neutralUnicodeLocale));
    return setup;
}

}  // namespace tarvo
