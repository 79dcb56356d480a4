// ReadDirectoryChangesW with overlapped I/O: one read is always outstanding,
// so changes that happen between two waits complete it and the next wait
// returns at once. The folder is opened with FILE_SHARE_DELETE, so the watch
// never refuses anyone the removal of the folder; but a folder deleted
// while a handle to it is open only becomes "delete pending": its name, and
// so its parent, stays until the last handle closes. So after every change
// the watch asks whether its folder is being deleted or is no longer where
// it was (renamed away), and if so closes its handle at once; from then on,
// as when a read fails, it wakes every 50 ms so the caller still gets to
// look at the folder and notice. On a file system without change
// notification it does so from the start. stop() closes the handle at once,
// so the folder is free for anyone to remove while its owner finishes.
#include "platform/dir_watch.hpp"

#include "platform/error.hpp"
#include "platform/windows.hpp"

#include <algorithm>

namespace nv::platform {

namespace {

constexpr DWORD change_filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;
constexpr DWORD fallback_interval_ms = 50;

// Whether ReadDirectoryChangesW failed because the folder's file system has
// no change notification, rather than because of the folder.
bool no_change_notification(DWORD error) {
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED;
}

// The last error, taken before anything else can change it, with the folder.
[[noreturn]] void cannot_watch(const std::filesystem::path& folder) {
    const std::error_code error = last_os_error();
    throw std::filesystem::filesystem_error("cannot watch folder", folder, error);
}

}  // namespace

struct DirWatch::Native {
    std::wstring path;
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
    ~Native() { stop_reading(); }

    void stop_reading() {
        if (!read_pending) return;
        // The buffer must outlive the read: cancel it and wait until the
        // system has let go of it.
        ::CancelIoEx(folder.get(), &overlapped);
        DWORD ignored = 0;
        ::GetOverlappedResult(folder.get(), &overlapped, &ignored, TRUE);
        read_pending = false;
    }

    // Whether the watched folder is on its way out: deleted while we hold
    // it, or no longer found under its name.
    bool folder_going() const {
        FILE_STANDARD_INFO info{};
        if (::GetFileInformationByHandleEx(folder.get(), FileStandardInfo, &info, sizeof info) && info.DeletePending)
            return true;
        return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    }

    // Starts the next read; false when the folder can no longer be watched.
    bool arm() {
        if (!folder.valid()) return false;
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
    native->path = win::file_api_path(folder);
    native->folder.reset(::CreateFileW(native->path.c_str(), FILE_LIST_DIRECTORY,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                                       nullptr));
    if (!native->folder.valid()) cannot_watch(folder);
    native->event.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!native->event.valid()) throw_last_os_error("starting a folder watch");
    if (!native->arm()) {
        // A file system without change notification (a network share
        // served without it, some virtual drives) refuses the read itself:
        // the watch then looks every 50 ms, as after a failed read.
        if (!no_change_notification(::GetLastError())) cannot_watch(folder);
        native->folder.reset();
    }
    return DirWatch(std::move(native));
}

DirWatch::Wake DirWatch::wait(std::chrono::milliseconds timeout) {
    Native& watch = *native_;
    const auto timeout_ms =
        static_cast<DWORD>(std::clamp<long long>(timeout.count(), 0, INFINITE - 1));
    if (!watch.read_pending && !watch.arm()) {
        watch.folder.reset();
        ::Sleep(std::min(timeout_ms, fallback_interval_ms));
        return Wake::changed;
    }
    switch (::WaitForSingleObject(watch.event.get(), timeout_ms)) {
    case WAIT_OBJECT_0: {
        DWORD transferred = 0;
        // A failed read (the folder was removed) is a change as well.
        const bool read_ok =
            ::GetOverlappedResult(watch.folder.get(), &watch.overlapped, &transferred, FALSE) != FALSE;
        watch.read_pending = false;
        if (!read_ok || watch.folder_going()) {
            watch.folder.reset();
            return Wake::changed;
        }
        if (!watch.arm()) watch.folder.reset();
        return Wake::changed;
    }
    case WAIT_TIMEOUT:
        // Not every system completes the read when the watched folder
        // itself goes; a quiet moment is a good time to ask.
        if (watch.folder_going()) {
            watch.stop_reading();
            watch.folder.reset();
        }
        return Wake::timed_out;
    default:
        throw_last_os_error("waiting for folder changes");
    }
}

void DirWatch::stop() noexcept {
    if (!native_) return;  // moved from
    native_->stop_reading();
    native_->folder.reset();
}

}  // namespace nv::platform
