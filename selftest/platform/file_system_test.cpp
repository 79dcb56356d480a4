// Looking at the file system (platform/file_system.hpp) and reading whole
// files (platform/shared_read.hpp), each at a short path and at one past
// Windows's old limit of 260 characters: no length changes an answer.
#include "platform/durable_file.hpp"
#include "platform/file_system.hpp"
#include "platform/shared_read.hpp"
#include "platform/tempdir.hpp"

#include "common/utf8_path.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace nv::platform {
namespace {

namespace fs = std::filesystem;

// Below the temporary folder: nothing more, or three levels of 100
// characters (one of them not ASCII) that take every path past 300.
class FileSystem : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        // With parameter 0 the loop does not run and base stays the temporary folder. With 3 it
        // appends names filled with a, b and c. The leading letter takes two bytes in UTF-8 but
        // one unit in UTF-16, so a name is 100 units long on POSIX and 99 on Windows; with
        // separators the three add at least 300 to the temporary folder's own length.
        for (int level = 0; level < GetParam(); ++level)
            base /= common::path_from_utf8("\xc3\xa4" + std::string(98, static_cast<char>('a' + level)));
        if (GetParam() > 0) {
            // A fatal failure here keeps the test body from running, so the long case cannot pass
            // on a path that was short after all.
            ASSERT_GT(base.native().size(), 300u);
        }
    }

    TempDir dir = TempDir::create("nv-file-system-");
    // Initialised from dir, so it must stay declared after it. SetUp only extends the name; each
    // test creates the folders itself.
    fs::path base = dir.path();
};

TEST_P(FileSystem, MakesListsTellsKindsAndRemovesFolders) {
    const fs::path folder = base / "folder";
    create_folders(folder / "inner");
    // These calls return an error code, which converts to false when there was no error.
    EXPECT_FALSE(create_folder(folder)) << "a folder already there counts as made";
    write_file(folder / "file", "bytes");

    std::error_code error;
    EXPECT_EQ(file_kind(folder, error), FileKind::folder);
    EXPECT_EQ(file_kind(folder / "file", error), FileKind::regular);
    EXPECT_EQ(file_kind(folder / "absent", error), FileKind::missing);
    EXPECT_FALSE(error) << error.message();
    // POSIX reports a path that leads through a regular file with a different error than an absent
    // name, yet the answer must be the same.
    EXPECT_EQ(file_kind(folder / "file" / "below", error), FileKind::missing) << "through a file";
    EXPECT_TRUE(is_folder(folder));
    EXPECT_FALSE(is_folder(folder / "file"));
    EXPECT_TRUE(entry_exists(folder / "file"));
    EXPECT_FALSE(entry_exists(folder / "absent"));
    // An existing name counts as made only when it is a folder.
    EXPECT_EQ(create_folder(folder / "file"), std::errc::file_exists);

    std::vector<FolderEntry> entries = list_folder(folder);
    // Directory listings come in no promised order, so sort before comparing by index.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, folder / "file");
    EXPECT_EQ(entries[0].kind, FileKind::regular);
    EXPECT_EQ(entries[1].path, folder / "inner");
    EXPECT_EQ(entries[1].kind, FileKind::folder);
    EXPECT_TRUE(list_folder(folder / "inner").empty());
    // The overload with an error code reports failure there and returns an empty list; the one
    // without throws.
    EXPECT_TRUE(list_folder(folder / "absent", error).empty());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_THROW(list_folder(folder / "absent"), fs::filesystem_error);

    // The error still holds the failed listing's code, so the check below also shows that these
    // calls clear it. The two paths differ as text but lead to one folder.
    EXPECT_TRUE(same_entry(folder, folder / "inner" / "..", error)) << error.message();
    EXPECT_FALSE(same_entry(folder, folder / "inner", error));
    EXPECT_FALSE(same_entry(folder, folder / "absent", error));
    EXPECT_FALSE(error) << error.message();

    // The folder still holds file and inner, so an error is expected; inner itself is empty and
    // goes.
    EXPECT_TRUE(remove_empty_folder(folder)) << "not empty";
    EXPECT_FALSE(remove_empty_folder(folder / "inner"));
    EXPECT_FALSE(entry_exists(folder / "inner"));
    EXPECT_FALSE(remove_empty_folder(folder / "inner")) << "gone counts as removed";
}

TEST_P(FileSystem, ReadsRegularFilesUpToTheirLimitAndRefusesTheRest) {
    create_folders(base);
    write_file(base / "record", "0123456789");
    EXPECT_EQ(read_file_shared(base / "record"), "0123456789");
    // The limit is inclusive: ten bytes pass with a limit of 10 and fail with 9.
    EXPECT_EQ(read_file_shared(base / "record", 10), "0123456789");
    try {
        read_file_shared(base / "record", 9);
        ADD_FAILURE() << "a file past its limit was read";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::file_too_large);
    }
    try {
        read_file_shared(base);
        ADD_FAILURE() << "a folder was read";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::is_a_directory) << error.what();
    }
    try {
        read_file_shared(base / "absent");
        ADD_FAILURE() << "a missing file was read";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory) << error.what();
    }
}

// The values are the number of long levels added to the path.
INSTANTIATE_TEST_SUITE_P(Paths, FileSystem, ::testing::Values(0, 3),
                         [](const auto& info) { return info.param == 0 ? "short" : "long"; });

#ifndef _WIN32
// A FIFO opens for reading only once a writer comes; a blocking open would
// wait for ever. Refused at once instead, as a device is.
TEST(SharedRead, RefusesAFifoAndADeviceWithoutWaiting) {
    TempDir dir = TempDir::create("nv-file-system-");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    // Nothing ever opens the FIFO for writing, and /dev/zero never reaches an end, so a read to
    // the end of either would hang the test.
    for (const fs::path& path : {dir.path() / "fifo", fs::path("/dev/zero")}) {
        try {
            read_file_shared(path);
            ADD_FAILURE() << path << " was read";
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.code(), std::errc::invalid_argument) << error.what();
        }
    }
}
#endif

}  // namespace
}  // namespace nv::platform
