/*
 * Checks the scripts put into pages after their placeholders have been filled in, by searching the
 * finished text and not by running it. The handler names are the variable part: filled() writes
 * them into a script as a JSON array.
 */
#include "page_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo::scripts {
namespace {

TEST(PageScripts, EveryPlaceholderIsFilledInEveryScript) {
    for (const char* script : {kEntry, kBridge, kGuard}) {
        const std::string text = filled(script, {"exportFile", "other"});
        for (const char* placeholder : {"@NAMES@", "@EVENT@", "@PAGE@", "@VERDICT@"})
            EXPECT_EQ(text.find(placeholder), std::string::npos) << placeholder;
    }
    EXPECT_NE(filled(kEntry, {"exportFile"}).find(R"(const names = ["exportFile"];)"),
              std::string::npos);
    EXPECT_NE(filled(kBridge, {}).find(std::string("window.") + kPage), std::string::npos);
}

// Handler names reach the page as a JSON array: whatever a name holds stays inside its string.
TEST(PageScripts, HandlerNamesAreJsonStrings) {
    struct Case {
        std::vector<std::string> names;
        const char* list;
    } cases[] = {
        {{}, "[]"},
        {{"a"}, R"(["a"])"},
        {{"a", "b"}, R"(["a","b"])"},
        {{"q\"uote", "back\\slash"}, R"(["q\"uote","back\\slash"])"},
        {{"line\nend\x01"}, R"(["line\u000aend\u0001"])"},
        {{"@NAMES@"}, R"(["@NAMES@"])"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filled("x=@NAMES@;", c.names), std::string("x=") + c.list + ";") << c.list;
}

TEST(PageScripts, ChooserCallNamesTheIsolatedWorldsFunction) {
    // The typeof test makes the call yield null, not an error, in a world where the guard was
    // never installed.
    EXPECT_EQ(chooserEvidenceCall(),
              "typeof tarvoGuardChooserEvidence === \"function\" ? tarvoGuardChooserEvidence() "
              ": null");
}

}  // namespace
}  // namespace tarvo::scripts
