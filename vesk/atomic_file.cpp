#include "vesk/atomic_file.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>

namespace vesk {

namespace fs = std::filesystem;

namespace {

std::string random_hex() {
    std::random_device source;
    const std::uint64_t value = (static_cast<std::uint64_t>(source()) << 32) ^ source();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

[[noreturn]] void throw_file_error(const char* what, const fs::path& path, std::errc code) {
    throw fs::filesystem_error(what, path, std::make_error_code(code));
}

}  // namespace

void write_file_atomically(const fs::path& target, std::string_view bytes) {
    const fs::path temporary =
        target.parent_path() / ("." + target.filename().string() + "." + random_hex() + ".tmp");
    try {
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            if (!out) throw_file_error("cannot create file", temporary, std::errc::io_error);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.close();
            if (!out) throw_file_error("cannot write file", temporary, std::errc::io_error);
        }
        fs::rename(temporary, target);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

std::string read_whole_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // The stream does not say why; a missing file is the case callers
        // treat differently (someone else took it), so tell that one apart.
        std::error_code ignored;
        const bool present = fs::exists(path, ignored);
        throw_file_error("cannot open file", path,
                         present ? std::errc::permission_denied : std::errc::no_such_file_or_directory);
    }
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw_file_error("cannot read file", path, std::errc::io_error);
    return content;
}

std::string time_ordered_unique_name() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    char stamp[21];
    std::snprintf(stamp, sizeof stamp, "%020lld", static_cast<long long>(nanoseconds));
    return std::string(stamp) + "-" + random_hex();
}

bool is_temporary_name(const fs::path& name) {
    const std::string text = name.filename().string();
    return !text.empty() && text.front() == '.';
}

}  // namespace vesk
