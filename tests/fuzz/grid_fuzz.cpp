// The grid under any sequence of operations and bytes, against the plain
// model grid: after every operation the cells, cursor and attribute equal
// the model's and the cursor is inside the grid; after every operation the
// console shows (all but a colour change), the change record brings a copy
// of the grid as last shown to the grid now; nothing outside the grid's size
// is ever written or marked. After every operation the records a reader
// skips work by (the change kinds, the one run, the last text) equal their
// recomputation; one operation in eight is the last text written again
// where it was, unchanged or with a byte changed.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/grid.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/grid_model.h"
#include "tests/support/change_replay.h"
#include "tests/support/grid_ops.h"

namespace {

Grid TheGrid;      // too large for the stack
ShownCells Shown;  // what a device shows

// A cell no operation writes: a scrolled-in row the record fails to mark
// shows up as it.
constexpr Cell Poison{0xFF, 0xFF};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes input{data, size};
    const GridScript script = DecodeGridScript(input, 400, 200000, true);
    GridStart(TheGrid, script.columns, script.rows, script.cursorColumn, script.cursorRow, script.attribute);
    ModelGrid model =
        StartModel(script.columns, script.rows, script.cursorColumn, script.cursorRow, script.attribute);
    CheckGridAgainstModel(TheGrid, model, "the start");
    FUZZ_CHECK(!GridHasChanges(TheGrid), "changes recorded at the start");

    for (int row = 0; row < model.rows; ++row) {
        std::copy(model.cells[row].begin(), model.cells[row].end(), Shown[row]);
    }
    bool cleared = false;
    std::uint8_t clearAttribute = 0;
    std::string after;
    LastWrite lastWrite;
    ExpectedLastText expectedLastText;
    FUZZ_CHECK(LastTextProblem(TheGrid, expectedLastText).empty(), "a last text kept at the start");
    std::vector<GridOp> resolved;
    for (std::size_t index = 0; index < script.ops.size(); ++index) {
        resolved = {script.ops[index]};
        if (script.ops[index].kind == GridOp::Kind::Again)
            resolved = ResolveAgain(script.ops[index], lastWrite);
        for (const GridOp& op : resolved) {
            after = "op " + std::to_string(index + 1) + " " + Describe(op).substr(0, 80);
            NoteWrite(lastWrite, TheGrid, op);
            ExpectLastTextAfter(expectedLastText, TheGrid, op);
            ApplyGridOp(TheGrid, op);
            const std::string records = GridRecordsProblem(TheGrid);
            FUZZ_CHECK(records.empty(), records + ", after " + after);
            const std::string lastText = LastTextProblem(TheGrid, expectedLastText);
            FUZZ_CHECK(lastText.empty(), lastText + ", after " + after);
            if (op.kind == GridOp::Kind::Clear) {
                cleared = true;
                clearAttribute = model.attribute;  // beeps before a clear still sound
            }
            ModelApply(model, op);
            CheckGridAgainstModel(TheGrid, model, after);
            if (op.kind == GridOp::Kind::Colour) continue;

            bool changed = model.beeps > 0;
            for (int row = 0; row < model.rows && !changed; ++row) {
                changed = !std::equal(model.cells[row].begin(), model.cells[row].end(), Shown[row]);
            }
            FUZZ_CHECK(!changed || GridHasChanges(TheGrid),
                       "the grid changed but records nothing, after " + after);
            FUZZ_CHECK(TheGrid.changes.beeps == model.beeps,
                       std::to_string(TheGrid.changes.beeps) + " beeps recorded, the model's " +
                           std::to_string(model.beeps) + ", after " + after);
            FUZZ_CHECK(GridCleared(TheGrid.changes) == cleared,
                       "the clear is not recorded as it was, after " + after);
            const std::string problem = ChangeRecordProblem(TheGrid);
            FUZZ_CHECK(problem.empty(), problem + ", after " + after);
            ReplayGridChanges(TheGrid, Shown, clearAttribute, Poison);
            for (int row = 0; row < model.rows; ++row) {
                for (int column = 0; column < model.columns; ++column) {
                    const Cell& got = Shown[row][column];
                    if (got == model.At(column, row)) continue;
                    FuzzFailure("the change record leaves (" + std::to_string(column) + "," +
                                std::to_string(row) + ") at " + CellText(got) + " instead of " +
                                CellText(model.At(column, row)) + ", after " + after);
                }
            }
            GridForgetChanges(TheGrid);
            FUZZ_CHECK(!GridHasChanges(TheGrid), "changes left after forgetting them, after " + after);
            FUZZ_CHECK(GridRecordsProblem(TheGrid).empty(), "records left after forgetting, after " + after);
            cleared = false;
            model.beeps = 0;
        }
    }

    // Nothing outside the grid's size was written or marked.
    const Cell startBlank{0x20, script.attribute};
    for (int row = 0; row < MaxGridRows; ++row) {
        for (int column = 0; column < MaxGridColumns; ++column) {
            if (row < model.rows && column < model.columns) continue;
            FUZZ_CHECK(TheGrid.cells[row][column] == startBlank, "cell (" + std::to_string(column) + "," +
                                                                     std::to_string(row) +
                                                                     ") outside the grid written");
        }
    }
    return 0;
}
