// Temporary directories: new and unique inside the system's temporary
// directory, gone with their contents when let go of.
#include "platform/tempdir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace nv::platform {
namespace {

namespace fs = std::filesystem;

TEST(TempDir, IsANewDirectoryInsideTheSystemTemporaryDirectory) {
    TempDir dir = TempDir::create("nv-platform-test-");
    EXPECT_TRUE(fs::is_directory(dir.path()));
    EXPECT_TRUE(fs::is_empty(dir.path()));
    // Compared as text: the system's answer may end with a separator.
    EXPECT_EQ(dir.path().parent_path(), (system_temp_directory() / "x").parent_path());
    EXPECT_EQ(dir.path().filename().string().rfind("nv-platform-test-", 0), 0u) << dir.path();
}

TEST(TempDir, NamesAreUniqueWithinOneProcess) {
    std::vector<TempDir> dirs;
    for (int i = 0; i < 20; ++i) dirs.push_back(TempDir::create("nv-platform-test-"));
    for (std::size_t i = 0; i < dirs.size(); ++i)
        for (std::size_t j = i + 1; j < dirs.size(); ++j) EXPECT_NE(dirs[i].path(), dirs[j].path());
}

TEST(TempDir, IsRemovedWithItsContentsWhenLetGo) {
    fs::path path;
    {
        TempDir dir = TempDir::create("nv-platform-test-");
        path = dir.path();
        fs::create_directories(path / "a" / "b");
        std::ofstream(path / "a" / "b" / "file.txt") << "contents";
        std::ofstream(path / "top.txt") << "contents";
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(TempDir, MovingHandsOverTheDirectory) {
    TempDir first = TempDir::create("nv-platform-test-");
    const fs::path path = first.path();
    TempDir second = std::move(first);
    EXPECT_TRUE(first.path().empty());
    EXPECT_EQ(second.path(), path);
    first.remove();  // owns nothing: removes nothing
    EXPECT_TRUE(fs::is_directory(path));
    second.remove();
    EXPECT_FALSE(fs::exists(path));
}

TEST(PrivateDirectory, CreatingOneThatExistsFailsWithFileExists) {
    TempDir dir = TempDir::create("nv-platform-test-");
    std::error_code error;
    EXPECT_TRUE(create_private_directory(dir.path() / "inner", error)) << error.message();
    EXPECT_FALSE(create_private_directory(dir.path() / "inner", error));
    EXPECT_EQ(error, std::errc::file_exists) << error.message();
}

}  // namespace
}  // namespace nv::platform
