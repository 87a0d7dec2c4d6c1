// The open panel's second look at a chosen file: typed paths get past the panel's list.
#include <gtest/gtest.h>

#include "file_filter.h"

namespace tarvo {
namespace {

// Runs filterAccepts on hand-made files, first against a CSV filter with one type and one pattern,
// then against wildcard patterns alone. A file must be regular, and then either its type or its
// name is enough.
TEST(FileFilter, OnlyRegularFilesOfTheFiltersTypesOrPatterns) {
    const FileFilter csv{"CSV", {"text/csv"}, {"*.csv"}};
    struct Case {
        const char* what;
        ChosenFile file;
        bool accepted;
    };
    // Each refusal isolates one rule: gone.csv matches by both type and name yet fails for not
    // being a regular file, and DATA.CSV passes only while its type is known.
    const Case cases[] = {
        {"a CSV file", {true, "data.csv", "text/csv"}, true},
        {"by its type alone", {true, "DATA.CSV", "text/csv"}, true},
        {"by its name alone", {true, "data.csv", std::nullopt}, true},
        {"another type and name", {true, "pic.png", "image/png"}, false},
        {"a folder named like one", {false, "folder.csv", std::nullopt}, false},
        {"a missing file", {false, "gone.csv", "text/csv"}, false},
        {"the name only begins so", {true, "data.csv.sh", "application/x-shellscript"}, false},
        {"letter case counts in patterns", {true, "DATA.CSV", std::nullopt}, false},
        {"a name that is only the suffix", {true, ".csv", std::nullopt}, true},
        {"a type that only contains it", {true, "x", "text/csv-schema"}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(filterAccepts(csv, c.file), c.accepted) << c.what;

    // With no types listed, only names decide. The ? takes exactly one character, so "ac" fails,
    // while * may take none: "a.tt" fits *.t*t.
    const FileFilter patterns{"", {}, {"a?c*", "*.t*t"}};
    EXPECT_TRUE(filterAccepts(patterns, {true, "abc", std::nullopt}));
    EXPECT_TRUE(filterAccepts(patterns, {true, "axcdef", std::nullopt}));
    EXPECT_FALSE(filterAccepts(patterns, {true, "ac", std::nullopt}));
    EXPECT_TRUE(filterAccepts(patterns, {true, "notes.txt", std::nullopt}));
    EXPECT_TRUE(filterAccepts(patterns, {true, "a.tt", std::nullopt}));
    EXPECT_FALSE(filterAccepts(patterns, {true, "a.tx", std::nullopt}));
    // A filter with no types and no patterns accepts nothing, rather than everything.
    EXPECT_FALSE(filterAccepts(FileFilter{}, {true, "anything", "text/csv"}));
}

}  // namespace
}  // namespace tarvo
