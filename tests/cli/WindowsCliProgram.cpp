// RunProgram on Windows: the program is started with CreateProcessW, its arguments quoted into
// one UTF-16 command line as the C runtime and CommandLineToArgvW split it again.
#include "CliProgram.h"
#include "TempFolder.h"
#include "platform/Utf8Path.h"

#include <windows.h>

namespace quorvane::cli {

namespace {

std::wstring Wide(const std::string& utf8) {
    return platform::PathFromUtf8(utf8).wstring();
}

// One argument as the command line carries it: in quotes, with the backslashes before a quote
// doubled and the quote itself escaped.
std::wstring Quoted(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

HANDLE Inheritable(const std::wstring& name, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

ProgramRun RunCliProgram(const std::vector<std::string>& args) {
    return RunProgram(QUORVANE_CLI_PATH, args);
}

ProgramRun RunCliProgram(const std::vector<std::string>& args,
                         const std::function<void(pid_t)>& whileRunning) {
    return RunProgram(QUORVANE_CLI_PATH, args, whileRunning);
}

ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& args,
                      const std::function<void(pid_t)>& whileRunning) {
    const test::TempFolder folder;
    const std::string outPath = folder.Path("out");
    const std::string errPath = folder.Path("err");

    std::wstring commandLine = Quoted(Wide(path));
    for (const std::string& argument : args) {
        commandLine += L" " + Quoted(Wide(argument));
    }
    // Nobody answers: the program must not wait for a person at the test's console.
    const HANDLE in = Inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = Inheritable(Wide(outPath), GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = Inheritable(Wide(errPath), GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(Wide(path).c_str(), commandLine.data(), nullptr, nullptr,
                                        TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    ProgramRun run;
    if (!started) {
        run.err = "cannot start " + path;
        return run;
    }
    if (whileRunning) {
        whileRunning(static_cast<pid_t>(process.dwProcessId));
    }
    DWORD status = 0;
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    } else if (GetExitCodeProcess(process.hProcess, &status)) {
        run.status = static_cast<int>(status);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    run.out = test::ReadText(outPath);
    run.err = test::ReadText(errPath);
    return run;
}

} // namespace quorvane::cli
