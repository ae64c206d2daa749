// A Windows program of the test suite: the console device on its own, run by
// the launcher on the console it prepared (--at places the console cursor).
//
// It stands in for a zorvik.exe whose first update is slow to come, as when
// the file lies on a network path that takes seconds to open: it opens the
// device and, showing nothing, waits past two wake-ups of the cursor thread.
// The visible cursor must still stand where it stood at start-up. Then it
// moves the program cursor, and while the main thread waits the visible
// cursor must follow.
//
// Then it checks when the main thread wakes the cursor thread
// (cursor_wakes.cpp counts the wake-ups and takes the time limit off the
// thread's waits, so that only a wake-up makes it move): an update that moves
// the cursor wakes it once, and the visible cursor follows; an update that
// leaves the cursor where the thread last put it wakes nobody.
//
// With the argument "idle" it checks instead that the cursor thread sleeps
// between wake-ups: its event resets itself when it wakes the thread (a
// manual-reset event would stay set, and the thread turn its loop without
// pause from then on). After a wake-up that moves the cursor, once the thread
// has made the move and begun its next wait, the thread's CPU time while the
// program is idle for a second must stay below a twentieth of that second.
// The second is the window of the measurement, not a wait for anything: the
// waits before it wait for what the thread has done.
//
// With the argument "unwritable" it checks what a failed write leaves. It
// makes a 256 x 234 screen buffer of its own, filled with '#', and sets as
// standard output a handle to it that may only read: every
// WriteConsoleOutputA through that handle fails. The first call is granted
// the writable handle (console_writes.cpp), so that of the eight calls a
// clear of the whole grid takes, the first writes rows 1-31 and the second
// fails: its code must be the device's failure and the pending I/O error,
// no further call is made, and the next update makes none either.
//
// With the argument "control" it checks what a console control event
// (Ctrl+C) does while the program runs: its handler waits for the main
// thread, which parks at its next update, before the event's default action
// ends the process. It sends the event itself (GenerateConsoleCtrlEvent) and
// waits until the handler's thread waits (cursor_wakes.cpp takes the time
// limit off that wait, so that only the park ends it); then it says so on
// standard error and shows an update, which must end the process with the
// default action's status (wine's 0). An update that comes back fails.
//
// Each failure is one line on standard error; the exit status is the number
// of failures.

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "console/device.h"
#include "console/grid.h"
#include "tests/windows/console_writes.h"
#include "tests/windows/cursor_wakes.h"
#include "textio/io_error.h"

namespace {

// Longer than two of the cursor thread's 250 ms checks.
constexpr DWORD FirstUpdateDelayMilliseconds = 600;
// Bounds on waits for something that happens at once, unless it never does.
constexpr DWORD FollowLimitMilliseconds = 10000;
// The idle check's window, and the most CPU time the cursor thread may use
// in it, in the 100-nanosecond units of GetThreadTimes: a thread that sleeps
// uses none that the system counts, one that turns its loop without pause a
// quarter of the second and more.
constexpr DWORD IdleWindowMilliseconds = 1000;
constexpr ULONGLONG MostIdleCpuTime = 50 * 10000;

int Failures = 0;

void Fail(const char* what, COORD found, int expectedColumn, int expectedRow) {
    std::fprintf(stderr, "%s: the visible cursor stands at %d,%d, not at %d,%d\n", what, found.X + 1,
                 found.Y + 1, expectedColumn, expectedRow);
    ++Failures;
}

COORD VisibleCursor(HANDLE output) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output, &info)) return COORD{-1, -1};
    return info.dwCursorPosition;
}

bool StandsAt(COORD cursor, int column, int row) { return cursor.X == column - 1 && cursor.Y == row - 1; }

// Polls until `done` holds or the follow limit has passed; false then.
template <typename Condition>
bool WaitUntil(Condition done) {
    for (DWORD waited = 0; !done(); waited += 10) {
        if (waited >= FollowLimitMilliseconds) return false;
        Sleep(10);
    }
    return true;
}

