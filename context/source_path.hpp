#pragma once

#include <string>
#include <string_view>

namespace nv::context {

// A source file's name as failure notices and listings show it: relative to
// the project's folder with forward slashes (`tests/native_vesk.cpp`),
// whichever form the compiler wrote into __FILE__ or std::source_location
// (an absolute path, with backslashes and a drive letter from MSVC; or a path
// relative to the build folder, `../tests/native_vesk.cpp`, when the build
// folder lies inside the project's). A name that lies outside the project is
// returned unchanged.
std::string project_relative(std::string_view file);

// The project's folder these names are relative to, as the build gave it
// (forward slashes, no trailing separator).
std::string_view project_root();

// The same rule against a given project folder (written without a trailing
// separator).
std::string project_relative(std::string_view file, std::string_view root);

}  // namespace nv::context
