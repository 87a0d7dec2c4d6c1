// The adapter's atomic write against a real file system: a file is replaced whole, and a
// failed write leaves the folder as it was and gives the system's reason, naming no file (the
// controller names the chosen one).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "atomic_write.h"

namespace tarvo::gtk {
namespace {

namespace fs = std::filesystem;

class AtomicWrite : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "atomic-write-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        folder = name;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path folder;
    const std::vector<unsigned char> bytes{'a', ',', 'b', '\n', '1', ',', '2', '\n'};
};

TEST_F(AtomicWrite, ReplacesTheFileWholeAndLeavesNothingBeside) {
    const fs::path target = folder / "OKX_BTCUSDT_1h_1.csv";
    std::ofstream(target) << std::string(4096, 'x');  // older and longer
    ::chmod(target.c_str(), 0600);
    EXPECT_EQ(writeAtomically(target.string(), bytes), std::nullopt);
    EXPECT_EQ(contents(target), "a,b\n1,2\n");
    EXPECT_EQ(names(), std::vector<std::string>{"OKX_BTCUSDT_1h_1.csv"});
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    EXPECT_EQ(writeAtomically((folder / "empty.csv").string(), {}), std::nullopt);
    EXPECT_EQ(contents(folder / "empty.csv"), "");
}

TEST_F(AtomicWrite, AFailureGivesTheSystemsReasonAndLeavesTheFolderAsItWas) {
    fs::create_directory(folder / "taken.csv");  // the rename cannot replace a folder
    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"a folder that does not exist", (folder / "gone" / "a.csv").string()},
        {"a folder in the way of the rename", (folder / "taken.csv").string()},
        // sysfs refuses new files even to root.
        {"a folder that refuses new files", "/sys/kernel/a.csv"},
    };
    for (const auto& c : cases) {
        const auto error = writeAtomically(c.path, bytes);
        ASSERT_TRUE(error) << c.what;
        EXPECT_FALSE(error->empty()) << c.what << ": the reason";
        EXPECT_EQ(error->find(c.path), std::string::npos) << *error;
        EXPECT_EQ(error->find("XXXXXX"), std::string::npos) << *error;
        EXPECT_EQ(error->find("/.a.csv"), std::string::npos) << *error;  // no temporary name
        EXPECT_EQ(names(), std::vector<std::string>{"taken.csv"}) << c.what;
        EXPECT_TRUE(fs::is_empty(folder / "taken.csv")) << c.what;
    }
}

}  // namespace
}  // namespace tarvo::gtk
