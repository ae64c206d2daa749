// The grid under any sequence of operations and bytes, against the plain
// model grid: after every operation the cells, cursor and attribute equal
// the model's and the cursor is inside the grid; after every operation the
// console shows (all but a colour change), the change record brings a copy
// of the grid as last shown to the grid now; nothing outside the grid's size
// is ever written or marked.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/grid.h"
#include "tests/console/grid_ops.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/grid_model.h"

namespace {

Grid TheGrid;  // too large for the stack

// A cell no operation writes: a scrolled-in row the record fails to mark
// shows up as it.
constexpr Cell Poison{0xFF, 0xFF};

// Applies the record the way a device would, to the copy of the grid as
// last shown: the clear (its blanks in the attribute of that clear), then
// the scrolls, then the dirty cells.
using Cells = std::vector<std::vector<Cell>>;

void ApplyChanges(const Grid& grid, Cells& shown, bool cleared, std::uint8_t clearAttribute) {
    const GridChanges& changes = grid.changes;
    const std::size_t width = static_cast<std::size_t>(grid.columns);
    if (cleared) {
        for (auto& row : shown) std::fill(row.begin(), row.end(), Cell{0x20, clearAttribute});
    }
    for (int scroll = 0; scroll < changes.scrolls; ++scroll) {
        shown.erase(shown.begin());
        shown.emplace_back(width, Poison);
    }
    for (int row = 1; row <= grid.rows; ++row) {
        for (int column = 1; column <= MaxGridColumns; ++column) {
            const bool dirty = grid.changes.cellDirty[row - 1][column - 1];
            if (column > grid.columns) {
                FUZZ_CHECK(!dirty, "cell (" + std::to_string(column) + "," + std::to_string(row) +
                                       ") right of the grid marked dirty");
                continue;
            }
            FUZZ_CHECK(!dirty || grid.changes.rowDirty[row - 1],
                       "a dirty cell on row " + std::to_string(row) + ", which is not marked");
            if (dirty) shown[row - 1][column - 1] = CellAt(grid, column, row);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes input{data, size};
    const GridScript script = DecodeGridScript(input, 400, 200000);
    GridStart(TheGrid, script.columns, script.rows, script.cursorColumn, script.cursorRow, script.attribute);
    ModelGrid model =
        StartModel(script.columns, script.rows, script.cursorColumn, script.cursorRow, script.attribute);
    CheckGridAgainstModel(TheGrid, model, "the start");
    FUZZ_CHECK(!GridHasChanges(TheGrid), "changes recorded at the start");

    Cells shown = model.cells;  // what a device shows
    bool cleared = false;
    std::uint8_t clearAttribute = 0;
    std::string after;
    for (std::size_t index = 0; index < script.ops.size(); ++index) {
        const GridOp& op = script.ops[index];
        after = "op " + std::to_string(index + 1) + " " + Describe(op).substr(0, 80);
        ApplyGridOp(TheGrid, op);
        if (op.kind == GridOp::Kind::Clear) {
            cleared = true;
            clearAttribute = model.attribute;  // beeps before a clear still sound
        }
        ModelApply(model, op);
        CheckGridAgainstModel(TheGrid, model, after);
        if (op.kind == GridOp::Kind::Colour) continue;

        const bool changed = shown != model.cells || model.beeps > 0;
        FUZZ_CHECK(!changed || GridHasChanges(TheGrid), "the grid changed but records nothing, after " + after);
        FUZZ_CHECK(TheGrid.changes.beeps == model.beeps,
                   std::to_string(TheGrid.changes.beeps) + " beeps recorded, the model's " +
                       std::to_string(model.beeps) + ", after " + after);
        FUZZ_CHECK(TheGrid.changes.cleared == cleared, "the clear is not recorded as it was, after " + after);
        ApplyChanges(TheGrid, shown, cleared, clearAttribute);
        for (int row = 1; row <= model.rows; ++row) {
            for (int column = 1; column <= model.columns; ++column) {
                const Cell& got = shown[row - 1][column - 1];
                if (got == model.At(column, row)) continue;
                FuzzFailure("the change record leaves (" + std::to_string(column) + "," + std::to_string(row) +
                            ") at " + CellText(got) + " instead of " + CellText(model.At(column, row)) +
                            ", after " + after);
            }
        }
        GridForgetChanges(TheGrid);
        FUZZ_CHECK(!GridHasChanges(TheGrid), "changes left after forgetting them, after " + after);
        cleared = false;
        model.beeps = 0;
    }

    // Nothing outside the grid's size was written or marked.
    const Cell startBlank{0x20, script.attribute};
    for (int row = 1; row <= MaxGridRows; ++row) {
        for (int column = 1; column <= MaxGridColumns; ++column) {
            if (row <= model.rows && column <= model.columns) continue;
            FUZZ_CHECK(CellAt(TheGrid, column, row) == startBlank,
                       "cell (" + std::to_string(column) + "," + std::to_string(row) + ") outside the grid written");
            FUZZ_CHECK(!TheGrid.changes.cellDirty[row - 1][column - 1],
                       "cell (" + std::to_string(column) + "," + std::to_string(row) + ") outside the grid marked");
        }
        if (row > model.rows) FUZZ_CHECK(!TheGrid.changes.rowDirty[row - 1], "row below the grid marked");
    }
    return 0;
}
