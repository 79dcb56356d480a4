// The bench's one table: every figure against its yardstick and target.
#pragma once

#include "bench/measure.hpp"

#include <ostream>
#include <vector>

namespace nv::bench {

// Writes the table, then one line of detail per row. Returns whether every
// row met its target.
bool print_table(std::ostream& out, const std::vector<Row>& rows);

}  // namespace nv::bench