// Shows an update that changes a cell (the top-left one) and leaves the
// program cursor at column, row.
void ShowChangeWithCursorAt(Grid& grid, int column, int row) {
    GridMoveCursor(grid, 1, 1);
    GridWriteText(grid, grid.cells[0][0].character == 'x' ? "y" : "x");
    GridMoveCursor(grid, static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
    ShowOnDevice(grid);
    GridForgetChanges(grid);
}

void ExpectWakeUps(const char* what, int before, int expected) {
    const int found = WakeUps.load() - before;
    if (found == expected) return;
    std::fprintf(stderr, "%s: %d wake-ups of the cursor thread, not %d\n", what, found, expected);
    ++Failures;
}

Grid TheGrid;

// User and kernel time the thread has used, in 100-nanosecond units.
bool ThreadCpuTime(HANDLE thread, ULONGLONG& time) {
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return false;
    const auto units = [](FILETIME part) {
        return (static_cast<ULONGLONG>(part.dwHighDateTime) << 32) | part.dwLowDateTime;
    };
    time = units(kernel) + units(user);
    return true;
}

// The cursor thread's CPU time over an idle second after a wake-up.
void CheckCursorThreadIdles(HANDLE output, const DeviceMeasure& measure) {
    GridStart(TheGrid, measure.columns, measure.rows, measure.cursorColumn, measure.cursorRow,
              measure.attribute);
    if (!WaitUntil([] { return CursorThreadId.load() != 0; })) {
        std::fprintf(stderr, "the cursor thread began no wait\n");
        ++Failures;
        return;
    }
    const HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, CursorThreadId.load());
    if (thread == nullptr) {
        std::fprintf(stderr, "OpenThread failed (error %lu)\n", GetLastError());
        ++Failures;
        return;
    }
    const int column = measure.cursorColumn + 1;
    const int row = measure.cursorRow + 1;
    const int wakeUps = WakeUps.load();
    ShowChangeWithCursorAt(TheGrid, column, row);
    ExpectWakeUps("the update before the idle second", wakeUps, 1);
    if (!WaitUntil([&] { return StandsAt(VisibleCursor(output), column, row); })) {
        Fail("after the update before the idle second", VisibleCursor(output), column, row);
    }
    const int turnsAfterMove = TimedWaitsBegun.load();
    if (!WaitUntil([&] { return TimedWaitsBegun.load() > turnsAfterMove; })) {
        std::fprintf(stderr, "the cursor thread did not wait again after its move\n");
        ++Failures;
    }
    ULONGLONG before = 0;
    ULONGLONG after = 0;
    const int turnsBefore = TimedWaitsBegun.load();
    const bool measured = ThreadCpuTime(thread, before);
    Sleep(IdleWindowMilliseconds);
    if (!measured || !ThreadCpuTime(thread, after)) {
        std::fprintf(stderr, "GetThreadTimes failed (error %lu)\n", GetLastError());
        ++Failures;
    } else if (after - before > MostIdleCpuTime) {
        std::fprintf(stderr,
                     "the cursor thread used %llu ms of CPU time and turned %d times in an idle second\n",
                     (after - before) / 10000, TimedWaitsBegun.load() - turnsBefore);
        ++Failures;
    }
    CloseHandle(thread);
}

// The character of a cell of the screen buffer, '\0' when it cannot be read.
char CharacterAt(HANDLE buffer, SHORT column, SHORT row) {
    char character = '\0';
    DWORD read = 0;
    ReadConsoleOutputCharacterA(buffer, &character, 1, COORD{column, row}, &read);
    return read == 1 ? character : '\0';
}

