// The junit XML report: the XML declaration at run start, the whole document
// body in one write at run finish. Listings use the pretty layout.
#pragma once

#include "runner/report/collecting_writer.hpp"

namespace nv::runner {

class JunitWriter final : public CollectingWriter {
public:
    JunitWriter(std::unique_ptr<Output> out, bool show_output)
        : CollectingWriter(std::move(out)), show_output_(show_output) {}

    void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
    bool run_finish(const RunState& state) override;

private:
    bool show_output_;
};

}  // namespace nv::runner
