// ReadDirectoryChangesW with overlapped I/O: one read is always outstanding,
// so changes that happen between two waits complete it and the next wait
// returns at once. The folder is opened with FILE_SHARE_DELETE, so the watch
// never stops anyone from removing the folder; once it is gone the read
// fails, and from then on the watch falls back to waking every 50 ms so the
// caller still gets to look at the folder and notice.
#include "platform/dir_watch.hpp"

#include "platform/error.hpp"
#include "platform/windows.hpp"

#include <algorithm>

namespace nv::platform {

namespace {

constexpr DWORD change_filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;
constexpr DWORD fallback_interval_ms = 50;

}  // namespace

struct DirWatch::Native {
    win::UniqueHandle folder;
    win::UniqueHandle event;
    OVERLAPPED overlapped{};
    bool read_pending = false;
    // FILE_NOTIFY_INFORMATION records are DWORD-aligned; their contents are
    // never looked at, only that a read completed.
    alignas(DWORD) char buffer[16 * 1024];

    Native() = default;
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;
    ~Native() {
        if (read_pending) {
            // The buffer must outlive the read: cancel it and wait until the
            // system has let go of it.
            ::CancelIoEx(folder.get(), &overlapped);
            DWORD ignored = 0;
            ::GetOverlappedResult(folder.get(), &overlapped, &ignored, TRUE);
        }
    }

    // Starts the next read; false when the folder can no longer be watched.
    bool arm() {
        ::ResetEvent(event.get());
        overlapped = OVERLAPPED{};
        overlapped.hEvent = event.get();
        read_pending = ::ReadDirectoryChangesW(folder.get(), buffer, sizeof buffer, TRUE, change_filter,
                                               nullptr, &overlapped, nullptr) != FALSE;
        return read_pending;
    }
};

DirWatch::DirWatch(std::unique_ptr<Native> native) : native_(std::move(native)) {}
DirWatch::DirWatch(DirWatch&&) noexcept = default;
DirWatch& DirWatch::operator=(DirWatch&&) noexcept = default;
DirWatch::~DirWatch() = default;

DirWatch DirWatch::start(const std::filesystem::path& folder) {
    auto native = std::make_unique<Native>();
    native->folder.reset(::CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                                       nullptr));
    if (!native->folder.valid()) throw_last_os_error("watching a folder");
    native->event.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!native->event.valid()) throw_last_os_error("starting a folder watch");
    if (!native->arm()) throw_last_os_error("watching a folder");
    return DirWatch(std::move(native));
}

DirWatch::Wake DirWatch::wait(std::chrono::milliseconds timeout) {
    Native& watch = *native_;
    const auto timeout_ms =
        static_cast<DWORD>(std::clamp<long long>(timeout.count(), 0, INFINITE - 1));
    if (!watch.read_pending && !watch.arm()) {
        ::Sleep(std::min(timeout_ms, fallback_interval_ms));
        return Wake::changed;
    }
    switch (::WaitForSingleObject(watch.event.get(), timeout_ms)) {
    case WAIT_OBJECT_0: {
        DWORD transferred = 0;
        // A failed read (the folder was removed) is a change as well.
        ::GetOverlappedResult(watch.folder.get(), &watch.overlapped, &transferred, FALSE);
        watch.read_pending = false;
        watch.arm();
        return Wake::changed;
    }
    case WAIT_TIMEOUT:
        return Wake::timed_out;
    default:
        throw_last_os_error("waiting for folder changes");
    }
}

}  // namespace nv::platform
