// Linked into zorvik_device_check.exe, beside the console device compiled
// there: the device calls WriteConsoleOutputA through kernel32's import
// pointer __imp_WriteConsoleOutputA, and this file defines that pointer
// itself, so that every call comes here first, is counted and goes on to
// kernel32's own function (with the granted handle while calls are granted).

#include "tests/windows/console_writes.h"

std::atomic<int> ConsoleWrites{0};
std::atomic<int> WritesGranted{0};
std::atomic<HANDLE> GrantedOutput{nullptr};

namespace {

BOOL WINAPI CountedWriteConsoleOutputA(HANDLE output, const CHAR_INFO* cells, COORD size, COORD first,
                                       PSMALL_RECT region) {
    static const auto write = reinterpret_cast<decltype(&WriteConsoleOutputA)>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "WriteConsoleOutputA")));
    ++ConsoleWrites;
    if (WritesGranted.load() > 0) {
        --WritesGranted;
        output = GrantedOutput.load();
    }
    return write(output, cells, size, first, region);
}

}  // namespace

extern "C" {
decltype(&WriteConsoleOutputA) __imp_WriteConsoleOutputA = CountedWriteConsoleOutputA;
}
