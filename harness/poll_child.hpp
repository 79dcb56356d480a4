// Background `poll` children: started with standard output and standard error
// on pipes and standard input inherited, and a reader thread that copies the
// child's standard output line by line into a lock-guarded text.
#pragma once

#include "harness/home_path.hpp"
#include "platform/process.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nv::harness {

// Starts `program args...` with HOME, USERPROFILE and PLIM_HOME pointed at
// `home` (the values vesk_cmd sets) and does not wait. Throws std::system_error.
platform::Process spawn_poll_child(const std::string& program, const HomePath& home, std::vector<std::string> args);

// Text shared by a reader thread (appends) and a test (snapshots). The lock
// is held only to append one line or to copy the whole text.
class SharedText {
public:
    void append_line(std::string_view line);
    std::string snapshot() const;

private:
    mutable std::mutex lock_;
    std::string text_;
};

// Reads a pipe one line at a time: the line feed and one carriage return
// before it are removed, and the line plus "\n" is appended to the shared
// text. Stops at end of stream, at the first read error or at the first line
// that is not valid UTF-8 (nothing of it or after it is kept). Never told to
// stop: a reader that is not joined is left to end with its stream.
class LineReader {
public:
    static LineReader start(platform::PipeEnd stream, std::shared_ptr<SharedText> into);

    LineReader(LineReader&&) noexcept = default;
    LineReader& operator=(LineReader&&) = delete;
    ~LineReader();
    void join();

private:
    explicit LineReader(std::thread thread) : thread_(std::move(thread)) {}
    std::thread thread_;
};

}  // namespace nv::harness
