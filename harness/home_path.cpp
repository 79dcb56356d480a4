#include "harness/home_path.hpp"

#include "context/capture.hpp"
#include "platform/durable_file.hpp"

namespace nv::harness {

HomeDirectory::~HomeDirectory() {
    if (dir_.path().empty() || std::uncaught_exceptions() <= exceptions_at_start_ || !context::debug_aids().keep_failed_homes)
        return;
    const HomePath kept(dir_.keep());
    context::print_err("note: isolated home kept at " + kept.str() + "\n");
}

void write_file(const std::filesystem::path& path, std::string_view bytes) { platform::write_file(path, bytes); }

}  // namespace nv::harness
