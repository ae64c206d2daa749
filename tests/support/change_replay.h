#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/grid.h"

// The change record as a device reads it, for every test that checks it.

using ShownCells = Cell[MaxGridRows][MaxGridColumns];

// Brings `shown`, a device's copy of the grid as last shown, to the grid now
// by the record alone, in the order a device applies it: a clear blanks every
// cell in `clearAttribute`, each scroll moves the rows up and brings in a row
// of `incoming` (junk that the record must name dirty), then the cells of
// every dirty span are copied from the grid.
inline void ReplayGridChanges(const Grid& grid, ShownCells& shown, std::uint8_t clearAttribute,
                              Cell incoming) {
    const GridChanges& changes = grid.changes;
    if (changes.cleared) {
        for (int row = 0; row < grid.rows; ++row) {
            std::fill(shown[row], shown[row] + grid.columns, Cell{BlankCharacter, clearAttribute});
        }
    }
    for (int scroll = 0; scroll < std::min(changes.scrolls, grid.rows); ++scroll) {
        for (int row = 1; row < grid.rows; ++row) {
            std::copy(shown[row], shown[row] + grid.columns, shown[row - 1]);
        }
        std::fill(shown[grid.rows - 1], shown[grid.rows - 1] + grid.columns, incoming);
    }
    for (int row = changes.rows.start; row < changes.rows.end; ++row) {
        const Span columns = changes.columns[row];
        std::copy(grid.cells[row] + columns.start, grid.cells[row] + columns.end, shown[row] + columns.start);
    }
}

// What is wrong with the record's spans, or an empty text: `rows` lies inside
// the grid, every row's span inside its columns, every row outside `rows`
// has an empty span.
inline std::string ChangeRecordProblem(const Grid& grid) {
    const GridChanges& changes = grid.changes;
    const Span rows = changes.rows;
    if (rows.start < 0 || rows.start > rows.end || rows.end > grid.rows) {
        return "rows span [" + std::to_string(rows.start) + ", " + std::to_string(rows.end) +
               ") outside the grid";
    }
    const auto where = [](int row, Span columns) {
        return "row " + std::to_string(row) + "'s span [" + std::to_string(columns.start) + ", " +
               std::to_string(columns.end) + ")";
    };
    for (int row = 0; row < MaxGridRows; ++row) {
        const Span columns = changes.columns[row];
        if (row < rows.start || row >= rows.end) {
            if (!IsEmpty(columns)) return where(row, columns) + " lies outside the rows span";
            continue;
        }
        if (columns.start < 0 || columns.start > columns.end || columns.end > grid.columns) {
            return where(row, columns) + " lies outside the grid";
        }
    }
    return "";
}
