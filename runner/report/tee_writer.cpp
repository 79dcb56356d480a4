/*
 * Passes each event to the stored writers one after another, on the caller's thread and in the
 * order given to the constructor. An exception from one writer, such as a LogFileError, leaves the
 * loop at once, so the writers after it do not get that event.
 */
#include "runner/report/tee_writer.hpp"

namespace nv::runner {

// Dropping null entries here lets the loops below call through each pointer unchecked.
TeeWriter::TeeWriter(const std::vector<ReportWriter*>& writers) {
    for (ReportWriter* writer : writers)
        if (writer) writers_.push_back(writer);
}

void TeeWriter::discovery_start() {
    for (ReportWriter* writer : writers_) writer->discovery_start();
}

void TeeWriter::test_discovered(const TestEntry& entry, std::string_view kind_word) {
    for (ReportWriter* writer : writers_) writer->test_discovered(entry, kind_word);
}

void TeeWriter::discovery_finish(const DiscoveryCounts& counts) {
    for (ReportWriter* writer : writers_) writer->discovery_finish(counts);
}

void TeeWriter::run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
    for (ReportWriter* writer : writers_) writer->run_start(test_count, shuffle_seed);
}

void TeeWriter::test_start(const TestEntry& entry) {
    for (ReportWriter* writer : writers_) writer->test_start(entry);
}

void TeeWriter::long_running(const TestEntry& entry) {
    for (ReportWriter* writer : writers_) writer->long_running(entry);
}

void TeeWriter::test_result(const CompletedTest& test) {
    for (ReportWriter* writer : writers_) writer->test_result(test);
}

bool TeeWriter::run_finish(const RunState& state) {
    bool succeeded = true;
    // The call stands left of && so that it is made even after an earlier writer returned false.
    // With results false then true, both writers finish and the answer stays false.
    for (ReportWriter* writer : writers_) succeeded = writer->run_finish(state) && succeeded;
    return succeeded;
}

}  // namespace nv::runner
