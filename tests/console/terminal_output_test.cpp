// The renderer's output buffer at its largest: the whole of the largest grid
// in one update, every cell a glyph of three bytes in UTF-8. Each step of an
// update makes room for its bytes before it writes them, so a step that
// reserves less than it writes runs past the storage here first. Then the
// glyphs of a run of cells, taken four at a time while they are printable
// ASCII, against the same cells taken one at a time.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "console/grid.h"
#include "console/terminal_output.h"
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

// The glyphs of `count` cells, in one call or one cell a call (which takes
// no step of four).
std::string GlyphBytes(const std::vector<Cell>& cells, int count, GlyphSet glyphs, bool oneByOne) {
    UpdateBytes bytes;
    Output out = StartOutput(bytes);
    if (oneByOne) {
        for (int index = 0; index < count; ++index) AppendGlyphs(out, cells.data() + index, 1, glyphs);
    } else {
        AppendGlyphs(out, cells.data(), count, glyphs);
    }
    EndOutput(out);
    return std::string(View(bytes));
}

// Every byte value at every place of runs up to three steps long, the other
// cells printable ASCII at both ends of it, in both glyph sets; the cells
// past the run hold a byte that is not printable, which a step must not take.
TEST(TerminalGlyphs, StepsOfFourGiveWhatOneCellAtATimeGives) {
    constexpr int Longest = 13;
    for (const GlyphSet glyphs : {GlyphSet::Cp437Utf8, GlyphSet::PrintableAscii}) {
        for (int count = 1; count <= Longest; ++count) {
            for (int place = 0; place < count; ++place) {
                for (int byte = 0; byte < 256; ++byte) {
                    std::vector<Cell> cells(Longest + 4, Cell{0x7F, 0x07});
                    for (int index = 0; index < count; ++index)
                        cells[index].character = static_cast<std::uint8_t>(index % 2 == 0 ? 0x20 : 0x7E);
                    cells[place] =
                        Cell{static_cast<std::uint8_t>(byte), static_cast<std::uint8_t>(byte ^ 0x5A)};
                    ASSERT_EQ(GlyphBytes(cells, count, glyphs, false), GlyphBytes(cells, count, glyphs, true))
                        << "byte " << byte << " at " << place << " of " << count;
                }
            }
        }
    }
}

}  // namespace
