// Threads on Windows through the C runtime's _beginthreadex (it sets up the
// runtime's per-thread state, which CreateThread alone does not), with the
// stack size as a reservation and the name as the thread's description.
#include "platform/thread.hpp"

#include "platform/error.hpp"
#include "platform/thread_body.hpp"
#include "platform/windows.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <process.h>

namespace nv::platform {

struct Thread::Native {
    win::UniqueHandle handle;
    std::shared_ptr<std::atomic<bool>> ended_abnormally;
};

namespace {

// Only debuggers and tools show a thread's description, and systems older
// than Windows 10 1607 have no SetThreadDescription: it is looked up at run
// time, and failing to set it changes nothing for us.
void describe_current_thread(const std::string& name) noexcept {
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set_description = reinterpret_cast<SetDescription>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (!set_description) return;
    try {
        set_description(::GetCurrentThread(), win::to_wide(name, "thread name").c_str());
    } catch (const std::exception&) {
    }
}

unsigned __stdcall thread_main(void* raw) noexcept {
    std::unique_ptr<ThreadBody> data(static_cast<ThreadBody*>(raw));
    describe_current_thread(data->name);
    data->run();
    return 0;
}

}  // namespace

Thread Thread::start_on_this_platform(std::string name, std::optional<std::size_t> stack_size,
                                      std::function<void()> body) {
    // _beginthreadex takes the reservation as an unsigned int: a larger stack
    // cannot be asked for, so it cannot be had.
    if (stack_size && *stack_size > UINT_MAX)
        throw std::system_error(ENOMEM, std::generic_category(), "_beginthreadex");
    // A stack size of 0 is the program's default.
    const unsigned stack = static_cast<unsigned>(stack_size.value_or(0));
    // Everything the thread and its Thread need is made before it starts:
    // once it runs, nothing may fail and leave it running unowned.
    Thread thread;
    thread.native_ = std::make_unique<Native>(Native{{}, std::make_shared<std::atomic<bool>>(false)});
    auto data =
        std::make_unique<ThreadBody>(ThreadBody{std::move(name), std::move(body), thread.native_->ended_abnormally});
    const std::uintptr_t handle =
        ::_beginthreadex(nullptr, stack, thread_main, data.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0) {
        // The runtime reports a lack of resources as EAGAIN, which is the
        // "would block" kind callers look for, and a reservation it could not
        // make as ENOMEM.
        throw std::system_error(errno, std::generic_category(), "_beginthreadex");
    }
    data.release();
    thread.native_->handle = win::UniqueHandle(reinterpret_cast<HANDLE>(handle));
    return thread;
}

Thread::Thread() noexcept = default;
Thread::Thread(Thread&&) noexcept = default;

// Detaching a thread on Windows is closing our handle to it.
Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) native_ = std::move(other.native_);
    return *this;
}

Thread::~Thread() = default;

bool Thread::join() {
    if (!native_) return true;
    std::unique_ptr<Native> native = std::move(native_);
    if (::WaitForSingleObject(native->handle.get(), INFINITE) != WAIT_OBJECT_0) throw_last_os_error("joining a thread");
    return !native->ended_abnormally->load();
}

unsigned long long current_thread_id() { return ::GetCurrentThreadId(); }

std::size_t available_parallelism() {
    const DWORD count = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return count > 0 ? count : 1;
}

}  // namespace nv::platform
