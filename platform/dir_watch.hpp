// Waiting for a folder to change, so that a waiting reader wakes when an
// entry appears instead of looking at the folder over and over.
//
// A DirWatch covers one folder and the folders inside it when the watch
// starts; it reports entries created, renamed or removed there, and the
// removal of the watched folder itself. It only says that something may have
// changed: callers look at the folder again after every wake, and a wake
// without a change (or a change seen late) is allowed. Move-only; the watch
// ends when its owner lets go of it.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

namespace nv::platform {

class DirWatch {
public:
    enum class Wake { changed, timed_out };

    // Starts watching `folder`. Throws std::filesystem::filesystem_error
    // naming the folder when it cannot be watched (for example it does not
    // exist).
    static DirWatch start(const std::filesystem::path& folder);

    DirWatch(DirWatch&&) noexcept;
    DirWatch& operator=(DirWatch&&) noexcept;
    DirWatch(const DirWatch&) = delete;
    DirWatch& operator=(const DirWatch&) = delete;
    ~DirWatch();

    // Waits until something changed or `timeout` passed. Changes that came
    // in before the call count: they wake it at once. Throws
    // std::system_error when waiting itself fails.
    Wake wait(std::chrono::milliseconds timeout);

    // Stops reporting changes and lets go of the folder, for an owner that
    // knows it will not wait again but still has work to do before it lets
    // go of the watch: on Linux the system finishes taking a watch down in
    // the background, and ending it only at the last moment (closing) makes
    // the owner wait for that. A wait after this reports nothing reliable
    // (it may return at once or only time out). Calling it again does
    // nothing.
    void stop() noexcept;

private:
    struct Native;
    explicit DirWatch(std::unique_ptr<Native> native);
    std::unique_ptr<Native> native_;
};

}  // namespace nv::platform
