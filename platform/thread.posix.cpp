#include "platform/thread.hpp"

#include "platform/error.hpp"
#include "platform/thread_body.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nv::platform {

struct Thread::Native {
    pthread_t handle;
    std::shared_ptr<std::atomic<bool>> ended_abnormally;
};

namespace {

// Nothing here may throw or ask for memory before the body runs: the
// system may refuse it, and nothing could report that from here.
void* thread_main(void* raw) noexcept {
    std::unique_ptr<ThreadBody> data(static_cast<ThreadBody*>(raw));
    // Linux shows at most 15 bytes of a thread name.
    char shown[16] = {};
    std::memcpy(shown, data->name.data(), std::min(data->name.size(), sizeof shown - 1));
    pthread_setname_np(pthread_self(), shown);
    data->run();
    return nullptr;
}

// pthread_create says EAGAIN both for a limit on threads and for a stack it
// could not map. Mapping a stack of that size as the C library does tells
// the two apart: when that fails too, the size is what cannot be had.
bool stack_can_be_mapped(std::size_t size) {
    void* stack = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) return false;
    ::munmap(stack, size);
    return true;
}

}  // namespace

Thread Thread::start_on_this_platform(std::string name, std::optional<std::size_t> stack_size,
                                      std::function<void()> body) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stack_size) {
        stack_size = std::max(*stack_size, static_cast<std::size_t>(PTHREAD_STACK_MIN));
        pthread_attr_setstacksize(&attributes, *stack_size);
    }
    // Everything the thread and its Thread need is made before it starts:
    // once it runs, nothing may fail and leave it running unowned.
    Thread thread;
    thread.native_ = std::make_unique<Native>(Native{{}, std::make_shared<std::atomic<bool>>(false)});
    auto data =
        std::make_unique<ThreadBody>(ThreadBody{std::move(name), std::move(body), thread.native_->ended_abnormally});
    int rc = pthread_create(&thread.native_->handle, &attributes, thread_main, data.get());
    pthread_attr_destroy(&attributes);
    if (rc != 0) {
        thread.native_.reset();
        if (rc == EAGAIN && stack_size && !stack_can_be_mapped(*stack_size))
            throw std::system_error(ENOMEM, std::generic_category(), "pthread_create");
        throw std::system_error(rc, std::system_category(), "pthread_create");
    }
    data.release();
    return thread;
}

Thread::Thread() noexcept = default;
Thread::Thread(Thread&&) noexcept = default;

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        if (native_) pthread_detach(native_->handle);
        native_ = std::move(other.native_);
    }
    return *this;
}

Thread::~Thread() {
    if (native_) pthread_detach(native_->handle);
}

bool Thread::join() {
    if (!native_) return true;
    int rc = pthread_join(native_->handle, nullptr);
    bool normal = !native_->ended_abnormally->load();
    native_.reset();
    if (rc != 0) throw std::system_error(rc, std::system_category(), "pthread_join");
    return normal;
}

unsigned long long current_thread_id() { return static_cast<unsigned long long>(::syscall(SYS_gettid)); }

std::size_t available_parallelism() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<std::size_t>(count);
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<std::size_t>(online) : 1;
}

}  // namespace nv::platform
