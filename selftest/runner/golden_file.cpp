#include "golden_file.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/system.hpp"

namespace nv::runner::selftest {

namespace {

bool regenerating() { return platform::get_env("NV_REGENERATE_GOLDEN") == std::optional<std::string>("1"); }

}  // namespace

void expect_golden(std::string_view dir, std::string_view name, const std::string& actual) {
    const auto path = std::filesystem::path(dir) / name;
    if (regenerating()) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << actual;
        ASSERT_TRUE(out.good()) << "cannot write golden file " << path;
        ADD_FAILURE() << "rewrote " << path << "; review the diff and run again without NV_REGENERATE_GOLDEN";
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "missing golden file " << path << " (run with NV_REGENERATE_GOLDEN=1 to create it)";
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(expected, actual) << "output differs from golden file " << path;
}

}  // namespace nv::runner::selftest
