// Base of the report writers that write their document when the run ends
// (junit): results are kept, in the order they arrive, until run finish.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "runner/output/output.hpp"
#include "runner/report_writer.hpp"

namespace nv::runner {

struct CollectedResult {
    const TestEntry* entry = nullptr;
    TestResult result;
    std::chrono::nanoseconds duration{0};  // zero when the test has no execution time
    std::string output;
};

class CollectingWriter : public ReportWriter {
public:
    void test_result(const CompletedTest& test) final {
        results_.push_back(
            {test.entry, test.result, test.exec_time.value_or(std::chrono::nanoseconds{0}), test.output});
    }

protected:
    explicit CollectingWriter(std::unique_ptr<Output> out) : out_(std::move(out)) {}
    Output& out() { return *out_; }
    const std::vector<CollectedResult>& results() const { return results_; }

private:
    std::unique_ptr<Output> out_;
    std::vector<CollectedResult> results_;
};

}  // namespace nv::runner
