#pragma once

#include <cstdint>
#include <string_view>

#include "console/cell.h"

// The screen as the program sees it: a grid of cells, a program cursor and a
// current attribute, with every byte rule of text output. It knows no device;
// a backend reads the changes recorded here and carries them to its screen.

constexpr int MaxGridColumns = 256;
constexpr int MaxGridRows = 234;

// What happened to the grid since the backend last showed it. The device
// still holds the grid as it was at that time; applying, in this order, the
// clear, then `scrolls` scrolls of the whole grid, then the grid's cells in
// every row's dirty span, makes it equal to the grid.
//
// Spans index grid.cells: rows and columns from 0. A row's span holds every
// cell of the row that changed, and may hold unchanged cells between them;
// it is empty for a row with no change. `rows` holds every row whose span is
// not empty, so that a backend, and forgetting the changes, look only there.
struct GridChanges {
    bool cleared = false;
    int scrolls = 0;
    int beeps = 0;
    Span rows;
    Span columns[MaxGridRows];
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
void GridStart(Grid& grid, int columns, int rows, int cursorColumn, int cursorRow, std::uint8_t attribute);

void GridClearScreen(Grid& grid);
void GridMoveCursor(Grid& grid, std::uint8_t column, std::uint8_t row);
void GridSetTextColour(Grid& grid, std::uint8_t colour);
void GridWriteText(Grid& grid, std::string_view text);

// `view` becomes `rows` rows of `grid` from `firstRow` (1-based) on, as a grid
// of its own with nothing recorded: the cells, the attribute, and the cursor
// on the same cell of the grid (within the view). Requires: those rows lie in
// the grid.
void GridViewRows(Grid& view, const Grid& grid, int firstRow, int rows);

bool GridHasChanges(const Grid& grid);
void GridForgetChanges(Grid& grid);

inline const Cell& CellAt(const Grid& grid, int column, int row) { return grid.cells[row - 1][column - 1]; }
