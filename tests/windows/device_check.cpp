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
// Each failure is one line on standard error; the exit status is the number
// of failures.

#include <windows.h>

#include <cstdio>

#include "console/device.h"
#include "console/grid.h"

namespace {

// Longer than two of the cursor thread's 250 ms checks.
constexpr DWORD FirstUpdateDelayMilliseconds = 600;
constexpr DWORD FollowLimitMilliseconds = 2000;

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
    if (!measure.isConsole || !StandsAt(start, measure.cursorColumn, measure.cursorRow)) {
        std::fprintf(stderr, "OpenDevice measured the cursor at %d,%d (console: %d), not at %d,%d\n",
                     measure.cursorColumn, measure.cursorRow, measure.isConsole, start.X + 1, start.Y + 1);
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

    CloseDevice(TheGrid);
    return Failures;
}
