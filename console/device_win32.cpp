// The console device on the Windows console: the screen buffer of the
// standard output handle.
//
// The grid is the top-left part of the screen buffer (not of the window): all
// its columns up to 256 and its first rows up to 234. Cells are written with
// WriteConsoleOutputA, so each byte goes to its cell as it is and the console
// shows it in its own code page. The visible console cursor follows the
// program cursor from a background thread; the main thread only publishes the
// program cursor, and wakes the thread when the visible cursor stands
// elsewhere. Until the first update the program cursor is the cursor measured
// at start-up, so the visible cursor stays put however long that update is in
// coming (a slow open of the file).
//
// A console control event (Ctrl+C...) is declined, and the system's default
// action ends the process: ExitProcess on the thread the system started for
// the event, which ends the program's other threads wherever they stand. A
// thread ended inside a system call may leave a lock of the system held, and
// the end then waits for it for good: under wine about one Ctrl+C in a
// hundred during a scan left the process hanging so, its last thread waiting
// for a lock of wine's that the ended main thread held. So the handler first
// has the main thread stop where it holds nothing: at its next update, which
// comes with every line of a scan, it ends the cursor thread and parks. Only
// a main thread that waits longer than a bound (for input) is ended where it
// waits.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "console/device.h"
#include "textio/io_error.h"

namespace {

// The cursor thread checks the program cursor at least this often, also when
// nobody wakes it.
constexpr DWORD CursorCheckMilliseconds = 250;

// Cells per WriteConsoleOutputA call: older consoles refuse requests above a
// 64 KiB transfer buffer.
constexpr int MaxCellsPerWrite = 8000;

// How long a control event waits for the main thread to park; past it the
// main thread waits for input, in a wait it can be ended in.
constexpr DWORD ParkBoundMilliseconds = 250;

// The cursor thread reads the program cursor whole, never a column of one
// position with the row of another.
static_assert(std::atomic<COORD>::is_always_lock_free);

// Everything the backend keeps, filled by OpenDevice.
struct ConsoleDevice {
    HANDLE output = INVALID_HANDLE_VALUE;
    std::vector<CHAR_INFO> cells;  // reused by every write
    COORD measuredCursor{0, 0};    // 0-based, the console cursor at start-up
    // Shared with the cursor thread (0-based): where the visible cursor
    // should stand, where the thread last put it, and whether the thread
    // should end.
    std::atomic<COORD> programCursor{COORD{0, 0}};
    std::atomic<COORD> visibleCursor{COORD{0, 0}};
    std::atomic<bool> stopCursorThread{false};
    HANDLE cursorThread = nullptr;
    HANDLE cursorEvent = nullptr;  // wakes the thread
    // Set by a control event: the main thread parks at its next update, and
    // then sets `mainParked` (manual-reset; null without a screen).
    std::atomic<bool> endNoted{false};
    HANDLE mainParked = nullptr;
    // The system's code of the write that failed; nothing is written after it.
    int failure = 0;
};

ConsoleDevice Device;

COORD ProgramCursorPosition(const Grid& grid) {
    return COORD{static_cast<SHORT>(grid.cursorColumn), static_cast<SHORT>(grid.cursorRow)};
}

bool SameCell(COORD a, COORD b) { return a.X == b.X && a.Y == b.Y; }

// Every event (Ctrl+C, Ctrl+Break, close, logoff, shutdown) is declined, so
// the system's default action ends the process, once the main thread has
// parked (or the bound has passed).
BOOL WINAPI DeclineControlEvent(DWORD) {
    Device.endNoted.store(true);
    if (Device.mainParked != nullptr) WaitForSingleObject(Device.mainParked, ParkBoundMilliseconds);
    return FALSE;
}

DWORD WINAPI FollowProgramCursor(LPVOID parameter) {
    ConsoleDevice& device = *static_cast<ConsoleDevice*>(parameter);
    // The visible cursor stands on the measured cursor: nothing to move yet.
    COORD shown = device.measuredCursor;
    for (;;) {
        WaitForSingleObject(device.cursorEvent, CursorCheckMilliseconds);
        if (device.stopCursorThread.load()) return 0;
        const COORD wanted = device.programCursor.load();
        if (SameCell(wanted, shown)) continue;
        if (SetConsoleCursorPosition(device.output, wanted)) {
            shown = wanted;
            device.visibleCursor.store(shown);
        }
    }
}

void EndCursorThread(ConsoleDevice& device) {
    if (device.cursorThread == nullptr) return;
    device.stopCursorThread.store(true);
    SetEvent(device.cursorEvent);
    WaitForSingleObject(device.cursorThread, INFINITE);
    CloseHandle(device.cursorThread);
    CloseHandle(device.cursorEvent);
    device.cursorThread = nullptr;
    device.cursorEvent = nullptr;
}

// The main thread at an update once a control event is noted: it writes
// nothing more and waits for the event's default action to end the process.
[[noreturn]] void ParkForTheEnd(ConsoleDevice& device) {
    EndCursorThread(device);
    SetEvent(device.mainParked);
    for (;;) Sleep(INFINITE);
}

// Called once the measured cursor is known, which the thread starts from.
void StartCursorThread(ConsoleDevice& device) {
    device.programCursor.store(device.measuredCursor);
    device.visibleCursor.store(device.measuredCursor);
    device.cursorEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);  // auto-reset
    if (device.cursorEvent == nullptr) return;
    device.cursorThread = CreateThread(nullptr, 0, FollowProgramCursor, &device, 0, nullptr);
    if (device.cursorThread == nullptr) {
        CloseHandle(device.cursorEvent);
        device.cursorEvent = nullptr;
    }
}

