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
// Each failure is one line on standard error; the exit status is the number
// of failures.

#include <windows.h>

#include <cstdio>

#include "console/device.h"
#include "console/grid.h"
#include "tests/windows/cursor_wakes.h"

namespace {

// Longer than two of the cursor thread's 250 ms checks.
constexpr DWORD FirstUpdateDelayMilliseconds = 600;
// Bounds on waits for something that happens at once, unless it never does.
constexpr DWORD FollowLimitMilliseconds = 10000;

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

}  // namespace

int main() {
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
