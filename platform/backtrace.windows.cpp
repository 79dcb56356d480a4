// Frames of the calling thread as module and offset ("vesk.exe+0x1a2b").
// The executables carry no symbols the system can read, so names are left
// to addr2line or a debugger, which take exactly these offsets.
#include "platform/backtrace.hpp"

#include "platform/windows.hpp"

#include <cstdio>

namespace nv::platform {

namespace {

std::string module_and_offset(void* address) {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &module))
        return "?";
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring_view name(path, length);
    if (auto slash = name.find_last_of(L"\\/"); slash != std::wstring_view::npos) name.remove_prefix(slash + 1);
    char offset[32];
    std::snprintf(offset, sizeof offset, "+0x%llx",
                  static_cast<unsigned long long>(static_cast<char*>(address) - reinterpret_cast<char*>(module)));
    return win::to_utf8(name) + offset;
}

}  // namespace

std::string capture_backtrace() {
    void* frames[64];
    const USHORT count = ::CaptureStackBackTrace(0, 64, frames, nullptr);
    std::string text;
    for (USHORT i = 0; i < count; ++i) {
        char address[32];
        std::snprintf(address, sizeof address, " (%p)", frames[i]);
        text += "  " + std::to_string(i) + ": " + module_and_offset(frames[i]) + address + "\n";
    }
    return text;
}

}  // namespace nv::platform
