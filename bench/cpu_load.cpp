// Keeps the machine's CPUs busy for the flake hunt: one spinning thread per
// CPU (or as many as asked), until it is stopped or the time is up.
// Usage: nv_cpu_load [THREADS [SECONDS]]   (defaults: every CPU, one hour)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Arithmetic the optimiser cannot drop: the result is published.
void spin_until(const std::atomic<bool>& stop, std::atomic<unsigned long long>& sink) {
    unsigned long long x = 88172645463325252ull;
    while (!stop.load(std::memory_order_relaxed)) {
        for (int i = 0; i < 100000; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
        }
        sink.store(x, std::memory_order_relaxed);
    }
}

long parse_or(const char* text, long fallback) {
    if (!text) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value <= 0) {
        std::fprintf(stderr, "nv_cpu_load: not a positive number: %s\n", text);
        std::exit(2);
    }
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    const long cpus = static_cast<long>(std::max(1u, std::thread::hardware_concurrency()));
    const long threads = parse_or(argc > 1 ? argv[1] : nullptr, cpus);
    const long seconds = parse_or(argc > 2 ? argv[2] : nullptr, 3600);
    std::atomic<bool> stop{false};
    std::atomic<unsigned long long> sink{0};
    std::vector<std::thread> spinners;
    for (long i = 0; i < threads; ++i) spinners.emplace_back(spin_until, std::cref(stop), std::ref(sink));
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& spinner : spinners) spinner.join();
    return 0;
}
