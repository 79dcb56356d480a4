// A path below an isolated home, as tests spell it: `home.path().join(
// ".plim/veskery/testid/ready").exists()`. Texts handed to children are UTF-8.
// Every look and every write goes through the platform's calls, which take
// the long form of a path on Windows: a home in a temporary folder with a
// long name is as good as any (see platform/file_system.hpp).
#pragma once

#include "common/utf8_path.hpp"
#include "platform/file_system.hpp"
#include "platform/tempdir.hpp"

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace nv::harness {

class HomePath {
public:
    explicit HomePath(std::filesystem::path path) : path_(std::move(path)) {}

    // Joins a relative path; "/" inside it separates components.
    HomePath join(std::string_view relative) const { return HomePath(path_ / common::path_from_utf8(relative)); }
    // The path existence test: anything there counts (a link by what it
    // points to); any error counts as absent.
    bool exists() const {
        std::error_code error;
        return platform::file_kind(path_, error) != platform::FileKind::missing && !error;
    }
    // The path as UTF-8 text, exactly as built (no link resolution).
    std::string str() const { return common::utf8_of(path_); }
    const std::filesystem::path& native() const { return path_; }
    operator const std::filesystem::path&() const { return path_; }

private:
    std::filesystem::path path_;
};

// The directory of an isolated home, owned by its test and removed with its
// contents when the test ends. A test that ends by an exception (a failing
// check) while its runner keeps failed homes (VESK_TEST_KEEP_HOME) leaves the
// directory in place instead, and its output ends with the line
// "note: isolated home kept at PATH" (when the directory cannot be marked as
// kept, the line goes on to say that a later run may remove it, and why).
class HomeDirectory {
public:
    explicit HomeDirectory(platform::TempDir dir) noexcept : dir_(std::move(dir)) {}
    HomeDirectory(HomeDirectory&&) noexcept = default;
    HomeDirectory& operator=(HomeDirectory&&) = delete;
    ~HomeDirectory();

    const std::filesystem::path& path() const { return dir_.path(); }

private:
    platform::TempDir dir_;
    int exceptions_at_start_ = std::uncaught_exceptions();  // more at the end: the test is failing
};

// Creates or replaces a whole file with exactly `bytes`. Throws
// std::filesystem::filesystem_error naming the file and what failed.
void write_file(const std::filesystem::path& path, std::string_view bytes);

// What the tests call by std::filesystem's names (`fs::create_directories`),
// here through the platform's calls.
namespace files {

// Makes the folder and its missing parents. Throws
// std::filesystem::filesystem_error.
inline void create_directories(const std::filesystem::path& path) { platform::create_folders(path); }

}  // namespace files

}  // namespace nv::harness
