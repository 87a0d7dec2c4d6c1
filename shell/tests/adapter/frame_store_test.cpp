// The adapter's frame store against a real key file: it reads and writes the values it is
// given and judges none (kept_frame.cpp does).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "frame_store.h"

namespace tarvo::gtk {
namespace {

namespace fs = std::filesystem;

class Frames : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "frame-store-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        folder = name;
    }
    void TearDown() override { fs::remove_all(folder); }
    void write(const std::string& text) const { std::ofstream(file()) << text; }
    fs::path file() const { return folder / "tarvodesk" / "frames.ini"; }

    fs::path folder;
};

TEST_F(Frames, ValuesAsTheyAreWrittenEachAbsentWhenMissingOrNotANumber) {
    FrameStore store(file().string());
    EXPECT_EQ(store.load("TarvodeskMain"), std::nullopt);  // no file
    fs::create_directories(file().parent_path());
    write("[TarvodeskMain]\nx=-30\ny=abc\nwidth=0\nmaximised=true\n[Other]\nwidth=5\n");
    EXPECT_EQ(store.load("TarvodeskMain"),
              (KeptFrame{-30, std::nullopt, 0, std::nullopt, true}));  // judged by the core
    EXPECT_EQ(store.load("Missing"), std::nullopt);
}

TEST_F(Frames, WritesTheGivenValuesAndLeavesTheOthers) {
    FrameStore store(file().string());
    store.save("TarvodeskMain", KeptFrame{100, 80, 900, 600, false});
    EXPECT_EQ(fs::status(file().parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_EQ(store.load("TarvodeskMain"), (KeptFrame{100, 80, 900, 600, false}));
    // Without a corner (where positions cannot be set), the kept corner stays.
    store.save("TarvodeskMain", KeptFrame{std::nullopt, std::nullopt, 1000, 700, true});
    EXPECT_EQ(store.load("TarvodeskMain"), (KeptFrame{100, 80, 1000, 700, true}));
    store.save("Other", KeptFrame{1, 2, 3, 4, false});
    EXPECT_EQ(store.load("TarvodeskMain"), (KeptFrame{100, 80, 1000, 700, true}));
}

}  // namespace
}  // namespace tarvo::gtk
