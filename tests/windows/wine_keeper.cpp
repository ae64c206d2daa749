// A Windows program of the test suite: keeps the wine server of the Windows
// tests' prefix, and the helper processes it boots, running from before the
// first of those tests to after the last (wine_server.sh starts and ends it).
//
// Every program of a new server waits for the prefix's boot before its own
// code runs, so once this one runs the boot is done. It then opens the
// desktop, which wine's explorer.exe makes for the first program that asks
// and keeps while a program uses it, and says "ready" on standard output.
// Then it waits until it is ended.

#include <windows.h>

int main() {
    if (GetDesktopWindow() == nullptr) return 1;
    const char ready[] = "ready\n";
    DWORD written = 0;
    if (!WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), ready, sizeof ready - 1, &written, nullptr)) return 1;
    Sleep(INFINITE);
    return 0;
}
