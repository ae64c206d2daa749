// The POSIX terminal renderer under any sequence of operations on any grid
// size up to the limits, in any terminal at least as large, in both glyph
// sets (UTF-8 glyphs for a UTF-8 terminal, '?' outside printable ASCII for
// an 8-bit one): after every update, the bytes played into libvterm leave
// its screen equal to the grid (which equals the plain model grid) cell by
// cell, glyph and colours, with the cursor on the program cursor, the pen in
// the default colours and no control function but the renderer's own; the
// first update begins with a full reset, so colours and renditions left
// behind by what ran before never show; the cells outside the grid keep what
// the terminal held before the program started.

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/grid.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/grid_model.h"
#include "tests/support/grid_ops.h"
#include "tests/support/terminal_replay.h"

namespace {

Grid TheGrid;  // too large for the stack

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes input{data, size};
    const int extraColumns = input.Byte() % 48;
    const std::uint8_t terminalByte = input.Byte();
    const int extraRows = terminalByte % 8;
    const GlyphSet glyphs = (terminalByte & 0x80) != 0 ? GlyphSet::PrintableAscii : GlyphSet::Cp437Utf8;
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
    EmulatedTerminal terminal(TheGrid.columns + extraColumns, TheGrid.rows + extraRows, glyphs);
    PrefillTerminal(terminal);
    const TerminalPicture before = TakePicture(terminal);
    // What ran before left bold, underline and colours in the pen.
    FeedTerminal(terminal, "\x1b[1;4;7;35;42m");

    int beeps = 0;
    for (std::size_t index = 0; index < script.ops.size(); ++index) {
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
        const std::string bytes = ShowGridOnTerminal(TheGrid, terminal);
        if (index == 0) FUZZ_CHECK(bytes.rfind("\x1b[0m", 0) == 0, "the first update begins without a reset");
        FUZZ_CHECK(terminal.pathsDiffer.empty(), terminal.pathsDiffer + ", after " + after);
        const std::string controls = CheckRenderedBytes(bytes, glyphs);
        FUZZ_CHECK(controls.empty(), controls + ", after " + after);
        const std::string differences = CompareTerminalWithGrid(terminal, TheGrid);
        FUZZ_CHECK(differences.empty(), differences + "after " + after);
        FUZZ_CHECK(terminal.bells == beeps, std::to_string(terminal.bells) + " bells for " +
                                                std::to_string(beeps) + " beeps, after " + after);
    }
    const std::string outside = CompareOutsideGrid(terminal, TheGrid, before);
    FUZZ_CHECK(outside.empty(), outside);
    return 0;
}
