// Durable files: the bytes given, a new file only, and errors that name the
// path. That the data reaches the disk before the call returns is the
// system's promise for the flush calls and cannot be observed from here.
#include "platform/durable_file.hpp"
#include "platform/shared_read.hpp"
#include "platform/tempdir.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace nv::platform {
namespace {

namespace fs = std::filesystem;

class DurableFile : public ::testing::Test {
protected:
    TempDir dir = TempDir::create("nv-durable-test-");
};

TEST_F(DurableFile, HoldsExactlyTheBytesGiven) {
    const std::string cases[] = {"", "x", std::string("nul\0cr\r\nlf\n", 11), std::string(3 << 20, 'b')};
    int n = 0;
    for (const auto& bytes : cases) {
        const fs::path file = dir.path() / ("case" + std::to_string(n++));
        write_new_file_durably(file, bytes);
        EXPECT_EQ(read_file_shared(file), bytes) << file;
    }
}

TEST_F(DurableFile, NeverReplacesAFileAndLeavesItAsItWas) {
    const fs::path file = dir.path() / "taken";
    std::ofstream(file, std::ios::binary) << "old";
    try {
        write_new_file_durably(file, "new");
        FAIL() << "replaced an existing file";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::file_exists);
        EXPECT_EQ(error.path1(), file);
    }
    EXPECT_EQ(read_file_shared(file), "old");
}

TEST_F(DurableFile, InAMissingFolderFailsNamingThePath) {
    const fs::path file = dir.path() / "missing" / "file";
    try {
        write_new_file_durably(file, "data");
        FAIL() << "wrote into a missing folder";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_EQ(error.path1(), file);
    }
}

TEST_F(DurableFile, AFolderCanBeSyncedAndAMissingOneIsAnError) {
    EXPECT_NO_THROW(sync_folder(dir.path()));
    try {
        sync_folder(dir.path() / "missing");
        FAIL() << "synced a missing folder";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_EQ(error.path1(), dir.path() / "missing");
    }
}

}  // namespace
}  // namespace nv::platform
