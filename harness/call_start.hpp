// Where a call begins on its source line, found from the column a compiler
// gave for it (the column of std::source_location::current() taken as a
// default argument, or in a macro's expansion). Compilers place the same call
// differently:
//
//   g++ 12      the call's opening parenthesis; for a function-like macro,
//               where the macro's name begins
//   clang 19    where the call begins; for a function-like macro, the closing
//               parenthesis of its invocation
//   MSVC        where the last part of the called name begins (`launch` in
//               `PollChild::launch(`), by Microsoft's own tests of the
//               feature; never tried here
//
// From any of these, the start of the call is found by walking over the text
// that names the function: an identifier, `::`, `.` and `->` between names,
// template arguments, and the parentheses of a call whose result is called
// on (`home.path().join(`).
#pragma once

#include <string_view>

namespace nv::harness {

// The column (1-based, in bytes, like every compiler's) where the call that
// `reported_column` points at begins in `line`: its first character, the
// qualifier or the object of a member call included. `reported_column`
// itself when it points at no call (past the line's end, into a string
// literal or a comment, at text that names no function).
unsigned call_start_column(std::string_view line, unsigned reported_column);

}  // namespace nv::harness
