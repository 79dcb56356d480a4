#include "common/home_environment.hpp"

#include "common/utf8_path.hpp"

namespace nv::common {

std::filesystem::path plim_folder(const std::filesystem::path& home) { return home / ".plim"; }

std::vector<EnvSetting> home_environment(const std::filesystem::path& home) {
    const std::string text = utf8_of(home);
    return {{std::string(home_variables[0]), text},
            {std::string(home_variables[1]), text},
            {std::string(home_variables[2]), utf8_of(plim_folder(home))}};
}

}  // namespace nv::common
