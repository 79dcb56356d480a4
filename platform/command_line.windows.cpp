// Quoting a command line for the rules by which a Windows program splits it
// into arguments (CommandLineToArgvW and the C runtime agree on these):
//   - outside quotes, spaces and tabs separate arguments;
//   - a double quote starts or ends a quoted part;
//   - 2n backslashes before a double quote stand for n backslashes, and the
//     quote is special; 2n+1 stand for n backslashes and a literal quote;
//   - backslashes anywhere else are literal.
// The program name is different: it is read up to the closing quote with
// no escapes at all, so it can hold anything but a double quote (which a
// Windows path never contains).
#include "platform/windows.hpp"

namespace nv::platform::win {

namespace {

[[noreturn]] void refuse(const std::string& why) {
    throw std::system_error(std::make_error_code(std::errc::invalid_argument), why);
}

// An argument that needs no quotes is passed as it is, so that simple
// command lines stay readable in process listings.
bool needs_quotes(std::wstring_view argument) {
    return argument.empty() || argument.find_first_of(L" \t\n\v\"") != std::wstring_view::npos;
}

void append_argument(std::wstring& line, std::wstring_view argument) {
    if (!needs_quotes(argument)) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Double the backslashes that precede the quote, then escape it.
            line.append(2 * backslashes + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    // Backslashes before the closing quote would escape it: double them.
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

}  // namespace

std::wstring command_line(std::string_view program, const std::vector<std::string>& args) {
    const std::wstring wide_program = to_wide(program, "program path");
    if (wide_program.find_first_of(std::wstring_view(L"\"\0", 2)) != std::wstring::npos)
        refuse("the program path " + std::string(program) + " contains a double quote or a NUL character");
    std::wstring line = L"\"" + wide_program + L"\"";
    for (const std::string& arg : args) {
        const std::wstring wide = to_wide(arg, "command-line argument");
        if (wide.find(L'\0') != std::wstring::npos) refuse("a command-line argument contains a NUL character");
        line += L' ';
        append_argument(line, wide);
    }
    return line;
}

}  // namespace nv::platform::win
