// The vesk executable: the real process's arguments, standard streams and
// environment handed to the command line in vesk_core.
#include "vesk/cli.hpp"

#include "platform/system.hpp"

#include <iostream>
#include <iterator>

int main(int argc, char** argv) {
    nv::platform::init_process();
    std::vector<std::string> arguments = nv::platform::program_arguments(argc, argv);
    if (!arguments.empty()) arguments.erase(arguments.begin());

    vesk::CommandIo io{
        [] { return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()); },
        std::cout, std::cerr, nv::platform::get_env};
    const int code = vesk::run_vesk(arguments, io);
    std::cout.flush();
    return code;
}
