// Base of the report writers that write each event as it happens (pretty,
// terse, json): they own the piece writer, and every piece they hand to it
// reaches standard output at once.
#pragma once

#include "runner/report/piece_writer.hpp"
#include "runner/report_writer.hpp"

namespace nv::runner {

class StreamingWriter : public ReportWriter {
protected:
    explicit StreamingWriter(PieceWriter out) : out_(std::move(out)) {}
    PieceWriter& out() { return out_; }

private:
    PieceWriter out_;
};

}  // namespace nv::runner