int CheckFailedWrites() {
    constexpr SHORT Columns = 256;
    constexpr SHORT Rows = 234;
    // The device's calls take whole rows, at most 8000 cells.
    constexpr SHORT RowsPerCall = 8000 / Columns;
    const HANDLE buffer =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CONSOLE_TEXTMODE_BUFFER, nullptr);
    HANDLE readOnly = nullptr;
    DWORD filled = 0;
    if (buffer == INVALID_HANDLE_VALUE || !SetConsoleScreenBufferSize(buffer, COORD{Columns, Rows}) ||
        !FillConsoleOutputCharacterA(buffer, '#', Columns * Rows, COORD{0, 0}, &filled) ||
        !DuplicateHandle(GetCurrentProcess(), buffer, GetCurrentProcess(), &readOnly, GENERIC_READ, FALSE,
                         0) ||
        !SetStdHandle(STD_OUTPUT_HANDLE, readOnly)) {
        std::fprintf(stderr, "preparing the screen buffer failed (error %lu)\n", GetLastError());
        return 1;
    }
    GrantedOutput.store(buffer);
    WritesGranted.store(1);
    const DeviceMeasure measure = OpenDevice();
    if (measure.kind != DeviceKind::Screen || measure.columns != Columns || measure.rows != Rows) {
        std::fprintf(stderr, "OpenDevice measured a %d x %d grid (console: %d), not %d x %d\n",
                     measure.columns, measure.rows, measure.kind == DeviceKind::Screen, Columns, Rows);
        return 1;
    }
    GridStart(TheGrid, measure.columns, measure.rows, measure.cursorColumn, measure.cursorRow,
              measure.attribute);
    GridClearScreen(TheGrid);
    ShowOnDevice(TheGrid);
    GridForgetChanges(TheGrid);
    const int failure = DeviceWriteFailure();
    if (failure == 0) {
        std::fprintf(stderr, "the clear's failed write is not the device's failure\n");
        ++Failures;
    } else if (PendingIoError != failure) {
        std::fprintf(stderr, "the device's failure %d is not the pending I/O error (%d)\n", failure,
                     PendingIoError);
        ++Failures;
    }
    if (ConsoleWrites.load() != 2) {
        std::fprintf(stderr,
                     "the clear made %d calls of WriteConsoleOutputA, not 2 (the granted one, then the "
                     "one that failed)\n",
                     ConsoleWrites.load());
        ++Failures;
    }
    if (CharacterAt(buffer, 0, RowsPerCall - 1) != ' ' || CharacterAt(buffer, 0, RowsPerCall) != '#') {
        std::fprintf(stderr, "rows %d and %d hold '%c' and '%c', not the granted call's blank and '#'\n",
                     RowsPerCall, RowsPerCall + 1, CharacterAt(buffer, 0, RowsPerCall - 1),
                     CharacterAt(buffer, 0, RowsPerCall));
        ++Failures;
    }

    const int writesBefore = ConsoleWrites.load();
    GridMoveCursor(TheGrid, 1, 1);
    GridWriteText(TheGrid, "after the failure");
    ShowOnDevice(TheGrid);
    GridForgetChanges(TheGrid);
    if (ConsoleWrites.load() != writesBefore) {
        std::fprintf(stderr, "an update after the failed write made %d calls of WriteConsoleOutputA\n",
                     ConsoleWrites.load() - writesBefore);
        ++Failures;
    }
    CloseDevice(TheGrid);
    return Failures;
}

