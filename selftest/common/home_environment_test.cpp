// A child pointed at a home gets HOME and USERPROFILE naming the home itself
// and PLIM_HOME naming the .plim folder inside it, each once, as UTF-8.
#include "common/home_environment.hpp"
#include "common/utf8_path.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace nv::common {
namespace {

namespace fs = std::filesystem;

const std::string home_text = "/home/\xC3\xA9t\xC3\xA9 user";  // "été": not ASCII, with a space

std::string value_of(const std::vector<EnvSetting>& env, std::string_view name) {
    const auto count = std::count_if(env.begin(), env.end(), [&](const EnvSetting& s) { return s.name == name; });
    EXPECT_EQ(count, 1) << name << " is not set exactly once";
    const auto found = std::find_if(env.begin(), env.end(), [&](const EnvSetting& s) { return s.name == name; });
    return found == env.end() ? std::string() : found->value;
}

TEST(HomeEnvironment, HomeAndProfileNameTheHomeItself) {
    const auto env = home_environment(path_from_utf8(home_text));
    EXPECT_EQ(value_of(env, "HOME"), home_text);
    EXPECT_EQ(value_of(env, "USERPROFILE"), home_text);
}

TEST(HomeEnvironment, PlimHomeIsThePlimFolderInsideTheHome) {
    const auto env = home_environment(path_from_utf8(home_text));
    const fs::path plim = path_from_utf8(value_of(env, "PLIM_HOME"));
    EXPECT_EQ(utf8_of(plim.filename()), ".plim");
    EXPECT_EQ(utf8_of(plim.parent_path()), home_text);
    EXPECT_EQ(plim_folder(path_from_utf8(home_text)), plim);
}

TEST(HomeEnvironment, SetsTheHomeVariablesAndNothingElse) {
    const auto env = home_environment(path_from_utf8(home_text));
    std::vector<std::string> names;
    for (const auto& setting : env) names.push_back(setting.name);
    EXPECT_EQ(names, (std::vector<std::string>{"HOME", "USERPROFILE", "PLIM_HOME"}));
    EXPECT_TRUE(std::equal(names.begin(), names.end(), home_variables.begin(), home_variables.end()));
}

}  // namespace
}  // namespace nv::common