// Waking the thread costs a round trip to the console's server on every
// update, so only a cursor that has to move wakes it; a move the thread is
// making meanwhile is put right by its next check.
void PublishCursor(ConsoleDevice& device, const Grid& grid) {
    const COORD cursor = ProgramCursorPosition(grid);
    device.programCursor.store(cursor);
    if (device.cursorThread != nullptr) {
        if (!SameCell(cursor, device.visibleCursor.load())) SetEvent(device.cursorEvent);
    } else {
        // Without the thread the main thread keeps the cursor in step itself.
        SetConsoleCursorPosition(device.output, cursor);
    }
}

CHAR_INFO CharInfo(const Cell& cell) {
    CHAR_INFO info{};
    info.Char.AsciiChar = static_cast<CHAR>(cell.character);
    info.Attributes = cell.attribute;
    return info;
}

// Writes the cells of rows `rows` and columns `columns` (0-based, as the
// change record counts them and as the console does).
// Returns 0, or the system's code of a write that failed.
int WriteCells(ConsoleDevice& device, const Grid& grid, Span columns, Span rows) {
    const int width = Length(columns);
    const int rowsPerCall = std::max(1, MaxCellsPerWrite / width);
    for (int top = rows.start; top < rows.end; top += rowsPerCall) {
        const int bottom = std::min(rows.end, top + rowsPerCall);  // past the call's last row
        const int height = bottom - top;
        device.cells.resize(static_cast<std::size_t>(width) * height);
        CHAR_INFO* info = device.cells.data();
        for (int row = top; row < bottom; ++row) {
            for (int column = columns.start; column < columns.end; ++column) {
                *info++ = CharInfo(grid.cells[row][column]);
            }
        }
        SMALL_RECT region{static_cast<SHORT>(columns.start), static_cast<SHORT>(top),
                          static_cast<SHORT>(columns.end - 1), static_cast<SHORT>(bottom - 1)};
        if (!WriteConsoleOutputA(device.output, device.cells.data(),
                                 COORD{static_cast<SHORT>(width), static_cast<SHORT>(height)}, COORD{0, 0},
                                 &region)) {
            return static_cast<int>(GetLastError());
        }
    }
    return 0;
}

// Scrolls the grid's rows up, leaving the rows below the grid as they are.
void ScrollGrid(const ConsoleDevice& device, const Grid& grid, int lines) {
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
    ScrollConsoleScreenBufferA(device.output, &staying, &area, COORD{0, 0}, &fill);
}

