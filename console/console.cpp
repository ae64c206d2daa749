#include "console/console.h"

#include "console/device.h"
#include "console/grid.h"
#include "textio/io_error.h"

namespace {

Grid TheGrid;
bool IsConsole = false;
int ShownColumn = 0;
int ShownRow = 0;

void Show() {
    const bool cursorMoved = TheGrid.cursorColumn != ShownColumn || TheGrid.cursorRow != ShownRow;
    if (GridHasChanges(TheGrid)) {
        ShowOnDevice(TheGrid);
        GridForgetChanges(TheGrid);
    } else if (cursorMoved) {
        ShowOnDevice(TheGrid);
    }
    ShownColumn = TheGrid.cursorColumn;
    ShownRow = TheGrid.cursorRow;
}

}  // namespace

void StartConsole() {
    const DeviceMeasure measure = OpenDevice();
    IsConsole = measure.isConsole;
    GridStart(TheGrid, measure.columns, measure.rows, measure.cursorColumn, measure.cursorRow,
              measure.attribute);
    ShownColumn = TheGrid.cursorColumn;
    ShownRow = TheGrid.cursorRow;
}

bool OutputIsConsole() { return IsConsole; }

void ClearScreen() {
    if (!IsConsole) return;  // nothing is ever drawn: no grid to keep
    GridClearScreen(TheGrid);
    Show();
}

void MoveCursor(std::uint8_t column, std::uint8_t row) {
    if (!IsConsole) return;  // nothing is ever drawn: no grid to keep
    GridMoveCursor(TheGrid, column, row);
    Show();
}

void SetTextColour(std::uint8_t colour) {
    if (IsConsole) GridSetTextColour(TheGrid, colour);
}

void WriteText(std::string_view text) {
    if (PendingIoError != 0 || !IsConsole) return;
    GridWriteText(TheGrid, text);
    Show();
}

void WriteLine(std::string_view text) {
    if (PendingIoError != 0 || !IsConsole) return;
    GridWriteText(TheGrid, text);
    GridWriteText(TheGrid, "\r\n");
    Show();
}

void FinishConsole() {
    if (IsConsole) CloseDevice(TheGrid);
}
