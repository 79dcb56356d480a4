#include "harness/home_path.hpp"

#include "harness/capture.hpp"

#include <fstream>
#include <system_error>

namespace nv::harness {

HomeDirectory::~HomeDirectory() {
    if (dir_.path().empty() || std::uncaught_exceptions() <= exceptions_at_start_ || !debug_aids().keep_failed_home)
        return;
    const HomePath kept(dir_.release());
    print_err("note: isolated home kept at " + kept.str() + "\n");
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (file) file.close();
    if (!file) {
        throw std::filesystem::filesystem_error("cannot write file", path,
                                                std::make_error_code(std::errc::io_error));
    }
}

}  // namespace nv::harness
