// Where a report's bytes go. Every write reaches its destination before it
// returns (nothing is buffered here), so a watcher of standard output sees a
// line grow piece by piece. A destination that cannot be written throws
// std::system_error; the runner reports it as an io error and exits 101.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace nv::runner {

class Output {
public:
    virtual ~Output() = default;
    virtual void write(std::string_view bytes) = 0;
    // Whether the destination is a terminal: automatic colour needs one.
    virtual bool is_terminal() const = 0;
};

// Standard output of the process.
std::unique_ptr<Output> make_stdout_output();

// Appends to a string the caller keeps (and must keep alive); never a terminal.
class StringOutput final : public Output {
public:
    explicit StringOutput(std::string& target) : target_(target) {}
    void write(std::string_view bytes) override { target_.append(bytes); }
    bool is_terminal() const override { return false; }

private:
    std::string& target_;
};

}  // namespace nv::runner
