#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/grid.h"
#include "tests/support/grid_ops.h"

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
    if (GridCleared(changes)) {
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
    const Span changedRows = ChangedRows(changes);
    for (int row = changedRows.start; row < changedRows.end; ++row) {
        const Span columns = ChangedColumns(changes, row);
        std::copy(grid.cells[row] + columns.start, grid.cells[row] + columns.end, shown[row] + columns.start);
    }
}

// What is wrong with the record's spans, or an empty text: the changed rows
// lie inside the grid, every row's span inside its columns, every row outside
// them has an empty span; and the spans kept hold nothing but the one run's
// while the record holds one.
inline std::string ChangeRecordProblem(const Grid& grid) {
    const GridChanges& changes = grid.changes;
    const Span rows = ChangedRows(changes);
    if (rows.start < 0 || rows.start > rows.end || rows.end > grid.rows) {
        return "rows span [" + std::to_string(rows.start) + ", " + std::to_string(rows.end) +
               ") outside the grid";
    }
    const auto where = [](int row, Span columns) {
        return "row " + std::to_string(row) + "'s span [" + std::to_string(columns.start) + ", " +
               std::to_string(columns.end) + ")";
    };
    for (int row = 0; row < MaxGridRows; ++row) {
        const Span columns = ChangedColumns(changes, row);
        if (row < rows.start || row >= rows.end) {
            if (!IsEmpty(columns)) return where(row, columns) + " lies outside the rows span";
            continue;
        }
        if (columns.start < 0 || columns.start > columns.end || columns.end > grid.columns) {
            return where(row, columns) + " lies outside the grid";
        }
    }
    if (changes.run.one != 0) {
        const ChangedRun& run = changes.run;
        const bool kept = !IsEmpty(changes.spanRows);
        if (kept && !(changes.spanRows == Span{run.row, run.row + 1})) {
            return "the spans kept beside the one run are of other rows";
        }
        for (int row = 0; row < MaxGridRows; ++row) {
            const Span span = changes.rowSpans[row];
            const Span expected = kept && row == run.row ? Span{run.start, run.end} : Span{};
            if (!(span == expected)) return "kept " + where(row, span) + " beside the one run";
        }
    }
    return "";
}

// The records a reader skips work by, recomputed from the change record and
// the cells: what is wrong with them, or an empty text. `kinds` has a bit for
// each kind of change recorded (the clear is its bit alone); `run` names the
// one row's span and its one attribute when nothing was cleared or scrolled,
// `rows` is one row and every cell of its span holds one attribute, and is
// all zero otherwise.
inline std::string GridRecordsProblem(const Grid& grid) {
    const GridChanges& changes = grid.changes;
    const int kinds = (changes.kinds & Cleared) | (changes.scrolls > 0 ? Scrolled : 0) |
                      (changes.beeps > 0 ? Beeped : 0) | (!IsEmpty(ChangedRows(changes)) ? ChangedCells : 0);
    if (changes.kinds != kinds) {
        return "change kinds " + std::to_string(changes.kinds) + ", recomputed " + std::to_string(kinds);
    }
    ChangedRun run;
    const Span rows = ChangedRows(changes);
    if (!GridCleared(changes) && changes.scrolls == 0 && Length(rows) == 1 &&
        !IsEmpty(ChangedColumns(changes, rows.start))) {
        const Span span = ChangedColumns(changes, rows.start);
        const Cell* cells = grid.cells[rows.start];
        bool one = true;
        for (int column = span.start; column < span.end; ++column) {
            one = one && cells[column].attribute == cells[span.start].attribute;
        }
        if (one) run = ChangedRun{rows.start, span.start, span.end, cells[span.start].attribute, 1};
    }
    if (!(changes.run == run)) {
        const auto text = [](const ChangedRun& r) {
            return r.one == 0 ? std::string("none")
                              : "row " + std::to_string(r.row) + " [" + std::to_string(r.start) + ", " +
                                    std::to_string(r.end) + ") attribute " + std::to_string(r.attribute);
        };
        return "the one run recorded is " + text(changes.run) + ", recomputed " + text(run);
    }
    return "";
}

// The last text the grid should keep, followed operation by operation: a
// Write of plain bytes only (none below LowestPlainByte) that ends before the
// cursor's row does is kept, where the cursor stood, in the attribute;
// every other Write and every Clear forgets it; a Move or a Colour changes
// no cell and leaves it.
struct ExpectedLastText {
    bool kept = false;
    int column = 0;
    int row = 0;
    std::uint8_t attribute = 0;
    std::string bytes;
};

// Call before applying `op` to `grid`.
inline void ExpectLastTextAfter(ExpectedLastText& expected, const Grid& grid, const GridOp& op) {
    if (op.kind == GridOp::Kind::Clear) expected.kept = false;
    if (op.kind != GridOp::Kind::Write) return;
    bool plain = op.text.size() < static_cast<std::size_t>(grid.columns - grid.cursorColumn);
    for (const char byte : op.text) plain = plain && static_cast<std::uint8_t>(byte) >= 0x0E;
    expected = plain ? ExpectedLastText{true, grid.cursorColumn, grid.cursorRow, grid.attribute, op.text}
                     : ExpectedLastText{};
}

// What is wrong with the grid's last text, or an empty text: it is the one
// expected, its records ready for a change on its row are that row's, and
// its cells hold its bytes in its attribute.
inline std::string LastTextProblem(const Grid& grid, const ExpectedLastText& expected) {
    const LastText& last = grid.lastText;
    if (!expected.kept) return last.length == NoLastText ? "" : "a last text kept where none should be";
    if (last.length != expected.bytes.size() || last.column != expected.column || last.row != expected.row ||
        last.attribute != expected.attribute) {
        return "the last text kept is not the one written at (" + std::to_string(expected.column) + "," +
               std::to_string(expected.row) + ")";
    }
    // What a first change on its row records, kept with it.
    if (!(last.run == ChangedRun{last.row, 0, 0, last.attribute, 1}))
        return "the last text's run is not one on its row in its attribute";
    for (std::size_t index = 0; index < last.length; ++index) {
        if (last.bytes[index] != static_cast<std::uint8_t>(expected.bytes[index]))
            return "the last text's byte " + std::to_string(index) + " is not the text's";
        const Cell& cell = grid.cells[last.row][last.column + static_cast<int>(index)];
        if (!(cell == Cell{last.bytes[index], last.attribute}))
            return "the last text's cell " + std::to_string(index) + " does not hold its byte";
    }
    return "";
}
