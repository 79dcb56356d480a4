#include "vesk/atomic_file.hpp"

#include "vesk/utf8_path.hpp"

#include "platform/durable_file.hpp"
#include "platform/shared_read.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <system_error>
#include <thread>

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

// Puts `from` in the place of `to`. Windows refuses to replace a file that
// another process has open at that moment, even one opened to share
// deletion, and says "access denied"; our readers hold a file only for the
// time of one read, so the rename is tried again for a while before that
// answer is believed.
void rename_into_place(const fs::path& from, const fs::path& to) {
    constexpr auto patience = std::chrono::seconds(2);
    const auto give_up = std::chrono::steady_clock::now() + patience;
    for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
        std::error_code error;
        fs::rename(from, to, error);
        if (!error) return;
        if (error != std::errc::permission_denied || std::chrono::steady_clock::now() >= give_up) {
            throw fs::filesystem_error("cannot rename", from, to, error);
        }
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace

void write_file_atomically(const fs::path& target, std::string_view bytes) {
    const fs::path temporary =
        target.parent_path() / path_from_utf8("." + utf8_of(target.filename()) + "." + random_hex() + ".tmp");
    try {
        nv::platform::write_new_file_durably(temporary, bytes);
        rename_into_place(temporary, target);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
    // The new name is on disk only once its folder is.
    nv::platform::sync_folder(target.parent_path());
}

std::string read_whole_file(const fs::path& path) {
    // Never held in a way that would stop a writer from renaming a new
    // version over it, or a poll from removing a message it handed out.
    return nv::platform::read_file_shared(path);
}

std::string time_ordered_unique_name() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    char stamp[21];
    std::snprintf(stamp, sizeof stamp, "%020lld", static_cast<long long>(nanoseconds));
    return std::string(stamp) + "-" + random_hex();
}

bool is_temporary_name(const fs::path& name) {
    const std::string text = utf8_of(name.filename());
    return !text.empty() && text.front() == '.';
}

}  // namespace vesk
