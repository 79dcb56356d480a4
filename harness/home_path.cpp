/*
 * Decides as a test ends whether its home stays on disk, and passes whole-file writes to the
 * platform.
 */
#include "harness/home_path.hpp"

#include "context/capture.hpp"
#include "platform/durable_file.hpp"
#include "platform/error.hpp"

#include <system_error>

namespace nv::harness {

HomeDirectory::~HomeDirectory() {
    // The count is compared with the one at construction, not with zero: a home made while one
    // exception was already unwinding counts as failing only at two or more.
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

void write_file(const std::filesystem::path& path, std::string_view bytes) { platform::write_file(path, bytes); }

}  // namespace nv::harness
