// A child for the platform tests that reports what it received, through the
// same platform calls our programs use (so arguments arrive as UTF-8 from
// the wide command line on Windows):
//   args ARG...     every argument, the program first, each followed by NUL
//   env NAME...     per name "=value" or "!" (unset), each followed by NUL
//   exit N          exit with code N
//   tempdirs N      creates N temporary directories at once, reports each
//                   path followed by NUL, and removes them on exit
//   written-after-removal
//                   creates a temporary directory, removes it, makes a folder
//                   inside it again (as a child let go would), runs the end
//                   of run clean-up and reports the directory's path
//   hold            run until standard input ends, then exit with 0
//   lock PATH       take the FileLock on PATH, write "locked", then hold it
//                   until standard input ends
//   zero-writes     "one", "two", "three" on stdout, each its own write,
//                   with writes of zero bytes between them
//   stdin-report    reads stdin to its end and reports "read N" (or "error")
//   stdin-nonblocking
//                   makes stdin non-blocking (POSIX), reads it to its end with
//                   read_stdin_to_end and reports "read N"
//   relay MODE...   runs the probe again with MODE... and stdin inherited,
//                   passing its report on (for parents that run us with no
//                   stdin, or stdin on the null device)
// Anything else exits with 64.
#include "platform/file_lock.hpp"
#include "platform/process.hpp"
#include "platform/run_cleanup.hpp"
#include "platform/system.hpp"
#include "platform/tempdir.hpp"

#include <cstdio>
#ifndef _WIN32
#include <fcntl.h>
#endif
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace {

void out(const std::string& bytes) { nv::platform::write_std(nv::platform::StdStream::out, bytes); }

}  // namespace

int main(int argc, char** argv) {
    nv::platform::init_process();
    const std::vector<std::string> arguments = nv::platform::program_arguments(argc, argv);
    if (arguments.size() < 2) return 64;
    const std::string& mode = arguments[1];
    if (mode == "args") {
        std::string report;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            if (i == 1) continue;  // the mode itself
            report += arguments[i];
            report += '\0';
        }
        out(report);
        return 0;
    }
    if (mode == "env") {
        std::string report;
        for (std::size_t i = 2; i < arguments.size(); ++i) {
            const auto value = nv::platform::get_env(arguments[i]);
            report += value ? "=" + *value : std::string("!");
            report += '\0';
        }
        out(report);
        return 0;
    }
    if (mode == "exit" && arguments.size() == 3) return std::stoi(arguments[2]);
    if (mode == "tempdirs" && arguments.size() == 3) {
        std::vector<nv::platform::TempDir> dirs;
        std::string report;
        for (int i = std::stoi(arguments[2]); i > 0; --i) {
            dirs.push_back(nv::platform::TempDir::create("nv-probe-"));
            report += dirs.back().path().string() + '\0';
        }
        out(report);
        return 0;
    }
    if (mode == "written-after-removal") {
        auto dir = nv::platform::TempDir::create("nv-probe-");
        const std::filesystem::path path = dir.path();
        dir.remove();
        std::filesystem::create_directories(path / "claimed" / "late");
        nv::platform::clean_up_run();
        out(path.string() + '\0');
        return 0;
    }
    if (mode == "hold") {
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    if (mode == "lock" && arguments.size() == 3) {
        const auto held = nv::platform::FileLock::acquire(arguments[2]);
        out("locked");
        std::cin.ignore(std::numeric_limits<std::streamsize>::max());
        return 0;
    }
    if (mode == "zero-writes") {
        for (const char* piece : {"one", "", "", "two", "", "three", ""})
            if (nv::platform::write_std_once(nv::platform::StdStream::out, piece)) return 1;
        return 0;
    }
    if (mode == "stdin-report") {
        std::size_t total = 0;
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin)) total += n;
        out(std::ferror(stdin) ? std::string("error") : "read " + std::to_string(total));
        out(std::string(1, '\0'));
        return 0;
    }
    if (mode == "stdin-nonblocking") {
#ifndef _WIN32
        ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK);
#endif
        out("read " + std::to_string(nv::platform::read_stdin_to_end().size()));
        out(std::string(1, '\0'));
        return 0;
    }
    if (mode == "relay" && arguments.size() > 2) {
        nv::platform::StartOptions launch{arguments[0], {arguments.begin() + 2, arguments.end()}, {}};
        launch.stdin_mode = nv::platform::Stdio::inherit;
        launch.stderr_mode = nv::platform::Stdio::inherit;
        nv::platform::Process child = nv::platform::Process::start(launch);
        std::error_code error;
        out(child.stdout_pipe().read_to_end(error));
        return error ? 1 : child.wait().code_or_minus_one();
    }
    return 64;
}
