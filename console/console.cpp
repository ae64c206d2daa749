#include "console/console.h"

#include <string>

#include "console/device.h"
#include "console/grid.h"
#include "textio/io_error.h"

namespace {

Grid TheGrid;
DeviceKind Kind = DeviceKind::None;
// The grid is drawn: a screen whose writes have not failed.
bool Drawing = false;
int WriteFailure = 0;
int ShownColumn = 0;
int ShownRow = 0;

// A failed write is the console stream's failure: it becomes the pending
// code, and the device takes nothing more.
void Note(int failure) {
    if (failure == 0) return;
    WriteFailure = failure;
    PendingIoError = failure;
    Drawing = false;
}

void Show() {
    const bool cursorMoved = TheGrid.cursorColumn != ShownColumn || TheGrid.cursorRow != ShownRow;
    if (GridHasChanges(TheGrid)) {
        Note(ShowOnDevice(TheGrid));
        GridForgetChanges(TheGrid);
    } else if (cursorMoved) {
        Note(ShowOnDevice(TheGrid));
    }
    ShownColumn = TheGrid.cursorColumn;
    ShownRow = TheGrid.cursorRow;
}

// While the scan waits for data the device draws what a stop or a resize
// disturbed at once, not with the next line.
void RefreshWhileReadWaits() {
    if (Drawing) Note(RefreshDevice(TheGrid));
}

// Plain text: printable ASCII as it is, and the four bytes that act on the
// screen too (CR, LF, BS, BEL); every other byte, ESC among them, a '?'.
void WritePlain(std::string_view text, bool lineEnd) {
    if (PendingIoError != 0 || Kind != DeviceKind::PlainLines || WriteFailure != 0) return;
    std::string bytes;
    bytes.reserve(text.size() + 2);
    for (const char byte : text) {
        const auto code = static_cast<unsigned char>(byte);
        const bool shown =
            (code >= 0x20 && code <= 0x7E) || code == '\r' || code == '\n' || code == '\b' || code == '\a';
        bytes.push_back(shown ? byte : '?');
    }
    if (lineEnd) bytes.append("\r\n");
    Note(WritePlainOnDevice(bytes));
}

}  // namespace

void StartConsole() {
    const DeviceMeasure measure = OpenDevice();
    Kind = measure.kind;
    Drawing = Kind == DeviceKind::Screen;
    WriteFailure = 0;
    GridStart(TheGrid, measure.columns, measure.rows, measure.cursorColumn, measure.cursorRow,
              measure.attribute);
    ShownColumn = TheGrid.cursorColumn;
    ShownRow = TheGrid.cursorRow;
    if (Drawing) WhileReadWaits = RefreshWhileReadWaits;
}

bool OutputIsConsole() { return Kind != DeviceKind::None; }

bool OutputTakesPlainLines() { return Kind == DeviceKind::PlainLines; }

bool PlainRewriteDue() { return Kind == DeviceKind::PlainLines && PlainRewriteDueOnDevice(); }

int ConsoleWriteFailure() { return WriteFailure; }

void ClearScreen() {
    if (!Drawing) return;  // nothing is drawn: no grid to keep
    GridClearScreen(TheGrid);
    Show();
}

void MoveCursor(std::uint8_t column, std::uint8_t row) {
    if (!Drawing) return;  // nothing is drawn: no grid to keep
    GridMoveCursor(TheGrid, column, row);
    Show();
}

void SetTextColour(std::uint8_t colour) {
    if (Drawing) GridSetTextColour(TheGrid, colour);
}

void WriteText(std::string_view text) {
    if (PendingIoError != 0 || !Drawing) {
        WritePlain(text, false);
        return;
    }
    GridWriteText(TheGrid, text);
    Show();
}

void WriteLine(std::string_view text) {
    if (PendingIoError != 0 || !Drawing) {
        WritePlain(text, true);
        return;
    }
    GridWriteText(TheGrid, text);
    GridWriteText(TheGrid, "\r\n");
    Show();
}

void FinishConsole() {
    if (Kind == DeviceKind::None) return;
    WhileReadWaits = nullptr;
    // Once a write failed nothing is drawn; the device still gives the
    // terminal its settings back.
    static_cast<void>(CloseDevice(TheGrid));
}