// False when standard output is not a console: then nothing is ever written.
bool MeasureConsole(ConsoleDevice& device, DeviceMeasure& measure) {
    device.output = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (device.output == INVALID_HANDLE_VALUE || device.output == nullptr ||
        !GetConsoleScreenBufferInfo(device.output, &info)) {
        return false;
    }
    device.measuredCursor = info.dwCursorPosition;
    measure.columns = std::min<int>(info.dwSize.X, MaxGridColumns);
    measure.rows = std::min<int>(info.dwSize.Y, MaxGridRows);
    measure.cursorColumn = info.dwCursorPosition.X + 1;
    measure.cursorRow = info.dwCursorPosition.Y + 1;
    WORD attribute = 0x07;
    DWORD attributesRead = 0;
    if (ReadConsoleOutputAttribute(device.output, &attribute, 1, info.dwCursorPosition, &attributesRead) &&
        attributesRead == 1) {
        measure.attribute = static_cast<std::uint8_t>(attribute & 0xFF);
    }
    return true;
}

// Writes the smallest rectangle that holds every dirty span, in one call
// where the console takes it. The clean cells inside it already show what
// the grid holds; writing them again changes nothing.
int WriteDirtyRectangle(ConsoleDevice& device, const Grid& grid) {
    const GridChanges& changes = grid.changes;
    Span rows;
    Span columns;
    const Span changedRows = ChangedRows(changes);
    for (int row = changedRows.start; row < changedRows.end; ++row) {
        const Span dirty = ChangedColumns(changes, row);
        if (IsEmpty(dirty)) continue;
        Expand(rows, Span{row, row + 1});
        Expand(columns, dirty);
    }
    return IsEmpty(rows) ? 0 : WriteCells(device, grid, columns, rows);
}

}  // namespace

DeviceMeasure OpenDevice() {
    DeviceMeasure measure;
    if (MeasureConsole(Device, measure)) measure.kind = DeviceKind::Screen;
    // Without a screen no update comes to park at.
    if (measure.kind == DeviceKind::Screen) Device.mainParked = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(DeclineControlEvent, TRUE);
    if (measure.kind == DeviceKind::Screen) StartCursorThread(Device);
    return measure;
}

void ShowOnDevice(const Grid& grid) {
    if (Device.endNoted.load() && Device.mainParked != nullptr) ParkForTheEnd(Device);
    const GridChanges& changes = grid.changes;
    if (!GridHasChanges(grid)) {
        // A move of the cursor alone: the cursor thread picks it up on its
        // next check or with the next update, which wakes it.
        Device.programCursor.store(ProgramCursorPosition(grid));
        if (Device.cursorThread == nullptr)
            SetConsoleCursorPosition(Device.output, ProgramCursorPosition(grid));
        return;
    }
    if (Device.failure != 0) return;
    int failure = 0;
    if (GridCleared(changes)) {
        // The grid as it is now already holds everything that followed the clear.
        failure = WriteCells(Device, grid, Span{0, grid.columns}, Span{0, grid.rows});
    } else {
        if (changes.scrolls > 0 && changes.scrolls < grid.rows) ScrollGrid(Device, grid, changes.scrolls);
        failure = WriteDirtyRectangle(Device, grid);
    }
    for (int beep = 0; beep < changes.beeps; ++beep) MessageBeep(0);
    PublishCursor(Device, grid);
    if (failure != 0) {
        // The console output is a text stream: its failure is pending.
        Device.failure = failure;
        PendingIoError = failure;
    }
}

// The console keeps what was written on it through a stop or a resize of
// its window, and the program never takes plain lines here.
void WhileCallWaitsOnDevice(const Grid&, bool) {}

void WritePlainOnDevice(std::string_view) {}

void WakeDeviceAfter(int) {}

int DeviceWriteFailure() { return Device.failure; }

void CloseDevice(const Grid& grid) {
    EndCursorThread(Device);
    SetConsoleCursorPosition(Device.output, ProgramCursorPosition(grid));
}
