#include "harness/home_path.hpp"

#include "context/capture.hpp"
#include "platform/error.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>

namespace nv::harness {

namespace {

// The C library's reason for the last failure, where it left one.
std::error_code last_stream_error() {
    const int code = errno;
    return code != 0 ? std::error_code(code, std::generic_category()) : std::make_error_code(std::errc::io_error);
}

}  // namespace

HomeDirectory::~HomeDirectory() {
    if (dir_.path().empty() || std::uncaught_exceptions() <= exceptions_at_start_ || !context::debug_aids().keep_failed_homes)
        return;
    std::error_code mark_error;
    const HomePath kept(dir_.keep(mark_error));
    if (!mark_error) {
        context::print_err("note: isolated home kept at " + kept.str() + "\n");
        return;
    }
    // Without its mark the next run takes the home for one a killed run left.
    context::print_err("note: isolated home kept at " + kept.str() +
                       "; a later run may remove it (cannot mark it kept: " + platform::describe(mark_error) + ")\n");
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    errno = 0;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) throw std::filesystem::filesystem_error("cannot open file for writing", path, last_stream_error());
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (file) file.close();
    if (!file) throw std::filesystem::filesystem_error("cannot write file", path, last_stream_error());
}

}  // namespace nv::harness
