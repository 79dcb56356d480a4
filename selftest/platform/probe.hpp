// Running the platform probe (platform_probe.cpp) and reading its report.
#pragma once

#include "platform/process.hpp"
#include "platform_probe_path.hpp"

#include <string>
#include <vector>

namespace nv::platform::selftest {

struct ProbeRun {
    std::vector<std::string> fields;  // the report split at its NULs
    ExitStatus status;
};

// Runs the probe with `args` and `env`, reading its whole report.
inline ProbeRun run_probe(std::vector<std::string> args, std::vector<EnvChange> env = {}) {
    LaunchOptions launch{NV_PLATFORM_PROBE, std::move(args), std::move(env)};
    launch.stdin_mode = Stdio::inherit;
    launch.stderr_mode = Stdio::inherit;
    Process probe = Process::spawn(launch);
    std::error_code error;
    const std::string report = probe.stdout_pipe().read_to_end(error);
    ProbeRun run{{}, probe.wait()};
    if (error) throw std::system_error(error, "reading the probe's report");
    for (std::size_t start = 0, end; (end = report.find('\0', start)) != std::string::npos; start = end + 1)
        run.fields.push_back(report.substr(start, end - start));
    return run;
}

}  // namespace nv::platform::selftest
