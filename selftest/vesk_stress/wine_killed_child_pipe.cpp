// Does the end of a child's stdout pipe arrive once the child is killed?
// Plain Win32 and nothing of ours: the child only sleeps; the parent kills
// it with TerminateProcess after a delay (0: while it is still starting) and
// waits up to 10 s for ReadFile to report the end, for each creation flag.
//
// Why the crash phase of vesk_stress never ended under wine when started
// without a console: a child started with CREATE_NO_WINDOW gets a windowless
// console, and wine starts its conhost.exe from inside the child with handle
// inheritance, so conhost holds copies of the child's standard handles. A
// child killed while it sets that console up leaves its conhost running, and
// the pipe's write end with it: the parent's read never ends. Under wine 8.0,
// started with no console (wine killed_child_pipe.exe </dev/null), about one
// kill in six between 100 and 300 ms after the start leaves such a pipe and
// a conhost.exe behind; DETACHED_PROCESS, which starts no console, never
// does. On Windows the console host is started by the system, not by the
// child, and inherits nothing of it.
//
// Built with the Windows programs; run it by hand under wine.
#include <windows.h>
#include <cstdio>
#include <cwchar>

static DWORD WINAPI read_to_end(void* pipe) {
    char buffer[256];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr)) {}
    return 0;
}

// True when the end of the pipe was seen.
static bool trial(DWORD flags, DWORD delay_ms) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end, write_end;
    CreatePipe(&read_end, &write_end, nullptr, 0);
    SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    HANDLE null_in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    wchar_t line[MAX_PATH + 16];
    swprintf(line, MAX_PATH + 16, L"\"%ls\" child", self);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = null_in;
    si.hStdOutput = write_end;
    si.hStdError = write_end;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(self, line, nullptr, nullptr, TRUE, flags, nullptr, nullptr, &si, &pi)) {
        std::printf("CreateProcess failed: %lu\n", GetLastError());
        return true;
    }
    CloseHandle(write_end);
    CloseHandle(null_in);
    Sleep(delay_ms);
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, INFINITE);
    HANDLE reader = CreateThread(nullptr, 0, read_to_end, read_end, 0, nullptr);
    const bool ended = WaitForSingleObject(reader, 10000) == WAIT_OBJECT_0;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return ended;  // a blocked reader and its pipe are left to the end of this process
}

int main(int argc, char**) {
    if (argc > 1) {  // the child
        Sleep(60000);
        return 0;
    }
    std::printf("parent has a console: %s\n", GetConsoleCP() ? "yes" : "no");
    const struct {
        const char* name;
        DWORD flags;
    } modes[] = {{"CREATE_NO_WINDOW", CREATE_NO_WINDOW}, {"DETACHED_PROCESS", DETACHED_PROCESS}};
    const DWORD delays[] = {0, 5, 20, 50, 100, 300};
    const int trials = 6;
    for (const auto& mode : modes) {
        for (DWORD delay : delays) {
            int never_ended = 0;
            for (int i = 0; i < trials; ++i) never_ended += !trial(mode.flags, delay);
            std::printf("%-17s killed after %3lu ms: %d of %d pipes never ended\n", mode.name, delay, never_ended,
                        trials);
            std::fflush(stdout);
        }
    }
    return 0;
}
