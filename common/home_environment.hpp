// How a home is handed to vesk. vesk keeps its data in $PLIM_HOME, else in
// .plim below $HOME, else below $USERPROFILE; a child pointed at a home gets
// all three, so it finds its data in that home whichever it reads.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace nv::common {

// The variables home_environment() sets, in the order it sets them.
inline constexpr auto home_variables = std::to_array<std::string_view>({"HOME", "USERPROFILE", "PLIM_HOME"});

// The folder vesk keeps its data in below `home` when PLIM_HOME is unset.
std::filesystem::path plim_folder(const std::filesystem::path& home);

struct EnvSetting {
    std::string name;
    std::string value;  // UTF-8
};

// HOME and USERPROFILE set to `home`, PLIM_HOME to plim_folder(home).
std::vector<EnvSetting> home_environment(const std::filesystem::path& home);

}  // namespace nv::common
