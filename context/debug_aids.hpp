// Help for a developer working out why a test failed. The runner reads the
// two switches once (VESK_TEST_TRACE, VESK_TEST_KEEP_HOME) and hands them to
// every test it runs; the harness asks for them through debug_aids().
#pragma once

namespace nv::context {

// Both off by default.
struct DebugAids {
    bool trace_commands = false;     // each child started through the harness adds its trace lines (trace.hpp)
    bool keep_failed_homes = false;  // a HomeDirectory unwound by a failing check stays (home_path.hpp)
};

}  // namespace nv::context
