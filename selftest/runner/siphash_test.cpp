// SipHash-1-3 against an independent oracle: Python's hash() of bytes is
// SipHash-1-3 with both keys zero when PYTHONHASHSEED=0.
#include "harness/command.hpp"
#include "runner/siphash.hpp"
#include "build_paths.hpp"

#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace nv::runner {
namespace {

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

TEST(SipHash13, AgreesWithPythonsHashOfBytes) {
    if (std::string_view(NV_PYTHON3).empty()) GTEST_SKIP() << "python3 cannot be run here";
    std::vector<std::string> inputs = {"a", "native_setup", std::string(7, '\0'), std::string(8, '\xff'),
                                       "exactly sixteen!", "a somewhat longer input of no particular length"};
    std::mt19937 random(12345);
    for (std::size_t length = 1; length <= 40; ++length) {
        std::string bytes(length, '\0');
        for (char& c : bytes) c = static_cast<char>(random() & 0xff);
        inputs.push_back(bytes);
    }
    harness::Command python(NV_PYTHON3);
    python.arg("-c").arg("import sys\nfor h in sys.argv[1:]: print(hash(bytes.fromhex(h)) & ((1 << 64) - 1))");
    for (const auto& input : inputs) python.arg(hex(input));
    python.env_set("PYTHONHASHSEED", "0");
    harness::Outcome out = harness::run_to_completion(python);
    ASSERT_EQ(out.exit_code(), 0) << out.stderr_text();
    std::istringstream expected(out.stdout_text());
    for (const auto& input : inputs) {
        std::uint64_t python_hash = 0;
        ASSERT_TRUE(expected >> python_hash);
        const std::uint64_t ours = siphash13(0, 0, input);
        // Python maps the hash -1 to -2; no input here hashes to it.
        EXPECT_EQ(ours, python_hash) << hex(input);
    }
}

}  // namespace
}  // namespace nv::runner
