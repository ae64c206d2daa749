// The console device on a POSIX terminal: standard output when it is a tty.

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "console/device.h"
#include "console/terminal_render.h"
#include "textio/write_posix.h"

namespace {

int TerminalColumns = 80;
int TerminalRows = 24;
std::string Update;
// The program cursor moved but nothing has carried it to the terminal yet.
bool CursorPending = false;

void Send(const Grid& grid) {
    Update.clear();
    RenderGridUpdate(grid, TerminalColumns, TerminalRows, Update);
    WriteAll(STDOUT_FILENO, Update);
    CursorPending = false;
}

}  // namespace

DeviceMeasure OpenDevice() {
    DeviceMeasure measure;
    measure.isConsole = isatty(STDOUT_FILENO) == 1;
    if (!measure.isConsole) return measure;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        TerminalColumns = size.ws_col;
        TerminalRows = size.ws_row;
    }
    measure.columns = std::min(TerminalColumns, MaxGridColumns);
    measure.rows = std::min(TerminalRows, MaxGridRows);
    // Every path clears the screen before it draws, so the terminal is never
    // asked where its cursor is; a terminal cannot report a cell's colour, so
    // the start-up attribute is the one its default colours stand for.
    measure.cursorColumn = 1;
    measure.cursorRow = 1;
    measure.attribute = 0x07;
    return measure;
}

void ShowOnDevice(const Grid& grid) {
    // A move of the cursor alone goes out with the next update, which ends on
    // the program cursor anyway, or at the end: one write per progress line.
    // The program waits for nothing but file reads meanwhile.
    if (!GridHasChanges(grid)) {
        CursorPending = true;
        return;
    }
    Send(grid);
}

void CloseDevice(const Grid& grid) {
    // Every update already left the colours reset and the cursor on the
    // program cursor, unless the cursor moved since.
    if (CursorPending) Send(grid);
}
