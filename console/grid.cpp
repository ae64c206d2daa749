#include "console/grid.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint8_t CarriageReturn = 13;
constexpr std::uint8_t LineFeed = 10;
constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t Bell = 7;

void SetCell(Grid& grid, int column, int row, Cell cell) {
    Cell& target = grid.cells[row - 1][column - 1];
    if (target == cell) return;
    target = cell;
    grid.changes.cellDirty[row - 1][column - 1] = true;
    grid.changes.rowDirty[row - 1] = true;
}

void ScrollUp(Grid& grid) {
    const int rows = grid.rows;
    GridChanges& changes = grid.changes;
    std::memmove(&grid.cells[0], &grid.cells[1], sizeof grid.cells[0] * (rows - 1));
    std::memmove(&changes.cellDirty[0], &changes.cellDirty[1],
                 sizeof changes.cellDirty[0] * (rows - 1));
    std::memmove(&changes.rowDirty[0], &changes.rowDirty[1], sizeof changes.rowDirty[0] * (rows - 1));
    // The row that comes in is dirty whatever it holds: what a device fills it
    // with is the device's business.
    const Cell blank{BlankCharacter, grid.attribute};
    for (int column = 0; column < grid.columns; ++column) {
        grid.cells[rows - 1][column] = blank;
        changes.cellDirty[rows - 1][column] = true;
    }
    changes.rowDirty[rows - 1] = true;
    ++changes.scrolls;
}

void LineDown(Grid& grid) {
    if (grid.cursorRow == grid.rows) {
        ScrollUp(grid);
    } else {
        ++grid.cursorRow;
    }
}

}  // namespace

void GridStart(Grid& grid, int columns, int rows, int cursorColumn, int cursorRow,
               std::uint8_t attribute) {
    grid.columns = std::clamp(columns, 1, MaxGridColumns);
    grid.rows = std::clamp(rows, 1, MaxGridRows);
    grid.cursorColumn = std::clamp(cursorColumn, 1, grid.columns);
    grid.cursorRow = std::clamp(cursorRow, 1, grid.rows);
    grid.attribute = attribute;
    const Cell blank{BlankCharacter, attribute};
    for (auto& row : grid.cells) std::fill(std::begin(row), std::end(row), blank);
    GridForgetChanges(grid);
}

void GridClearScreen(Grid& grid) {
    const Cell blank{BlankCharacter, grid.attribute};
    for (int row = 0; row < grid.rows; ++row) {
        std::fill(grid.cells[row], grid.cells[row] + grid.columns, blank);
    }
    // A clear replaces everything before it.
    const int beeps = grid.changes.beeps;
    GridForgetChanges(grid);
    grid.changes.cleared = true;
    grid.changes.beeps = beeps;
    grid.cursorColumn = 1;
    grid.cursorRow = 1;
}

void GridMoveCursor(Grid& grid, std::uint8_t column, std::uint8_t row) {
    if (column == 0 || row == 0 || column > grid.columns || row > grid.rows) return;
    grid.cursorColumn = column;
    grid.cursorRow = row;
}

void GridSetTextColour(Grid& grid, std::uint8_t colour) {
    if (colour > 15) colour = static_cast<std::uint8_t>((colour & 15) | 0x80);
    grid.attribute = static_cast<std::uint8_t>((grid.attribute & 0x70) | colour);
}

void GridWriteText(Grid& grid, std::string_view text) {
    for (char signedByte : text) {
        const auto byte = static_cast<std::uint8_t>(signedByte);
        switch (byte) {
            case CarriageReturn:
                grid.cursorColumn = 1;
                break;
            case LineFeed:
                LineDown(grid);
                break;
            case Backspace:
                if (grid.cursorColumn > 1) --grid.cursorColumn;
                break;
            case Bell:
                ++grid.changes.beeps;
                break;
            default:
                SetCell(grid, grid.cursorColumn, grid.cursorRow, Cell{byte, grid.attribute});
                if (grid.cursorColumn == grid.columns) {
                    grid.cursorColumn = 1;
                    LineDown(grid);
                } else {
                    ++grid.cursorColumn;
                }
                break;
        }
    }
}

bool GridHasChanges(const Grid& grid) {
    const GridChanges& changes = grid.changes;
    if (changes.cleared || changes.scrolls > 0 || changes.beeps > 0) return true;
    return std::any_of(changes.rowDirty, changes.rowDirty + grid.rows, [](bool dirty) { return dirty; });
}

void GridForgetChanges(Grid& grid) {
    GridChanges& changes = grid.changes;
    changes.cleared = false;
    changes.scrolls = 0;
    changes.beeps = 0;
    for (int row = 0; row < grid.rows; ++row) {
        if (!changes.rowDirty[row]) continue;
        changes.rowDirty[row] = false;
        std::fill(changes.cellDirty[row], changes.cellDirty[row] + grid.columns, false);
    }
}
