#include "tests/app/memory_device.h"

#include <algorithm>

MemoryDevice Device;

namespace {

// Brings the device's own screen from the grid as last shown to `grid`, by
// the change record alone: the clear, the scrolls, then the dirty cells.
void ApplyChanges(Grid& screen, const Grid& grid) {
    const GridChanges& changes = grid.changes;
    screen.columns = grid.columns;
    screen.rows = grid.rows;
    if (changes.cleared) {
        std::copy(&grid.cells[0][0], &grid.cells[0][0] + MaxGridRows * MaxGridColumns, &screen.cells[0][0]);
    } else {
        for (int scroll = 0; scroll < std::min(changes.scrolls, grid.rows); ++scroll) {
            for (int row = 1; row < grid.rows; ++row) {
                std::copy(screen.cells[row], screen.cells[row] + grid.columns, screen.cells[row - 1]);
            }
            // The row that comes in is dirty, whatever is put here.
            std::fill(screen.cells[grid.rows - 1], screen.cells[grid.rows - 1] + grid.columns,
                      Cell{'?', 0x00});
        }
        for (int row = 0; row < grid.rows; ++row) {
            if (!changes.rowDirty[row]) continue;
            for (int column = 0; column < grid.columns; ++column) {
                if (changes.cellDirty[row][column]) screen.cells[row][column] = grid.cells[row][column];
            }
        }
    }
    screen.cursorColumn = grid.cursorColumn;
    screen.cursorRow = grid.cursorRow;
    screen.attribute = grid.attribute;
}

}  // namespace

void ResetMemoryDevice(bool isConsole, int columns, int rows) {
    Device = MemoryDevice{};
    Device.measure.isConsole = isConsole;
    Device.measure.columns = columns;
    Device.measure.rows = rows;
    Device.measure.cursorColumn = 1;
    Device.measure.cursorRow = 1;
    Device.measure.attribute = 0x07;
}

std::string RowText(const Grid& grid, int row) {
    std::string text;
    for (int column = 1; column <= grid.columns; ++column) {
        text.push_back(static_cast<char>(CellAt(grid, column, row).character));
    }
    const std::size_t end = text.find_last_not_of(static_cast<char>(BlankCharacter));
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

DeviceMeasure OpenDevice() {
    // What the screen held before the program: junk that only a clear, or
    // the cells the program writes, replace.
    Device.screen = std::make_unique<Grid>();
    GridStart(*Device.screen, Device.measure.columns, Device.measure.rows, 1, 1, 0x07);
    for (auto& row : Device.screen->cells) std::fill(std::begin(row), std::end(row), Cell{'#', 0x5A});
    return Device.measure;
}

void ShowOnDevice(const Grid& grid) {
    ApplyChanges(*Device.screen, grid);
    ++Device.shows;
    if (Device.watchedRow == 0) return;
    std::string text = RowText(*Device.screen, Device.watchedRow);
    if (Device.watched.empty() || Device.watched.back() != text) Device.watched.push_back(std::move(text));
}

void CloseDevice(const Grid& grid) {
    Device.screen->cursorColumn = grid.cursorColumn;
    Device.screen->cursorRow = grid.cursorRow;
    Device.closingAttribute = grid.attribute;
    ++Device.closes;
}
