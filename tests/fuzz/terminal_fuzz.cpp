// The POSIX terminal renderer under any sequence of operations on any grid
// size up to the limits, on terminals smaller than the grid, as large, and
// larger, resized between updates, in both glyph sets (UTF-8 glyphs for a
// UTF-8 terminal, '?' outside printable ASCII for an 8-bit one): after every
// update, the bytes played into libvterm leave its screen equal to the grid
// (which equals the plain model grid) cell by cell, as far as the terminal
// shows it, glyph and colours, with the cursor on the program cursor (at the
// terminal's edge when it lies past it), the pen in the default colours and
// no control function but the renderer's own; no placement goes past the
// terminal's edge and no row into its scrollback; the counter memo sends
// what the general path would; the first update begins with a full reset, so
// colours and renditions left behind by what ran before never show; the
// cells outside the grid keep what the terminal held before the program
// started, or since its last resize.
//
// The input: the terminal's columns and rows against the grid's (and the
// glyph set), up to three resizes, then the grid's script.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/grid.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/grid_model.h"
#include "tests/support/cursor_placements.h"
#include "tests/support/grid_ops.h"
#include "tests/support/terminal_replay.h"

namespace {

Grid TheGrid;  // too large for the stack

// A terminal's side from the grid's and a signed byte: up to `reach` cells
// smaller or larger, and at least 1.
int TerminalSide(int gridSide, std::uint8_t offset, int reach) {
    return std::max(1, gridSide + static_cast<std::int8_t>(offset) % (reach + 1));
}

// A resize before the operation at `at` (counted over the script, which
// takes it modulo its length), to a terminal this far from the grid.
struct Resize {
    std::size_t at = 0;
    std::uint8_t columns = 0;
    std::uint8_t rows = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes input{data, size};
    const std::uint8_t columnsByte = input.Byte();
    const std::uint8_t rowsByte = input.Byte();
    const GlyphSet glyphs = (rowsByte & 0x80) != 0 ? GlyphSet::PrintableAscii : GlyphSet::Cp437Utf8;
    // Bits 0-6 of the rows' byte, as a signed number.
    const auto rowsOffset = static_cast<std::uint8_t>((rowsByte & 0x7F) | ((rowsByte & 0x40) << 1));
    std::vector<Resize> resizes(input.Byte() % 4);
    for (Resize& resize : resizes) {
        resize.at = input.Byte();
        resize.columns = input.Byte();
        resize.rows = input.Byte();
    }
    FuzzBytes peek = input;
    const int cells = (1 + peek.Below(MaxGridColumns)) * (1 + peek.Below(MaxGridRows));
    // Every update is compared cell by cell: fewer operations on large grids.
    const std::size_t maxOps = static_cast<std::size_t>(std::clamp(300000 / cells, 4, 64));
    GridScript script = DecodeGridScript(input, maxOps, 20000);
    // Every path of the program clears the screen before it draws anything.
    script.ops.insert(script.ops.begin(), Clear());

    GridStart(TheGrid, script.columns, script.rows, script.cursorColumn, script.cursorRow, script.attribute);
    ModelGrid model =
        StartModel(script.columns, script.rows, script.cursorColumn, script.cursorRow, script.attribute);
    EmulatedTerminal terminal(TerminalSide(TheGrid.columns, columnsByte, 47),
                              TerminalSide(TheGrid.rows, rowsOffset, 7), glyphs);
    PrefillTerminal(terminal);
    TerminalPicture before = TakePicture(terminal);
    // What ran before left bold, underline and colours in the pen.
    FeedTerminal(terminal, "\x1b[1;4;7;35;42m");

    int beeps = 0;
    for (std::size_t index = 0; index < script.ops.size(); ++index) {
        for (const Resize& resize : resizes) {
            if (resize.at % script.ops.size() != index) continue;
            ResizeTerminal(terminal, TerminalSide(TheGrid.columns, resize.columns, 47),
                           TerminalSide(TheGrid.rows, resize.rows, 15));
            before = TakePicture(terminal);
        }
        const GridOp& op = script.ops[index];
        const std::string after = "op " + std::to_string(index + 1) + " " + Describe(op).substr(0, 80) +
                                  " on a " + std::to_string(TheGrid.columns) + "x" +
                                  std::to_string(TheGrid.rows) + " grid in a " +
                                  std::to_string(terminal.columns) + "x" + std::to_string(terminal.rows) +
                                  (glyphs == GlyphSet::Cp437Utf8 ? " UTF-8" : " 8-bit") + " terminal";
        ApplyGridOp(TheGrid, op);
        ModelApply(model, op);
        CheckGridAgainstModel(TheGrid, model, after);
        if (op.kind == GridOp::Kind::Colour) continue;  // nothing to show
        beeps += TheGrid.changes.beeps;
        const int scrollbackRows = terminal.counts.scrollbackRows;
        const std::string bytes = ShowGridOnTerminal(TheGrid, terminal);
        if (index == 0) FUZZ_CHECK(bytes.rfind("\x1b[0m", 0) == 0, "the first update begins without a reset");
        FUZZ_CHECK(terminal.pathsDiffer.empty(), terminal.pathsDiffer + ", after " + after);
        const std::string controls = CheckRenderedBytes(bytes, glyphs);
        FUZZ_CHECK(controls.empty(), controls + ", after " + after);
        const std::string pastEdge = PlacementPastEdge(bytes, terminal.columns, terminal.rows);
        FUZZ_CHECK(pastEdge.empty(), "placed past the edge: " + Visible(pastEdge) + ", after " + after);
        FUZZ_CHECK(terminal.counts.scrollbackRows == scrollbackRows,
                   std::to_string(terminal.counts.scrollbackRows - scrollbackRows) +
                       " rows into the scrollback, after " + after);
        const std::string differences = CompareTerminalWithGrid(terminal, TheGrid);
        FUZZ_CHECK(differences.empty(), differences + "after " + after);
        FUZZ_CHECK(terminal.counts.bells == beeps, std::to_string(terminal.counts.bells) + " bells for " +
                                                       std::to_string(beeps) + " beeps, after " + after);
    }
    const std::string outside = CompareOutsideGrid(terminal, TheGrid, before);
    FUZZ_CHECK(outside.empty(), outside);
    return 0;
}
