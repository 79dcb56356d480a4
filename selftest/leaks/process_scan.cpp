#include "process_scan.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace nv::leaks {

namespace fs = std::filesystem;

namespace {

// The whole of a /proc file; empty when it cannot be read (the process is
// gone, or belongs to someone we may not look at).
std::string read_proc_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "a\0b\0c\0" -> {"a", "b", "c"}
std::vector<std::string> split_at_nul(const std::string& bytes) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        parts.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The executable a process runs. A binary replaced on disk while it runs
// shows as "<path> (deleted)"; it is still that executable.
std::string executable_of(const fs::path& process_folder) {
    std::error_code error;
    std::string target = fs::read_symlink(process_folder / "exe", error).string();
    if (error) return {};  // gone, a zombie, or not ours to look at
    constexpr std::string_view deleted = " (deleted)";
    if (target.ends_with(deleted)) target.resize(target.size() - deleted.size());
    return target;
}

bool is_process_id(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<RunningProcess> running_processes(const fs::path& executable, const std::string& marker_entry) {
    std::error_code error;
    const std::string wanted = fs::weakly_canonical(executable, error).string();
    std::vector<RunningProcess> found;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (!is_process_id(name) || executable_of(entry.path()) != wanted) continue;
        const std::vector<std::string> environment = split_at_nul(read_proc_file(entry.path() / "environ"));
        if (std::find(environment.begin(), environment.end(), marker_entry) == environment.end()) continue;
        std::string command_line;
        for (const std::string& argument : split_at_nul(read_proc_file(entry.path() / "cmdline")))
            command_line += (command_line.empty() ? "" : " ") + argument;
        found.push_back({std::stoll(name), command_line});
    }
    return found;
}

}  // namespace nv::leaks
