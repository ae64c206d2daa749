#include "console/console.h"

#include <string>

#include "console/device.h"
#include "console/grid.h"
#include "textio/io_error.h"

namespace {

Grid TheGrid;
DeviceKind Kind = DeviceKind::None;
// The grid is drawn: a screen. (Once a write to it failed the device takes
// nothing more, and the failure is pending.)
bool Drawing = false;
int ShownColumn = 0;
int ShownRow = 0;

// Out of line: every screen operation that changes cells ends here, and the
// scan's loop keeps its calls of them small enough to take in.
[[gnu::noinline]] void Show() {
    if (GridHasChanges(TheGrid)) {
        ShowOnDevice(TheGrid);
        GridForgetChanges(TheGrid);
    } else if (TheGrid.cursorColumn != ShownColumn || TheGrid.cursorRow != ShownRow) {
        ShowOnDevice(TheGrid);
    }
    ShownColumn = TheGrid.cursorColumn;
    ShownRow = TheGrid.cursorRow;
}

// While the scan waits for data the device draws what a stop or a resize
// disturbed at once, not with the next line.
void RefreshWhileReadWaits() {
    if (Drawing) RefreshDevice(TheGrid);
}

// A terminal that takes plain lines: the line being written, which
// WriteText gives (the progress text, given again for every line), and
// whether it went out as it stands.
std::string PlainLine;
bool PlainLineShown = true;

bool WritesPlainLines() { return PendingIoError == 0 && Kind == DeviceKind::PlainLines; }

// Plain text: printable ASCII as it is, and the four bytes that act on the
// screen too (CR, LF, BS, BEL); every other byte, ESC among them, a '?'.
void AppendPlain(std::string& bytes, std::string_view text) {
    for (const char byte : text) {
        const auto code = static_cast<unsigned char>(byte);
        const bool shown =
            (code >= 0x20 && code <= 0x7E) || code == '\r' || code == '\n' || code == '\b' || code == '\a';
        bytes.push_back(shown ? byte : '?');
    }
}

// The line being written, after a CR, over what went out of it before.
void AppendPlainLine(std::string& bytes) {
    bytes.push_back('\r');
    AppendPlain(bytes, PlainLine);
    PlainLineShown = true;
}

// WriteText on a plain terminal: the text becomes the line being written,
// which goes out a few times a second, and whole before the line ends.
[[gnu::noinline, gnu::cold]] void WritePlainText(std::string_view text) {
    if (!WritesPlainLines()) return;
    PlainLine.assign(text);
    PlainLineShown = false;
    if (!PlainRewriteDueOnDevice()) return;
    std::string bytes;
    AppendPlainLine(bytes);
    WritePlainOnDevice(bytes);
}

// WriteLine on a plain terminal: the line being written as it stands now,
// then the text, then CR LF.
[[gnu::noinline, gnu::cold]] void WritePlainLine(std::string_view text) {
    if (!WritesPlainLines()) return;
    std::string bytes;
    if (!PlainLineShown) AppendPlainLine(bytes);
    PlainLine.clear();
    AppendPlain(bytes, text);
    bytes.append("\r\n");
    WritePlainOnDevice(bytes);
}

}  // namespace

void StartConsole() {
    const DeviceMeasure measure = OpenDevice();
    Kind = measure.kind;
    Drawing = Kind == DeviceKind::Screen;
    PlainLine.clear();
    PlainLineShown = true;
    GridStart(TheGrid, measure.columns, measure.rows, measure.cursorColumn, measure.cursorRow,
              measure.attribute);
    ShownColumn = TheGrid.cursorColumn;
    ShownRow = TheGrid.cursorRow;
    if (Drawing) WhileReadWaits = RefreshWhileReadWaits;
}

bool OutputIsConsole() { return Kind != DeviceKind::None; }

bool OutputTakesPlainLines() { return Kind == DeviceKind::PlainLines; }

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
    if (TheGrid.cursorColumn == ShownColumn && TheGrid.cursorRow == ShownRow) return;
    ShowOnDevice(TheGrid);
    ShownColumn = TheGrid.cursorColumn;
    ShownRow = TheGrid.cursorRow;
}

void SetTextColour(std::uint8_t colour) {
    if (Drawing) GridSetTextColour(TheGrid, colour);
}

void WriteText(std::string_view text) {
    if (PendingIoError != 0 || !Drawing) {
        WritePlainText(text);
        return;
    }
    GridWriteText(TheGrid, text);
    Show();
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
    WhileReadWaits = nullptr;
    // Once a write failed nothing is drawn; the device still gives the
    // terminal its settings back.
    CloseDevice(TheGrid);
}
