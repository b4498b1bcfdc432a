#include "platform/ConsoleIo.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace quorvane::platform {

namespace {

std::string Utf8FromWide(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    utf8.pop_back(); // the terminating zero
    return utf8;
}

UINT g_consoleOutputCodePage = 0;

void RestoreConsoleOutputCodePage() {
    SetConsoleOutputCP(g_consoleOutputCodePage);
}

} // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(Utf8FromWide(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

void PrepareStandardStreams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // The console window belongs to the user's shell as well: its code page is put back at the end.
    g_consoleOutputCodePage = GetConsoleOutputCP();
    if (g_consoleOutputCodePage != 0 && g_consoleOutputCodePage != CP_UTF8 &&
        SetConsoleOutputCP(CP_UTF8)) {
        std::atexit(RestoreConsoleOutputCodePage);
    }
}

bool IsTerminal(StandardStream stream) {
    const HANDLE handle =
        GetStdHandle(stream == StandardStream::Input ? STD_INPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    // A console answers to GetConsoleMode; a file, a pipe or NUL does not.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

TerminalNames Terminal() {
    return {"CONIN$", "CONOUT$"};
}

} // namespace quorvane::platform
