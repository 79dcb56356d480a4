#include "context/capture.hpp"

#include "platform/interrupt.hpp"
#include "platform/system.hpp"

#include <type_traits>

namespace nv::context {

namespace {

// What enter_test_thread set, one per thread, so tests on different threads
// never mix their output. Nothing in it needs destroying: a thread_local
// that does makes the C library register its destructor at the thread's
// first use, asking for memory it may be refused (glibc then aborts the
// process), where no test can report it.
struct ThreadContext {
    std::string_view name;
    bool named = false;
    std::string* capture = nullptr;
    DebugAids aids;
};
static_assert(std::is_trivially_destructible_v<ThreadContext>);

thread_local ThreadContext context;

void print(platform::StdStream stream, std::string_view text) {
    if (context.capture) {
        context.capture->append(text);
        return;
    }
    // Once the run is interrupted nothing more is printed: a test that is
    // still going may meet the clean-up (its child stopped and reaped) and
    // would report that as its own failure.
    if (platform::interrupted()) platform::wait_for_interrupted_end();
    // Test output is best effort: nowhere to report a failed write to.
    (void)platform::write_std(stream, text);
}

}  // namespace

void enter_test_thread(std::string_view name, std::string* capture, DebugAids aids) {
    context.name = name;
    context.named = true;
    context.capture = capture;
    context.aids = aids;
}

void leave_capture() {
    context.capture = nullptr;
    context.aids = {};
}

DebugAids debug_aids() { return context.aids; }

void mark_main_thread() {
    context.name = "main";
    context.named = true;
}

std::string current_thread_name() { return std::string(context.named ? context.name : "<unnamed>"); }

void print_out(std::string_view text) { print(platform::StdStream::out, text); }
void print_err(std::string_view text) { print(platform::StdStream::err, text); }

}  // namespace nv::context
