#include "console/console.h"

#include <chrono>
#include <cstdint>
#include <string>

#include "console/device.h"
#include "console/grid.h"
#include "console/plain_lines.h"
#include "textio/io_error.h"

namespace {

Grid TheGrid;
DeviceKind Kind = DeviceKind::None;
// The grid is drawn: a screen. (Once a write to it failed the device takes
// nothing more, and the failure is pending.)
bool Drawing = false;

// The program cursor as the device was last told of it: the grid's column and
// row side by side, which the compiler loads and compares as one word.
struct CursorPlace {
    int column = 0;
    int row = 0;
    bool operator==(const CursorPlace&) const = default;
};
CursorPlace Shown;

CursorPlace CursorOf(const Grid& grid) { return CursorPlace{grid.cursorColumn, grid.cursorRow}; }

// Every screen operation that changes cells ends here: the device is given
// the changes, or the cursor's move alone.
inline void ShowGrid() {
    if (GridHasChanges(TheGrid)) {
        ShowOnDevice(TheGrid);
        GridForgetChanges(TheGrid);
    } else if (!(CursorOf(TheGrid) == Shown)) {
        ShowOnDevice(TheGrid);
    }
    Shown = CursorOf(TheGrid);
}

// Out of line, so that the scan's loop keeps its calls of the screen
// operations small enough to take in.
[[gnu::noinline]] void Show() { ShowGrid(); }

// A terminal that takes plain lines (console/plain_lines.h).
PlainLines Plain;

bool WritesPlainLines() { return PendingIoError == 0 && Kind == DeviceKind::PlainLines; }

std::int64_t NowMilliseconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

// While plain bytes are on their way, a signal that cuts the write short
// writes nothing more.
bool PlainWriteInFlight = false;

void WritePlain(const std::string& bytes) {
    if (bytes.empty()) return;
    PlainWriteInFlight = true;
    WritePlainOnDevice(bytes);
    PlainWriteInFlight = false;
}

// Where a signal cut a call short (the scan waits for data, or a write for
// room): the device acts on it, and draws at once what a stop or a resize
// disturbed, not with the next line; on a plain terminal the line held back
// goes out once it is due.
void WhileConsoleCallWaits(bool tookBytes) {
    if (Drawing) {
        WhileCallWaitsOnDevice(TheGrid, tookBytes);
    } else if (WritesPlainLines()) {
        WhileCallWaitsOnDevice(TheGrid, tookBytes);
        if (PlainWriteInFlight) return;
        std::string bytes;
        const int wake = PlainLineWhenDue(Plain, NowMilliseconds(), bytes);
        WritePlain(bytes);
        if (wake != 0) WakeDeviceAfter(wake);
    }
}

// The bytes of a plain text, kept from one to the next so that their room
// is reused.
std::string PlainTextBytes;

// Out of line and cold: on a terminal drawn on it is called only while an
// error is pending, and then writes nothing.
[[gnu::noinline, gnu::cold]] void WritePlainText(std::string_view text) {
    if (!WritesPlainLines()) return;
    PlainTextBytes.clear();
    const int wake = PlainText(Plain, text, NowMilliseconds(), PlainTextBytes);
    WritePlain(PlainTextBytes);
    if (wake != 0) WakeDeviceAfter(wake);
}

[[gnu::noinline, gnu::cold]] void WritePlainLine(std::string_view text) {
    if (!WritesPlainLines()) return;
    std::string bytes;
    PlainLineEnd(Plain, text, bytes);
    WritePlain(bytes);
}

}  // namespace

void StartConsole() {
    const DeviceMeasure measure = OpenDevice();
    Kind = measure.kind;
    Drawing = Kind == DeviceKind::Screen;
    Plain = PlainLines{};
    GridStart(TheGrid, measure.columns, measure.rows, measure.cursorColumn, measure.cursorRow,
              measure.attribute);
    Shown = CursorOf(TheGrid);
    if (Kind != DeviceKind::None) WhileCallWaits = WhileConsoleCallWaits;
}

bool OutputIsConsole() { return Kind != DeviceKind::None; }

int ConsoleWriteFailure() { return Kind == DeviceKind::None ? 0 : DeviceWriteFailure(); }

void ClearScreen() {
    if (!Drawing) return;  // nothing is drawn: no grid to keep
    GridClearScreen(TheGrid);
    Show();
}

void MoveCursor(std::uint8_t column, std::uint8_t row) {
    if (!Drawing) return;  // nothing is drawn: no grid to keep
    GridMoveCursor(TheGrid, column, row);
    if (GridHasChanges(TheGrid)) {
        Show();
        return;
    }
    // A move of the cursor alone, the one before every progress text: the
    // device notes it.
    if (CursorOf(TheGrid) == Shown) return;
    ShowOnDevice(TheGrid);
    Shown = CursorOf(TheGrid);
}

void SetTextColour(std::uint8_t colour) {
    if (Drawing) GridSetTextColour(TheGrid, colour);
}

namespace {

// The progress line's path, from the text to the device's write, in one
// body: everything it calls that is not kept out of line is taken in.
[[gnu::noinline, gnu::flatten]] void WriteTextAndShow(std::string_view text) {
    GridWriteText(TheGrid, text);
    ShowGrid();
}

}  // namespace

void WriteText(std::string_view text) {
    if (PendingIoError != 0 || !Drawing) {
        WritePlainText(text);
        return;
    }
    WriteTextAndShow(text);
}

void WriteLine(std::string_view text) {
    if (PendingIoError != 0 || !Drawing) {
        WritePlainLine(text);
        return;
    }
    GridWriteText(TheGrid, text);
    GridWriteText(TheGrid, "\r\n");
    Show();
}

void FinishConsole() {
    if (Kind == DeviceKind::None) return;
    WhileCallWaits = nullptr;
    // Once a write failed nothing is drawn; the device still gives the
    // terminal its settings back.
    CloseDevice(TheGrid);
}
