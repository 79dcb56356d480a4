#include "context/source_path.hpp"

namespace nv::context {

namespace {

// The project's folder, given by the build (harness/CMakeLists.txt).
constexpr std::string_view source_root = NV_SOURCE_ROOT;

char folded(char c) {
    if (c == '\\') return '/';
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

// Path prefixes compare without regard to separator style or ASCII case: a
// Windows compiler may spell the same folder either way.
bool same_path_text(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (folded(left[i]) != folded(right[i])) return false;
    }
    return true;
}

// A relative name that begins with the last folders of the project's path
// ("_deps/native_vesk-src/tests/..."): a project fetched into a build folder
// (FetchContent) and compiled by a generator that names sources inside the
// build folder relative to it (Unix Makefiles). The length of the longest
// such beginning of at least two folders, 0 when there is none; one folder
// in common ("tests/") is too likely to be a chance.
std::size_t root_tail_length(std::string_view file, std::string_view root) {
    if (file.empty() || file.starts_with('/') || file.starts_with('\\') || file.find(':') != std::string_view::npos)
        return 0;
    std::size_t folders = 0;
    std::size_t best = 0;
    for (std::size_t at = root.size(); at > 0; --at) {
        if (folded(root[at - 1]) != '/') continue;
        const std::string_view tail = root.substr(at);
        if (++folders >= 2 && file.size() > tail.size() + 1 && same_path_text(file.substr(0, tail.size()), tail) &&
            folded(file[tail.size()]) == '/')
            best = tail.size();
    }
    return best;
}

}  // namespace

std::string project_relative(std::string_view file) { return project_relative(file, source_root); }

std::string_view project_root() { return source_root; }

std::string project_relative(std::string_view file, std::string_view root) {
    std::string_view relative;
    if (file.size() > root.size() + 1 && same_path_text(file.substr(0, root.size()), root) &&
        folded(file[root.size()]) == '/') {
        relative = file.substr(root.size() + 1);
    } else if (file.starts_with("../") || file.starts_with("..\\") || file.starts_with("./") ||
               file.starts_with(".\\")) {
        // Relative to the folder the compiler ran in, which the build keeps
        // inside the project's folder: climbing out of it ends in that folder.
        relative = file;
        while (relative.starts_with("../") || relative.starts_with("..\\") || relative.starts_with("./") ||
               relative.starts_with(".\\")) {
            relative.remove_prefix(relative.starts_with(".") && relative[1] == '.' ? 3 : 2);
        }
    } else if (const std::size_t tail = root_tail_length(file, root); tail > 0) {
        relative = file.substr(tail + 1);
    } else {
        return std::string(file);
    }
    std::string shown(relative);
    for (char& c : shown) {
        if (c == '\\') c = '/';
    }
    return shown;
}

}  // namespace nv::context
