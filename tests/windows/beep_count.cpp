// Linked into zorvik_beep_check.exe, the whole program built once more:
// the program calls MessageBeep through user32's import pointer
// __imp_MessageBeep, and this file defines that pointer itself, so the
// linker takes it instead of user32's and every beep comes here. Each beep
// becomes one line "MessageBeep TYPE" on standard error, in the order of
// the run, and the console stays silent.

#include <windows.h>

#include <cstdio>

namespace {

BOOL WINAPI WriteBeepLine(UINT type) {
    char line[32];
    const int length = std::snprintf(line, sizeof line, "MessageBeep %u\n", type);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
    return TRUE;
}

}  // namespace

extern "C" {
decltype(&MessageBeep) __imp_MessageBeep = WriteBeepLine;
}
