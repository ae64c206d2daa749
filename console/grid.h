#pragma once

#include <cstdint>
#include <string_view>

// The screen as the program sees it: a grid of cells, a program cursor and a
// current attribute, with every byte rule of text output. It knows no device;
// a backend reads the changes recorded here and carries them to its screen.

constexpr int MaxGridColumns = 256;
constexpr int MaxGridRows = 234;

constexpr std::uint8_t BlankCharacter = 0x20;

struct Cell {
    std::uint8_t character = BlankCharacter;
    std::uint8_t attribute = 0x07;
    bool operator==(const Cell&) const = default;
};

// What happened to the grid since the backend last showed it. The device
// still holds the grid as it was at that time; applying, in this order, the
// clear, then `scrolls` scrolls of the whole grid, then the dirty cells,
// makes it equal to the grid.
//
// The bounds say where dirty cells can be, so that a backend, and forgetting
// the changes, look only there: every dirty row lies within firstDirtyRow to
// lastDirtyRow (0-based, empty when first > last), and every dirty cell of a
// dirty row within its dirtyColumns. A row inside the bounds may be clean;
// the columns of a clean row mean nothing.
struct DirtyColumns {
    std::int16_t first = 0;  // 0-based, inclusive
    std::int16_t last = -1;
};

struct GridChanges {
    bool cleared = false;
    int scrolls = 0;
    int beeps = 0;
    bool rowDirty[MaxGridRows] = {};
    bool cellDirty[MaxGridRows][MaxGridColumns] = {};
    int firstDirtyRow = MaxGridRows;
    int lastDirtyRow = -1;
    DirtyColumns dirtyColumns[MaxGridRows] = {};
};

struct Grid {
    int columns = 80;
    int rows = 24;
    int cursorColumn = 1;  // 1-based, always inside the grid
    int cursorRow = 1;
    std::uint8_t attribute = 0x07;
    Cell cells[MaxGridRows][MaxGridColumns];
    GridChanges changes;
};

// Sizes are capped to the limits above (and raised to at least 1); a cursor
// outside the grid is brought to its nearest cell.
void GridStart(Grid& grid, int columns, int rows, int cursorColumn, int cursorRow,
               std::uint8_t attribute);

void GridClearScreen(Grid& grid);
void GridMoveCursor(Grid& grid, std::uint8_t column, std::uint8_t row);
void GridSetTextColour(Grid& grid, std::uint8_t colour);
void GridWriteText(Grid& grid, std::string_view text);

bool GridHasChanges(const Grid& grid);
void GridForgetChanges(Grid& grid);

inline const Cell& CellAt(const Grid& grid, int column, int row) {
    return grid.cells[row - 1][column - 1];
}
