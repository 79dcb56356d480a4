// The UTF-8 helpers live in common/utf8.hpp; this header only keeps
// harness code that still spells them harness::... compiling.
#pragma once

#include "common/utf8.hpp"

namespace nv::harness {

using common::is_valid_utf8;

}  // namespace nv::harness
