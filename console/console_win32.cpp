// The console device on the Windows console: the screen buffer of the
// standard output handle.
//
// The grid is the top-left part of the screen buffer (not of the window): all
// its columns up to 256 and its first rows up to 234. Cells are written with
// WriteConsoleOutputA, so each byte goes to its cell as it is and the console
// shows it in its own code page. The visible console cursor follows the
// program cursor from a background thread; the main thread only publishes the
// program cursor and wakes the thread.

#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "console/device.h"

namespace {

// The cursor thread checks the program cursor at least this often, also when
// nobody wakes it.
constexpr DWORD CursorCheckMilliseconds = 250;

// Cells per WriteConsoleOutputA call: older consoles refuse requests above a
// 64 KiB transfer buffer.
constexpr int MaxCellsPerWrite = 8000;

HANDLE Output = INVALID_HANDLE_VALUE;
std::vector<CHAR_INFO> CellBuffer;

HANDLE CursorThread = nullptr;
HANDLE CursorEvent = nullptr;
std::atomic<std::uint32_t> ProgramCursor{0};  // (column << 16) | row, 0-based
std::atomic<bool> CursorThreadStop{false};

COORD ProgramCursorPosition(const Grid& grid) {
    return COORD{static_cast<SHORT>(grid.cursorColumn - 1), static_cast<SHORT>(grid.cursorRow - 1)};
}

std::uint32_t PackCursor(const Grid& grid) {
    return static_cast<std::uint32_t>(grid.cursorColumn - 1) << 16 |
           static_cast<std::uint32_t>(grid.cursorRow - 1);
}

COORD UnpackCursor(std::uint32_t packed) {
    return COORD{static_cast<SHORT>(packed >> 16), static_cast<SHORT>(packed & 0xFFFF)};
}

// Every event (Ctrl+C, Ctrl+Break, close, logoff, shutdown) is declined, so
// the system's default action ends the process at once.
BOOL WINAPI DeclineControlEvent(DWORD) { return FALSE; }

DWORD WINAPI FollowProgramCursor(LPVOID) {
    std::uint32_t shown = 0xFFFFFFFF;
    for (;;) {
        WaitForSingleObject(CursorEvent, CursorCheckMilliseconds);
        if (CursorThreadStop.load()) return 0;
        const std::uint32_t wanted = ProgramCursor.load();
        if (wanted == shown) continue;
        if (SetConsoleCursorPosition(Output, UnpackCursor(wanted))) shown = wanted;
    }
}

void StartCursorThread() {
    CursorEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);  // auto-reset
    if (CursorEvent == nullptr) return;
    CursorThread = CreateThread(nullptr, 0, FollowProgramCursor, nullptr, 0, nullptr);
    if (CursorThread == nullptr) {
        CloseHandle(CursorEvent);
        CursorEvent = nullptr;
    }
}

void PublishCursor(const Grid& grid) {
    ProgramCursor.store(PackCursor(grid));
    if (CursorThread != nullptr) {
        SetEvent(CursorEvent);
    } else {
        // Without the thread the main thread keeps the cursor in step itself.
        SetConsoleCursorPosition(Output, ProgramCursorPosition(grid));
    }
}

CHAR_INFO CharInfo(const Cell& cell) {
    CHAR_INFO info{};
    info.Char.AsciiChar = static_cast<CHAR>(cell.character);
    info.Attributes = cell.attribute;
    return info;
}

// Writes the cells of columns first..last (1-based) of rows top..bottom.
void WriteCells(const Grid& grid, int first, int last, int top, int bottom) {
    const int width = last - first + 1;
    const int rowsPerCall = std::max(1, MaxCellsPerWrite / width);
    for (int row = top; row <= bottom; row += rowsPerCall) {
        const int callBottom = std::min(bottom, row + rowsPerCall - 1);
        const int height = callBottom - row + 1;
        CellBuffer.resize(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                CellBuffer[static_cast<std::size_t>(y) * width + x] =
                    CharInfo(CellAt(grid, first + x, row + y));
            }
        }
        SMALL_RECT region{static_cast<SHORT>(first - 1), static_cast<SHORT>(row - 1),
                          static_cast<SHORT>(last - 1), static_cast<SHORT>(callBottom - 1)};
        WriteConsoleOutputA(Output, CellBuffer.data(),
                            COORD{static_cast<SHORT>(width), static_cast<SHORT>(height)}, COORD{0, 0},
                            &region);
    }
}

