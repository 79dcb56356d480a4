// What both sides build from their own calls.
#include "platform/file_system.hpp"

namespace nv::platform {

namespace fs = std::filesystem;

bool is_folder(const fs::path& path) noexcept {
    std::error_code error;
    return file_kind(path, error) == FileKind::folder;
}

std::vector<FolderEntry> list_folder(const fs::path& folder, std::error_code& error) {
    error.clear();
    try {
        return list_folder(folder);
    } catch (const fs::filesystem_error& failure) {
        error = failure.code();
        return {};
    }
}

void create_folders(const fs::path& path) {
    std::error_code error = create_folder(path);
    // Parents first, from the top: only a missing parent is worth making.
    // A failure is told of the folder asked for, whichever step failed.
    if (error == std::errc::no_such_file_or_directory && path.has_relative_path() && path.parent_path() != path) {
        try {
            create_folders(path.parent_path());
            error = create_folder(path);
        } catch (const fs::filesystem_error& failure) {
            error = failure.code();
        }
    }
    if (error) throw fs::filesystem_error("cannot create directory", path, error);
}

}  // namespace nv::platform
