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

// Everything here counts from 0, the cursor as the cells and spans do. The
// console counts from 1 (MoveCursor, DeviceMeasure): GridStart and
// GridMoveCursor take its numbers and are the one place they are converted.
struct Grid {
    int columns = 80;
    int rows = 24;
    int cursorColumn = 0;  // always inside the grid
    int cursorRow = 0;
    std::uint8_t attribute = 0x07;
    Cell cells[MaxGridRows][MaxGridColumns];
    GridChanges changes;
};

// Sizes are capped to the limits above (and raised to at least 1); the
// cursor is the console's, from 1 (DeviceMeasure's), and one outside the grid
// is brought to its nearest cell.
void GridStart(Grid& grid, int columns, int rows, int cursorColumn, int cursorRow, std::uint8_t attribute);

void GridClearScreen(Grid& grid);
// The console's MoveCursor: from 1; a column or row of 0, or one past the
// grid, leaves the cursor where it is.
void GridMoveCursor(Grid& grid, std::uint8_t column, std::uint8_t row);
void GridSetTextColour(Grid& grid, std::uint8_t colour);
void GridWriteText(Grid& grid, std::string_view text);

// `view` becomes `rows` rows of `grid` from `firstRow` on, as a grid of its
// own with nothing recorded: the cells, the attribute, and the cursor on the
// same cell of the grid (within the view). Requires: those rows lie in the
// grid.
void GridViewRows(Grid& view, const Grid& grid, int firstRow, int rows);

bool GridHasChanges(const Grid& grid);
void GridForgetChanges(Grid& grid);
