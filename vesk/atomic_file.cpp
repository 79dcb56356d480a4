#include "vesk/atomic_file.hpp"


#include "common/utf8_path.hpp"
#include "platform/durable_file.hpp"
#include "platform/file_ops.hpp"
#include "platform/shared_read.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <system_error>

namespace vesk {

using nv::common::path_from_utf8;
using nv::common::utf8_of;

namespace fs = std::filesystem;

namespace {

std::string random_hex() {
    std::random_device source;
    const std::uint64_t value = (static_cast<std::uint64_t>(source()) << 32) ^ source();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

void write_file_atomically(const fs::path& target, std::string_view bytes) {
    const fs::path temporary =
        target.parent_path() / path_from_utf8("." + utf8_of(target.filename()) + "." + random_hex() + ".tmp");
    try {
        nv::platform::write_new_file_durably(temporary, bytes);
        // Waits out a reader or a scanner that has the old file open for a
        // moment (Windows), and reports the system's own error if it must
        // give up.
        nv::platform::replace_file(temporary, target);
    } catch (...) {
        nv::platform::remove_file(temporary);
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
