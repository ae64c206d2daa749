// Linked into zorvik_device_check.exe, beside the console device compiled
// there: the device calls SetEvent and WaitForSingleObject through kernel32's
// import pointers __imp_SetEvent and __imp_WaitForSingleObject, and this file
// defines those pointers itself, so that every call comes here first, is
// counted and goes on to kernel32's own function.

#include "tests/windows/cursor_wakes.h"

#include <windows.h>

std::atomic<int> WakeUps{0};
std::atomic<int> TimedWaitsBegun{0};
std::atomic<unsigned long> CursorThreadId{0};
std::atomic<bool> WaitWithoutTimeLimit{false};
std::atomic<int> ControlWaitsBegun{0};

namespace {

// kernel32's own definition of `name`.
template <typename Function>
Function Kernel32Function(const char* name) {
    const FARPROC found = GetProcAddress(GetModuleHandleA("kernel32.dll"), name);
    // Through the plain function pointer type, which converts to any other.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

BOOL WINAPI CountedSetEvent(HANDLE event) {
    static const auto setEvent = Kernel32Function<decltype(&SetEvent)>("SetEvent");
    ++WakeUps;
    return setEvent(event);
}

// The first thread to wait with a time limit is the cursor thread, which
// begins its waits as soon as the device is open; the control handler's
// thread is another.
DWORD WINAPI CountedWait(HANDLE handle, DWORD milliseconds) {
    static const auto wait = Kernel32Function<decltype(&WaitForSingleObject)>("WaitForSingleObject");
    if (milliseconds != INFINITE) {
        const unsigned long self = GetCurrentThreadId();
        unsigned long none = 0;
        CursorThreadId.compare_exchange_strong(none, self);
        if (CursorThreadId.load() == self) {
            ++TimedWaitsBegun;
            if (WaitWithoutTimeLimit.load()) milliseconds = INFINITE;
        } else {
            ++ControlWaitsBegun;
            milliseconds = INFINITE;
        }
    }
    return wait(handle, milliseconds);
}

}  // namespace

extern "C" {
decltype(&SetEvent) __imp_SetEvent = CountedSetEvent;
decltype(&WaitForSingleObject) __imp_WaitForSingleObject = CountedWait;
}