// Scrolls the grid's rows up, leaving the rows below the grid as they are.
void ScrollGrid(const Grid& grid, int lines) {
    const SHORT right = static_cast<SHORT>(grid.columns - 1);
    const SHORT bottom = static_cast<SHORT>(grid.rows - 1);
    // The rows that stay move to the top; the rows they leave, up to the
    // grid's bottom, become blanks. The grid's rectangle clips the move.
    // (Moving the whole grid to a row above the buffer would say the same,
    // but wine's console then moves nothing.)
    const SMALL_RECT staying{0, static_cast<SHORT>(lines), right, bottom};
    const SMALL_RECT area{0, 0, right, bottom};
    CHAR_INFO fill{};
    fill.Char.AsciiChar = ' ';
    fill.Attributes = grid.attribute;
    ScrollConsoleScreenBufferA(Output, &staying, &area, COORD{0, 0}, &fill);
}

// False when standard output is not a console: then nothing is ever written.
bool MeasureConsole(DeviceMeasure& measure) {
    Output = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (Output == INVALID_HANDLE_VALUE || Output == nullptr || !GetConsoleScreenBufferInfo(Output, &info)) {
        return false;
    }
    measure.columns = std::min<int>(info.dwSize.X, MaxGridColumns);
    measure.rows = std::min<int>(info.dwSize.Y, MaxGridRows);
    measure.cursorColumn = info.dwCursorPosition.X + 1;
    measure.cursorRow = info.dwCursorPosition.Y + 1;
    WORD attribute = 0x07;
    DWORD attributesRead = 0;
    if (ReadConsoleOutputAttribute(Output, &attribute, 1, info.dwCursorPosition, &attributesRead) &&
        attributesRead == 1) {
        measure.attribute = static_cast<std::uint8_t>(attribute & 0xFF);
    }
    return true;
}

// Writes the smallest rectangle that holds every dirty cell, in one call
// where the console takes it. The clean cells inside it already show what
// the grid holds; writing them again changes nothing.
void WriteDirtyRectangle(const Grid& grid) {
    const GridChanges& changes = grid.changes;
    int top = 0;
    int bottom = 0;
    int first = grid.columns + 1;
    int last = 0;
    for (int row = changes.firstDirtyRow + 1; row <= changes.lastDirtyRow + 1; ++row) {
        if (!changes.rowDirty[row - 1]) continue;
        const bool* dirty = changes.cellDirty[row - 1];
        // The row's bounds hold its dirty cells; narrow them to the outermost.
        const DirtyColumns bounds = changes.dirtyColumns[row - 1];
        const int rowFirst = static_cast<int>(std::find(dirty + bounds.first, dirty + bounds.last + 1, true) - dirty) + 1;
        if (rowFirst > bounds.last + 1) continue;
        int rowLast = bounds.last + 1;
        while (rowLast > rowFirst && !dirty[rowLast - 1]) --rowLast;
        if (top == 0) top = row;
        bottom = row;
        first = std::min(first, rowFirst);
        last = std::max(last, rowLast);
    }
    if (top != 0) WriteCells(grid, first, last, top, bottom);
}

}  // namespace

DeviceMeasure OpenDevice() {
    DeviceMeasure measure;
    measure.isConsole = MeasureConsole(measure);
    SetConsoleCtrlHandler(DeclineControlEvent, TRUE);
    if (measure.isConsole) StartCursorThread();
    return measure;
}

void ShowOnDevice(const Grid& grid) {
    const GridChanges& changes = grid.changes;
    if (!GridHasChanges(grid)) {
        // A move of the cursor alone: the cursor thread picks it up on its
        // next check or with the next update, which wakes it.
        ProgramCursor.store(PackCursor(grid));
        if (CursorThread == nullptr) SetConsoleCursorPosition(Output, ProgramCursorPosition(grid));
        return;
    }
    if (changes.cleared) {
        // The grid as it is now already holds everything that followed the clear.
        WriteCells(grid, 1, grid.columns, 1, grid.rows);
    } else {
        if (changes.scrolls > 0 && changes.scrolls < grid.rows) ScrollGrid(grid, changes.scrolls);
        WriteDirtyRectangle(grid);
    }
    for (int beep = 0; beep < changes.beeps; ++beep) MessageBeep(0);
    PublishCursor(grid);
}

void CloseDevice(const Grid& grid) {
    if (CursorThread != nullptr) {
        CursorThreadStop.store(true);
        SetEvent(CursorEvent);
        WaitForSingleObject(CursorThread, INFINITE);
        CloseHandle(CursorThread);
        CloseHandle(CursorEvent);
        CursorThread = nullptr;
        CursorEvent = nullptr;
    }
    SetConsoleCursorPosition(Output, ProgramCursorPosition(grid));
}
