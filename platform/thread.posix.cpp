#include "platform/thread.hpp"

#include "platform/error.hpp"
#include "platform/thread_body.hpp"

#include <algorithm>
#include <atomic>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nv::platform {

struct Thread::Native {
    pthread_t handle;
    std::shared_ptr<std::atomic<bool>> ended_abnormally;
};

namespace {

void* thread_main(void* raw) {
    std::unique_ptr<ThreadBody> data(static_cast<ThreadBody*>(raw));
    // Linux shows at most 15 bytes of a thread name.
    std::string shown = data->name.substr(0, 15);
    pthread_setname_np(pthread_self(), shown.c_str());
    data->run();
    return nullptr;
}

}  // namespace

Thread Thread::start_on_this_platform(std::string name, std::optional<std::size_t> stack_size,
                                      std::function<void()> body) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stack_size)
        pthread_attr_setstacksize(&attributes, std::max(*stack_size, static_cast<std::size_t>(PTHREAD_STACK_MIN)));
    auto ended_abnormally = std::make_shared<std::atomic<bool>>(false);
    auto data = std::make_unique<ThreadBody>(ThreadBody{std::move(name), std::move(body), ended_abnormally});
    pthread_t handle;
    int rc = pthread_create(&handle, &attributes, thread_main, data.get());
    pthread_attr_destroy(&attributes);
    if (rc != 0) throw std::system_error(rc, std::system_category(), "pthread_create");
    data.release();
    Thread thread;
    thread.native_ = std::make_unique<Native>(Native{handle, std::move(ended_abnormally)});
    return thread;
}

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
