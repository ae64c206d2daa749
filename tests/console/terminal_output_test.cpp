// The renderer's output buffer at its largest: the whole of the largest grid
// in one update, every cell a glyph of three bytes in UTF-8. Each step of an
// update makes room for its bytes before it writes them, so a step that
// reserves less than it writes runs past the storage here first.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "console/grid.h"
#include "console/terminal_render.h"
#include "tests/support/cp437_expected.h"
#include "tests/support/grid_ops.h"
#include "tests/support/terminal_replay.h"

namespace {

// Code page 437's box-drawing and block bytes, 0xB0-0xDF: each shows as a
// code point from U+2500 on, three bytes in UTF-8.
constexpr std::uint8_t FirstBoxByte = 0xB0;
constexpr int BoxBytes = 0x30;

// What the renderer drew before the whole grid, so that its storage starts
// at each size it can have: none yet, or grown for a short update.
struct Before {
    const char* name;
    std::vector<GridOp> ops;
};

void PrintTo(const Before& before, std::ostream* out) { *out << before.name; }

class TerminalOutput : public testing::TestWithParam<Before> {};

TEST_P(TerminalOutput, WholeLargestGridOfThreeByteGlyphsInOneUpdate) {
    const auto owned = std::make_unique<Grid>();
    Grid& grid = *owned;
    GridStart(grid, 256, 234, 1, 1, 0x07);
    ASSERT_EQ(grid.columns * grid.rows, 256 * 234) << "the largest grid";
    EmulatedTerminal terminal(grid.columns, grid.rows);
    for (const GridOp& op : GetParam().ops) ApplyGridOp(grid, op);
    if (!GetParam().ops.empty()) ShowGridOnTerminal(grid, terminal);

    // A text as long as the grid and one row more, less a cell: it scrolls
    // the first row off, and the last row ends one cell short, where the
    // cursor stands, so that every cell but that one holds a box byte.
    const int cells = grid.columns * (grid.rows + 1) - 1;
    std::string text;
    for (int index = 0; index < cells; ++index)
        text.push_back(static_cast<char>(FirstBoxByte + index % BoxBytes));
    ApplyGridOp(grid, Clear());
    ApplyGridOp(grid, Write(text));
    const std::string bytes = ShowGridOnTerminal(grid, terminal);

    std::vector<char32_t> expected;
    for (int index = grid.columns; index < cells; ++index)
        expected.push_back(ExpectedCp437Glyph(static_cast<std::uint8_t>(text[index])));
    const std::vector<char32_t> shown = GlyphsIn(bytes);
    ASSERT_EQ(shown.size(), expected.size()) << bytes.size() << " bytes sent";
    for (std::size_t index = 0; index < expected.size(); ++index) {
        ASSERT_EQ(shown[index], expected[index]) << "glyph " << index << " of " << expected.size();
    }
    EXPECT_EQ(CheckRenderedBytes(bytes), "");
    EXPECT_EQ(terminal.pathsDiffer, "");
    EXPECT_EQ(CompareTerminalWithGrid(terminal, grid), "");
}

INSTANTIATE_TEST_SUITE_P(Storage, TerminalOutput,
                         testing::Values(Before{"FirstUpdate", {}},
                                         Before{"AfterATitle", {Move(1, 3), Write("Zorvik v0.1")}}),
                         [](const testing::TestParamInfo<Before>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
