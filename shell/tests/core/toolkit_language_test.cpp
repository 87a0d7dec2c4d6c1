// The toolkit's texts in Chinese whatever the session's language, the user's locale kept for
// everything else, and the user's values handed back for programs the shell starts.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "toolkit_language.h"

namespace tarvo {
namespace {

using Environment = std::map<std::string, std::string>;

// The environment after the changes.
Environment applied(Environment env, const std::vector<EnvironmentEntry>& entries) {
    // Entries are applied in order to a by-value copy, so the caller's map stays as it was.
    for (const auto& entry : entries) {
        // A missing value means unset, while an empty string is a value of its own. The case with
        // LC_ALL set to "" relies on this, since it expects the empty entry to remain.
        if (entry.value)
            env[entry.name] = *entry.value;
        else
            env.erase(entry.name);
    }
    return env;
}

// The locales these cases name that the system has (every other one is missing).
const std::set<std::string> kInstalled{"en_US.UTF-8", "en_GB.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8"};

// Feeds the code under test from a map and a fixed set of locales, so neither the environment nor
// the locales of the machine running the tests decide the outcome. The lookup holds the map by
// reference, so the map must outlive its use.
LanguageSetup setupFor(const Environment& env) {
    return chineseToolkitTexts(
        [&env](const std::string& name) -> std::optional<std::string> {
            const auto found = env.find(name);
            // Unset and set to empty are reported differently here, so that a restore can tell
            // them apart.
            if (found == env.end()) return std::nullopt;
            return found->second;
        },
        [](const std::string& locale) { return kInstalled.count(locale) > 0; });
}

// Every category but the given ones set to the neutral locale, with the list of languages.
Environment neutralBut(Environment kept) {
    // emplace leaves a key that is already there alone, so a category passed in keeps its value:
    // given LC_TIME=de_DE.UTF-8, LC_TIME stays German and the other eleven become C.UTF-8.
    for (const char* category : {"LC_MESSAGES", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE",
                                 "LC_MONETARY", "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE",
                                 "LC_MEASUREMENT", "LC_IDENTIFICATION"})
        kept.emplace(category, "C.UTF-8");
    kept.emplace("LANGUAGE", "zh_CN");
    return kept;
}

TEST(ToolkitLanguage, ChineseMessagesWithTheUsersOtherCategories) {
    struct Case {
        const char* what;
        Environment user;
        Environment expected;  // the whole environment afterwards
    };
    // Each case lists the whole environment, so a stray extra change fails as well as a missing
    // one. C.UTF-8 is not in kInstalled, yet the case with LANG=C.UTF-8 expects only LANGUAGE to
    // be added: the neutral locale must not be treated as a missing one.
    const Case cases[] = {
        {"an English session: only the language list changes",
         {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "en_US:en"}},
         {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "zh_CN"}}},
        {"a Unicode neutral locale already honours the language list",
         {{"LANG", "C.UTF-8"}},
         {{"LANG", "C.UTF-8"}, {"LANGUAGE", "zh_CN"}}},
        {"plain C: messages and characters move to the Unicode neutral locale",
         {{"LANG", "C"}, {"LC_TIME", "de_DE.UTF-8"}},
         {{"LANG", "C"},
          {"LC_TIME", "de_DE.UTF-8"},
          {"LC_MESSAGES", "C.UTF-8"},
          {"LC_CTYPE", "C.UTF-8"},
          {"LANGUAGE", "zh_CN"}}},
        {"nothing set at all is C",
         {},
         {{"LC_MESSAGES", "C.UTF-8"}, {"LC_CTYPE", "C.UTF-8"}, {"LANGUAGE", "zh_CN"}}},
        {"an empty value counts as unset",
         {{"LC_ALL", ""}, {"LANG", "fr_FR.UTF-8"}},
         {{"LC_ALL", ""}, {"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "zh_CN"}}},
        {"only the plain category moves",
         {{"LANG", "en_GB.UTF-8"}, {"LC_MESSAGES", "POSIX"}},
         {{"LANG", "en_GB.UTF-8"}, {"LC_MESSAGES", "C.UTF-8"}, {"LANGUAGE", "zh_CN"}}},
        {"LC_ALL=C is spread over the categories, every other one keeping C",
         {{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}},
         {{"LANG", "en_US.UTF-8"},
          {"LC_NUMERIC", "C"},
          {"LC_TIME", "C"},
          {"LC_COLLATE", "C"},
          {"LC_MONETARY", "C"},
          {"LC_PAPER", "C"},
          {"LC_NAME", "C"},
          {"LC_ADDRESS", "C"},
          {"LC_TELEPHONE", "C"},
          {"LC_MEASUREMENT", "C"},
          {"LC_IDENTIFICATION", "C"},
          {"LC_MESSAGES", "C.UTF-8"},
          {"LC_CTYPE", "C.UTF-8"},
          {"LANGUAGE", "zh_CN"}}},
        {"a Unicode LC_ALL is left alone",
         {{"LC_ALL", "en_US.UTF-8"}},
         {{"LC_ALL", "en_US.UTF-8"}, {"LANGUAGE", "zh_CN"}}},
        // Else setlocale fails for all of them, and every category is C.
        {"a locale the system lacks: each category that takes it gets the neutral one",
         {{"LANG", "xx_XX.UTF-8"}, {"LC_TIME", "de_DE.UTF-8"}},
         neutralBut({{"LANG", "xx_XX.UTF-8"}, {"LC_TIME", "de_DE.UTF-8"}})},
        {"only the missing category moves",
         {{"LANG", "fr_FR.UTF-8"}, {"LC_MONETARY", "xx_XX.UTF-8"}},
         {{"LANG", "fr_FR.UTF-8"}, {"LC_MONETARY", "C.UTF-8"}, {"LANGUAGE", "zh_CN"}}},
        {"a missing LC_ALL is spread as the neutral locale",
         {{"LC_ALL", "xx_XX.UTF-8"}, {"LANG", "en_US.UTF-8"}},
         neutralBut({{"LANG", "en_US.UTF-8"}})},
        {"a modifier does not hide a plain locale",
         {{"LANG", "C@euro"}},
         {{"LANG", "C@euro"},
          {"LC_MESSAGES", "C.UTF-8"},
          {"LC_CTYPE", "C.UTF-8"},
          {"LANGUAGE", "zh_CN"}}},
    };
    for (const auto& c : cases) {
        const LanguageSetup setup = setupFor(c.user);
        // The restore check below cannot stand alone: a setup that changed nothing would pass it
        // too.
        EXPECT_EQ(applied(c.user, setup.apply), c.expected) << c.what;
        // Handing back the user's values undoes every change exactly.
        EXPECT_EQ(applied(applied(c.user, setup.apply), setup.restore), c.user) << c.what;
    }
}

TEST(ToolkitLanguage, EachVariableIsChangedOnceAndRestoredOnce) {
    // A plain LC_ALL touches the most variables. In the LC_ALL=C case above, LC_ALL goes, twelve
    // categories are set and LANGUAGE is added, which makes fourteen changes.
    const LanguageSetup setup = setupFor({{"LC_ALL", "POSIX"}});
    // This has to stop the test on failure, because the loop reads both lists with the same index.
    ASSERT_EQ(setup.apply.size(), setup.restore.size());
    for (std::size_t i = 0; i < setup.apply.size(); ++i) {
        EXPECT_EQ(setup.apply[i].name, setup.restore[i].name);
        // Comparing each entry with the later ones covers every pair once. With no name twice, the
        // order in which the entries are applied cannot matter.
        for (std::size_t j = i + 1; j < setup.apply.size(); ++j)
            EXPECT_NE(setup.apply[i].name, setup.apply[j].name);
    }
}

}  // namespace
}  // namespace tarvo
