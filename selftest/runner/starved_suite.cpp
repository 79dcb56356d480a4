// A registry whose tests leave their worker without memory at the moment the
// runner takes over again (catching a failure, writing its notice, judging,
// handing in the result), driven by the real runner: what a system that
// refuses memory does to a worker, at a place of the test's choosing. Every
// allocation through operator new on a starved thread throws std::bad_alloc;
// other threads, the main thread among them, are never starved.
#include "harness/checks.hpp"
#include "runner/entry_point.hpp"

#include <cstdlib>
#include <new>
#include <stdexcept>

namespace {

// Trivially destructible, so that the C library registers no destructor for it.
thread_local bool starved = false;

void starve() { starved = true; }

// Starved after the failure is made: the runner's copy of the message is
// the first thing it asks memory for.
void check_starves() {
    try {
        nv::harness::check(false, "a check that starves its runner");
    } catch (...) {
        starve();
        throw;
    }
}

// Made before the thread starves; throwing it copies no text. The runner's
// "unexpected exception: ..." notice then asks for memory.
void notice_starves() {
    std::runtime_error error("an error whose notice starves");
    starve();
    throw error;
}

// The test passes; judging it and handing in its result ask for nothing.
void passes_starved() { starve(); }

void passes() {}

constexpr nv::runner::TestEntry entry(std::string_view name, nv::runner::RunFunction run) {
    return nv::runner::TestEntry{.name = name,
                                 .ignored = false,
                                 .ignore_reason = std::nullopt,
                                 .source_file = "selftest/runner/starved_suite.cpp",
                                 .start_line = 1,
                                 .start_col = 1,
                                 .end_line = 1,
                                 .end_col = 1,
                                 .expected_failure = {},
                                 .compile_fail = false,
                                 .no_run = false,
                                 .kind = nv::runner::TestKind::integration,
                                 .run = run};
}

constexpr nv::runner::TestEntry registry[] = {
    entry("check_starves", check_starves),
    entry("notice_starves", notice_starves),
    entry("passes", passes),
    entry("passes_starved", passes_starved),
};

}  // namespace

// The one allocation function the others (arrays, nothrow) go through in
// the standard library, and the deallocation functions that go with it.
void* operator new(std::size_t size) {
    if (starved) throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

int main(int argc, char** argv) { return nv::runner::entry_point(registry, {}, argc, argv); }
