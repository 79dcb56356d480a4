// The floor under the runner's cost per test: a worker thread per trivial
// test, handled as the runner handles it (as many in flight as there are
// CPUs, 2 MiB stacks, each worker hands its result to the main thread over
// a channel before it ends, the main thread joins it and writes a result
// line), without anything else the runner does. Run the same way as the two
// registries (NV_BENCH_TESTS tests, output read by the bench), it shows how
// much of the runner's cost is the thread per test itself.
#include "bench/trivial_registry.hpp"
#include "platform/system.hpp"
#include "platform/thread.hpp"
#include "runner/channel.hpp"

#include <map>
#include <memory>

int main() {
    nv::platform::init_process();
    const std::vector<std::string> names = nv::bench::trivial_test_names(nv::bench::trivial_test_count());
    const std::size_t in_flight = nv::platform::available_parallelism();
    auto finished = std::make_shared<nv::runner::Channel<std::size_t>>();
    std::map<std::size_t, nv::platform::Thread> running;
    std::size_t next = 0;
    while (next < names.size() || !running.empty()) {
        while (next < names.size() && running.size() < in_flight) {
            const std::size_t index = next++;
            running.emplace(index, nv::platform::Thread::start(names[index], 2 * 1024 * 1024, [finished, index] {
                                nv::bench::trivial_test_body();
                                finished->send(index);
                            }));
        }
        const std::size_t index = finished->receive();
        running.at(index).join();
        running.erase(index);
        (void)nv::platform::write_std(nv::platform::StdStream::out, "test " + names[index] + " ... ok\n");
    }
    return 0;
}
