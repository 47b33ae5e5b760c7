// The second process on Windows: CreateProcessA of this program's own file.
#include "tests/cases/run_self.h"

#include <windows.h>

int RunSelf(const std::vector<std::string>& arguments) {
    char program[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    // Zero means failure, and a length of MAX_PATH means the name was cut short, so both give -1.
    if (length == 0 || length >= MAX_PATH) return -1;
    // The path is quoted because it may hold spaces; the arguments follow unquoted, each after one
    // space.
    std::string command_line = std::string("\"") + program + "\"";
    for (const std::string& argument : arguments) command_line += " " + argument;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessA may write into the command line, so it gets command_line's writable buffer.
    if (!CreateProcessA(program, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    BOOL got = GetExitCodeProcess(process.hProcess, &code);
    // Both handles are closed only after the exit code has been read.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return got ? static_cast<int>(code) : -1;
}
