// Child processes on Windows: CreateProcessW with the program named
// explicitly (never looked up, never run through the command interpreter),
// a command line quoted so that the child's CommandLineToArgvW or C runtime
// gives back exactly our argument list, and an explicit list of the handles
// the child inherits.
//
// Handle inheritance is the delicate part. A handle marked inheritable goes
// to every child started while it is marked, whoever starts it; a pipe end
// that leaks into an unrelated long-lived child keeps its reader from ever
// seeing the end of the stream. So every handle we create is
// non-inheritable, the handles one child needs are made inheritable only
// inside one process-wide start lock, the child gets them through
// PROC_THREAD_ATTRIBUTE_HANDLE_LIST (only those, even if something else in
// the process marked a handle inheritable), and they are closed before the
// lock is released.
#include "platform/process.hpp"

#include "platform/child_stdio.hpp"
#include "platform/error.hpp"
#include "platform/windows.hpp"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <optional>
#include <utility>

namespace nv::platform {

namespace {

HANDLE as_handle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

[[noreturn]] void refuse(const std::string& why) {
    throw std::system_error(std::make_error_code(std::errc::invalid_argument), why);
}

bool equal_ignoring_case(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

bool less_ignoring_case(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_LESS_THAN;
}

// The name part of a "NAME=value" entry. The system keeps per-drive current
// folders in entries such as "=C:=C:\work", whose name starts with '='.
std::wstring_view env_name(std::wstring_view entry) { return entry.substr(0, entry.find(L'=', 1)); }

std::vector<std::wstring> inherited_environment() {
    std::vector<std::wstring> entries;
    wchar_t* block = ::GetEnvironmentStringsW();
    if (!block) throw_last_os_error("GetEnvironmentStringsW");
    for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1) entries.emplace_back(entry);
    ::FreeEnvironmentStringsW(block);
    return entries;
}

// The inherited environment with the changes applied in order, as a
// CREATE_UNICODE_ENVIRONMENT block. Windows compares variable names without
// regard to case ("Path" and "PATH" are one variable), so the changes do too,
// and the block is sorted the way the system sorts it.
std::wstring environment_block(const std::vector<EnvChange>& changes) {
    std::vector<std::wstring> entries = inherited_environment();
    for (const EnvChange& change : changes) {
        const std::wstring name = win::to_wide(change.name, "environment variable name");
        if (name.empty() || name.find_first_of(std::wstring_view(L"=\0", 2)) != std::wstring::npos)
            refuse("invalid environment variable name '" + change.name + "'");
        std::erase_if(entries, [&](const std::wstring& entry) { return equal_ignoring_case(env_name(entry), name); });
        if (!change.value) continue;
        const std::wstring value = win::to_wide(*change.value, "environment variable value");
        if (value.find(L'\0') != std::wstring::npos)
            refuse("the value of environment variable " + change.name + " contains a NUL character");
        entries.push_back(name + L"=" + value);
    }
    // By name, and entries whose names differ only in case in the order
    // they came: a stable sort, with the position as the last key
    // (libstdc++ 12's std::stable_sort uses a helper of its own that it
    // marks deprecated, which clang reports in our code).
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (less_ignoring_case(env_name(entries[a]), env_name(entries[b]))) return true;
        if (less_ignoring_case(env_name(entries[b]), env_name(entries[a]))) return false;
        return a < b;
    });
    std::wstring block;
    for (const std::size_t i : order) {
        block += entries[i];
        block += L'\0';
    }
    // The block ends with an empty entry; an empty environment still needs
    // both terminators.
    if (entries.empty()) block += L'\0';
    block += L'\0';
    return block;
}

// Windows ignores trailing dots and spaces in file names, so "x.bat. " is
// "x.bat".
bool runs_through_command_interpreter(std::wstring_view program) {
    while (!program.empty() && (program.back() == L'.' || program.back() == L' ')) program.remove_suffix(1);
    if (program.size() < 4) return false;
    const std::wstring_view extension = program.substr(program.size() - 4);
    return equal_ignoring_case(extension, L".bat") || equal_ignoring_case(extension, L".cmd");
}

// PROC_THREAD_ATTRIBUTE_HANDLE_LIST in the attribute list that
// STARTUPINFOEX carries. The list points into `handles`, which must outlive
// the CreateProcessW call.
class InheritedHandleList {
public:
    explicit InheritedHandleList(std::vector<HANDLE>& handles) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            list_ = nullptr;
            throw_last_os_error("InitializeProcThreadAttributeList");
        }
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                         handles.size() * sizeof(HANDLE), nullptr, nullptr))
            throw_last_os_error("UpdateProcThreadAttribute");
    }
    InheritedHandleList(const InheritedHandleList&) = delete;
    InheritedHandleList& operator=(const InheritedHandleList&) = delete;
    ~InheritedHandleList() {
        if (list_) ::DeleteProcThreadAttributeList(list_);
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

std::mutex& start_lock() {
    static std::mutex lock;
    return lock;
}

constexpr DWORD std_handle_ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

// The null device opened for standard stream `stream` (0 reads, 1 and 2
// write).
win::UniqueHandle null_device(int stream, bool inheritable) {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, inheritable ? TRUE : FALSE};
    win::UniqueHandle device(::CreateFileW(L"NUL", stream == 0 ? GENERIC_READ : GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, OPEN_EXISTING, 0,
                                           nullptr));
    if (!device.valid()) throw_last_os_error("opening the null device");
    return device;
}

}  // namespace

