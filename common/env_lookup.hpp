// How a part reads its environment without touching the real one: the
// programs point it at the process's environment, our tests at a table.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nv::common {

// The variable's raw value, or nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

}  // namespace nv::common
