// GoogleTest with the same NV_BENCH_TESTS trivial tests, registered at run
// time under the same names, run in its default way.
#include "bench/trivial_registry.hpp"

#include <gtest/gtest.h>

namespace {

class Trivial : public ::testing::Test {
public:
    void TestBody() override { nv::bench::trivial_test_body(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::vector<std::string> names = nv::bench::trivial_test_names(nv::bench::trivial_test_count());
    for (const std::string& name : names) {
        ::testing::RegisterTest("Trivial", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                                []() -> ::testing::Test* { return new Trivial; });
    }
    return RUN_ALL_TESTS();
}