std::string ExitStatus::describe() const {
    if (!code) return "exit code: none";
    // Codes with the top bit set are NTSTATUS values (0xC0000005 is an
    // access violation), which read better in hexadecimal.
    const auto raw = static_cast<unsigned>(*code);
    if (raw & 0x80000000u) {
        char text[16];
        std::snprintf(text, sizeof text, "%#x", raw);
        return std::string("exit code: ") + text;
    }
    return "exit code: " + std::to_string(*code);
}

namespace {

// What the child gets as its standard streams: its own pipe end, the null
// device, a copy of ours, or nothing. All are closed here once the child
// has started.
using ChildHandles = win::UniqueHandle[3];

// A program we may start at all.
void refuse_command_interpreter(const std::wstring& program, const std::string& shown) {
    if (runs_through_command_interpreter(program))
        refuse("refusing to start " + shown +
               ": batch files (.bat, .cmd) run through the command interpreter, which would reinterpret the arguments");
}

// Before the lock: the child's pipe ends (pipe_child_stdio decides
// which end is whose) and its null devices, none of them inheritable yet.
void open_child_streams(ChildStdio& stdio, ChildHandles& child_ends) {
    for (int stream = 0; stream < 3; ++stream) {
        if (stdio.modes[stream] == Stdio::null) child_ends[stream] = null_device(stream, false);
        if (stdio.modes[stream] == Stdio::piped) child_ends[stream].reset(as_handle(stdio.child_ends[stream].release()));
    }
}

// Inside the lock: every handle the child gets made inheritable,
// and the list of them for PROC_THREAD_ATTRIBUTE_HANDLE_LIST.
std::vector<HANDLE> make_inheritable(const ChildStdio& stdio, ChildHandles& child_ends) {
    std::vector<HANDLE> inherited;
    for (int stream = 0; stream < 3; ++stream) {
        if (stdio.modes[stream] == Stdio::closed) continue;
        if (stdio.modes[stream] == Stdio::inherit) {
            // Our own standard handle may not be inheritable (and must not
            // be made so for everyone): the child gets an inheritable copy.
            const HANDLE ours = ::GetStdHandle(std_handle_ids[stream]);
            if (ours != nullptr && ours != INVALID_HANDLE_VALUE) {
                HANDLE copy = nullptr;
                if (::DuplicateHandle(::GetCurrentProcess(), ours, ::GetCurrentProcess(), &copy, 0, TRUE,
                                      DUPLICATE_SAME_ACCESS))
                    child_ends[stream].reset(copy);
                else if (::GetLastError() != ERROR_INVALID_HANDLE)
                    throw_last_os_error("DuplicateHandle of a standard handle");
            }
            // We have none to pass on (no console, a service, a program
            // started with its streams closed), or a stale one: the child
            // gets the null device rather than nothing.
            if (!child_ends[stream].valid()) child_ends[stream] = null_device(stream, true);
        } else if (!::SetHandleInformation(child_ends[stream].get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
            throw_last_os_error("SetHandleInformation");
        }
        inherited.push_back(child_ends[stream].get());
    }
    return inherited;
}

// How CreateProcessW starts the child.
DWORD creation_flags(const StartOptions& launch, bool with_handle_list) {
    // Suspended until it is in our job, so that whatever it starts is in the
    // job too.
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
    if (launch.own_process_group) flags |= CREATE_NEW_PROCESS_GROUP;
    // Without a console of our own (started by a service, a scheduler, an
    // IDE or a GUI program, or under wine with our output on a file or a
    // pipe), every console child would get a new console whose window
    // flashes up for its lifetime; with one, even a hidden one, children
    // share it and show nothing. Such a child gets no console at all: its
    // standard streams are ours to give, and there is no console to share
    // that an interrupt could reach it through. (CREATE_NO_WINDOW would hide
    // the window but still give every child a console of its own: under wine
    // a console host process per child, which made a start 1.4 to 1.7 times
    // as slow.)
    if (::GetConsoleCP() == 0) flags |= DETACHED_PROCESS;
    if (with_handle_list) flags |= EXTENDED_STARTUPINFO_PRESENT;
    return flags;
}

// CreateProcessW, suspended; on the clean-up list in the same step.
struct Started {
    PROCESS_INFORMATION info{};
    win::UniqueHandle main_thread;
};

CleanupTicket create_suspended(const StartOptions& launch, const std::wstring& program, std::wstring& command_line,
                               std::wstring& environment, ChildHandles& child_ends, std::vector<HANDLE>& inherited,
                               Started& started) {
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = child_ends[0].get();
    startup.StartupInfo.hStdOutput = child_ends[1].get();
    startup.StartupInfo.hStdError = child_ends[2].get();
    std::optional<InheritedHandleList> handle_list;
    if (!inherited.empty()) {
        handle_list.emplace(inherited);
        startup.lpAttributeList = handle_list->get();
    }
    const DWORD flags = creation_flags(launch, !inherited.empty());
    return register_child([&] {
        if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr,
                              inherited.empty() ? FALSE : TRUE, flags, environment.data(), nullptr,
                              &startup.StartupInfo, &started.info))
            throw std::system_error(last_os_error(), "CreateProcessW " + launch.program);
        started.main_thread.reset(started.info.hThread);
        // Wine starts a program that is not a Windows one (an ELF file) as a
        // plain host process and hands back no handle to wait on.
        if (!started.info.hProcess)
            throw std::system_error(std::make_error_code(std::errc::executable_format_error),
                                    "CreateProcessW " + launch.program +
                                        ": not a Windows program (started without a process handle to wait for)");
        return reinterpret_cast<std::intptr_t>(started.info.hProcess);
    });
}

}  // namespace

