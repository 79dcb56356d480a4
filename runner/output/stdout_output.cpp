// The report's real destination. Kept apart from the string output so that
// code which only reports into memory does not pull in the platform layer.
#include "runner/output/output.hpp"

#include <system_error>

#include "platform/system.hpp"

namespace nv::runner {

namespace {

class StdoutOutput final : public Output {
public:
    void write(std::string_view bytes) override {
        if (auto error = platform::write_std(platform::StdStream::out, bytes)) throw std::system_error(error);
    }
    bool is_terminal() const override { return platform::stdout_is_terminal(); }
};

}  // namespace

std::unique_ptr<Output> make_stdout_output() { return std::make_unique<StdoutOutput>(); }

}  // namespace nv::runner