int CheckControlEvent(const DeviceMeasure& measure) {
    GridStart(TheGrid, measure.columns, measure.rows, measure.cursorColumn, measure.cursorRow,
              measure.attribute);
    // Two threads wait with a time limit: the cursor thread first.
    if (!WaitUntil([] { return CursorThreadId.load() != 0; })) {
        std::fprintf(stderr, "the cursor thread began no wait\n");
        return 1;
    }
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
        std::fprintf(stderr, "GenerateConsoleCtrlEvent failed (error %lu)\n", GetLastError());
        return 1;
    }
    if (!WaitUntil([] { return ControlWaitsBegun.load() != 0; })) {
        std::fprintf(stderr, "the control handler did not wait for the main thread\n");
        return 1;
    }
    std::fprintf(stderr, "the control handler waits\n");
    ShowChangeWithCursorAt(TheGrid, measure.cursorColumn, measure.cursorRow);
    std::fprintf(stderr, "an update after the control event came back\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "unwritable") == 0) return CheckFailedWrites();
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    const COORD start = VisibleCursor(output);
    if (start.X < 0) {
        std::fprintf(stderr, "standard output is not a console\n");
        return 1;
    }
    const DeviceMeasure measure = OpenDevice();
    const bool isConsole = measure.kind == DeviceKind::Screen;
    if (!isConsole || !StandsAt(start, measure.cursorColumn, measure.cursorRow)) {
        std::fprintf(stderr, "OpenDevice measured the cursor at %d,%d (console: %d), not at %d,%d\n",
                     measure.cursorColumn, measure.cursorRow, isConsole, start.X + 1, start.Y + 1);
        ++Failures;
    }

    if (argc > 1 && std::strcmp(argv[1], "idle") == 0) {
        CheckCursorThreadIdles(output, measure);
        CloseDevice(TheGrid);
        return Failures;
    }
    if (argc > 1 && std::strcmp(argv[1], "control") == 0) return Failures + CheckControlEvent(measure);

    Sleep(FirstUpdateDelayMilliseconds);
    const COORD beforeUpdate = VisibleCursor(output);
    if (!StandsAt(beforeUpdate, start.X + 1, start.Y + 1)) {
        Fail("before the first update", beforeUpdate, start.X + 1, start.Y + 1);
    }

    // One cell right of and below the start (the launcher keeps clear of the
    // grid's last row and column).
    GridStart(TheGrid, measure.columns, measure.rows, measure.cursorColumn, measure.cursorRow,
              measure.attribute);
    const int column = measure.cursorColumn + 1;
    const int row = measure.cursorRow + 1;
    GridMoveCursor(TheGrid, static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
    ShowOnDevice(TheGrid);
    GridForgetChanges(TheGrid);
    COORD followed = VisibleCursor(output);
    for (DWORD waited = 0; !StandsAt(followed, column, row) && waited < FollowLimitMilliseconds;
         waited += 10) {
        Sleep(10);
        followed = VisibleCursor(output);
    }
    if (!StandsAt(followed, column, row)) Fail("after a move of the program cursor", followed, column, row);

    // From the next turn of the thread on, only a wake-up moves the cursor.
    WaitWithoutTimeLimit.store(true);
    const int turns = TimedWaitsBegun.load();
    if (!WaitUntil([&] { return TimedWaitsBegun.load() > turns; })) {
        std::fprintf(stderr, "the cursor thread began no new wait\n");
        return Failures + 1;
    }

    int wakeUps = WakeUps.load();
    const int turnsBeforeMove = TimedWaitsBegun.load();
    ShowChangeWithCursorAt(TheGrid, start.X + 1, start.Y + 1);
    ExpectWakeUps("an update that moves the cursor", wakeUps, 1);
    if (!WaitUntil([&] { return StandsAt(VisibleCursor(output), start.X + 1, start.Y + 1); })) {
        Fail("after an update that moves the cursor", VisibleCursor(output), start.X + 1, start.Y + 1);
    }
    // The thread has made its move and noted it once it waits again.
    if (!WaitUntil([&] { return TimedWaitsBegun.load() > turnsBeforeMove; })) {
        std::fprintf(stderr, "the cursor thread did not wait again after its move\n");
        ++Failures;
    }
    wakeUps = WakeUps.load();
    ShowChangeWithCursorAt(TheGrid, start.X + 1, start.Y + 1);
    ExpectWakeUps("an update that leaves the cursor in place", wakeUps, 0);

    // Where the launcher's test expects it at the end.
    GridMoveCursor(TheGrid, static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
    CloseDevice(TheGrid);
    return Failures;
}