Process Process::start(const StartOptions& launch) {
    const std::wstring program = win::to_wide(launch.program, "program path");
    refuse_command_interpreter(program, launch.program);
    std::wstring command_line = win::command_line(launch.program, launch.args);
    std::wstring environment = environment_block(launch.env);

    Process process;
    ChildStdio stdio = pipe_child_stdio(launch, {&process.stdin_, &process.stdout_, &process.stderr_});
    // Declared before the child's handles so that, on every path out of
    // here, they are closed before the lock is released.
    std::unique_lock guard(start_lock(), std::defer_lock);
    ChildHandles child_ends;
    open_child_streams(stdio, child_ends);

    guard.lock();
    std::vector<HANDLE> inherited = make_inheritable(stdio, child_ends);
    Started started;
    process.ticket_ = create_suspended(launch, program, command_line, environment, child_ends, inherited, started);
    process.id_ = started.info.dwProcessId;
    process.native_ = reinterpret_cast<std::intptr_t>(started.info.hProcess);
    // Into our job, then running.
    win::join_children_job(started.info.hProcess);
    if (started.main_thread.valid() && ::ResumeThread(started.main_thread.get()) == static_cast<DWORD>(-1)) {
        const std::error_code error = last_os_error();
        process.kill();
        throw std::system_error(error, "ResumeThread " + launch.program);
    }
    // The child holds its own copies now; ours must go before
    // another start could see them inheritable.
    for (win::UniqueHandle& end : child_ends) end.reset();
    return process;
}

// Windows keeps no zombies: the child goes on by itself, and its handle
// goes to the clean-up list, which stops it when the run ends.
void Process::release_to_reaper() noexcept {
    stdin_.close();
    stdout_.close();
    stderr_.close();
    if (native_ != -1) {
        const std::intptr_t handle = std::exchange(native_, -1);
        if (!status_ && ticket_.registered()) {
            // Still running, maybe: the clean-up list keeps the handle to
            // stop it when the run ends.
            ticket_.hand_over_child();
        } else {
            ticket_.release();
            ::CloseHandle(as_handle(handle));
        }
    }
    id_ = -1;
}

namespace {

ExitStatus exit_status_of(HANDLE process) {
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code)) throw_last_os_error("GetExitCodeProcess");
    ExitStatus status;
    status.code = static_cast<int>(code);
    return status;
}

}  // namespace

ExitStatus Process::wait() {
    if (status_) return *status_;
    if (native_ == -1) throw std::system_error(std::make_error_code(std::errc::no_child_process), "wait");
    if (::WaitForSingleObject(as_handle(native_), INFINITE) != WAIT_OBJECT_0)
        throw_last_os_error("WaitForSingleObject");
    status_ = exit_status_of(as_handle(native_));
    return *status_;
}

std::optional<ExitStatus> Process::try_wait() {
    if (status_) return status_;
    if (native_ == -1) throw std::system_error(std::make_error_code(std::errc::no_child_process), "try_wait");
    switch (::WaitForSingleObject(as_handle(native_), 0)) {
    case WAIT_TIMEOUT:
        return std::nullopt;
    case WAIT_OBJECT_0:
        status_ = exit_status_of(as_handle(native_));
        return status_;
    default:
        throw_last_os_error("WaitForSingleObject");
    }
}

void Process::interrupt() {
    if (status_ || native_ == -1)
        throw std::system_error(std::make_error_code(std::errc::no_such_process), "interrupt");
    // Ctrl+C cannot be aimed at one process group; Ctrl+Break can.
    if (!::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(id_)))
        throw_last_os_error("GenerateConsoleCtrlEvent");
}

void Process::kill() noexcept {
    if (status_ || native_ == -1) return;
    // Fails harmlessly (access denied) when the child has already ended.
    ::TerminateProcess(as_handle(native_), 1);
}

}  // namespace nv::platform
