// inotify: one descriptor with a watch on the folder and on each folder
// inside it. The descriptor becomes readable when an event is queued, so a
// wait is a poll(2) on it followed by draining whatever is queued.
//
// Closing the descriptor waits until the system has finished destroying its
// watches, which takes a grace period of the kernel's (tens of milliseconds
// on a busy machine); removing the watches one by one only queues their
// destruction. So stop() removes them, and the close that follows some work
// later finds nothing left to wait for.
#include "platform/dir_watch.hpp"

#include "platform/error.hpp"
#include "platform/file_system.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/inotify.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace nv::platform {

namespace {

// What counts as a change: entries coming, going or being renamed, and the
// watched folder itself going away. Plain writes into a file do not matter
// to our callers, who publish files by renaming them into place.
constexpr std::uint32_t change_mask = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                      IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

struct DirWatch::Native {
    int fd = -1;
    // The watch descriptors still in place, for stop().
    std::vector<int> watches;

    Native() = default;
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;
    ~Native() {
        if (fd >= 0) ::close(fd);
    }

    // Reads every queued event; their details do not matter, only that
    // there were some.
    void drain() {
        alignas(struct inotify_event) char buffer[4096];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) continue;
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) throw_last_os_error("reading folder changes");
            return;
        }
    }
};

DirWatch::DirWatch(std::unique_ptr<Native> native) : native_(std::move(native)) {}
DirWatch::DirWatch(DirWatch&&) noexcept = default;
DirWatch& DirWatch::operator=(DirWatch&&) noexcept = default;
DirWatch::~DirWatch() = default;

DirWatch DirWatch::start(const std::filesystem::path& folder) {
    auto native = std::make_unique<Native>();
    native->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (native->fd < 0) throw_last_os_error("starting a folder watch");
    const int top = ::inotify_add_watch(native->fd, folder.c_str(), change_mask);
    if (top < 0) {
        const std::error_code error = last_os_error();
        throw std::filesystem::filesystem_error("cannot watch folder", folder, error);
    }
    native->watches.push_back(top);
    // Folders inside it: a folder that vanishes between listing and watching
    // simply has nothing left to report.
    std::error_code list_error;
    for (const auto& entry : list_folder(folder, list_error)) {
        if (entry.kind != FileKind::folder) continue;
        const int inner = ::inotify_add_watch(native->fd, entry.path.c_str(), change_mask);
        if (inner >= 0) native->watches.push_back(inner);
    }
    return DirWatch(std::move(native));
}

DirWatch::Wake DirWatch::wait(std::chrono::milliseconds timeout) {
    pollfd request{native_->fd, POLLIN, 0};
    const int timeout_ms = static_cast<int>(std::clamp<long long>(timeout.count(), 0, INT_MAX));
    for (;;) {
        int ready = ::poll(&request, 1, timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) throw_last_os_error("waiting for folder changes");
        if (ready == 0) return Wake::timed_out;
        native_->drain();
        return Wake::changed;
    }
}

void DirWatch::stop() noexcept {
    if (!native_) return;  // moved from
    // A watch whose folder has gone is already removed; the call then fails
    // harmlessly.
    for (const int watch : native_->watches) ::inotify_rm_watch(native_->fd, watch);
    native_->watches.clear();
}

}  // namespace nv::platform
