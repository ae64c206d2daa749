// The terminal renderer, played into libvterm: after every update the
// emulated terminal must show exactly the grid, and nothing outside the grid
// may change.

#include "console/terminal_render.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/grid.h"
#include "tests/support/cursor_placements.h"
#include "tests/support/grid_ops.h"
#include "tests/support/terminal_replay.h"
#include "tests/support/test_seed.h"

namespace {

// A grid and the terminal it is shown on, the way the program runs them: the
// terminal holds old content everywhere, every operation is shown at once.
struct Session {
    std::unique_ptr<Grid> grid = std::make_unique<Grid>();
    EmulatedTerminal terminal;
    TerminalPicture before;
    std::string lastBytes;

    Session(int gridColumns, int gridRows, int terminalColumns, int terminalRows,
            std::uint8_t attribute = 0x07, GlyphSet glyphs = GlyphSet::Cp437Utf8)
        : terminal(terminalColumns, terminalRows, glyphs) {
        GridStart(*grid, gridColumns, gridRows, 1, 1, attribute);
        PrefillTerminal(terminal);
        before = TakePicture(terminal);
    }

    // Shows whatever the grid recorded since the last update and checks the
    // result.
    testing::AssertionResult Show() {
        const int scrollbackRows = terminal.counts.scrollbackRows;
        lastBytes = ShowGridOnTerminal(*grid, terminal);
        if (terminal.counts.scrollbackRows != scrollbackRows) {
            return testing::AssertionFailure()
                   << terminal.counts.scrollbackRows - scrollbackRows << " rows pushed into the scrollback";
        }
        if (!terminal.pathsDiffer.empty()) return testing::AssertionFailure() << terminal.pathsDiffer;
        std::string problem = CheckRenderedBytes(lastBytes, terminal.device.glyphs);
        if (!problem.empty()) return testing::AssertionFailure() << "output: " << problem;
        problem = PlacementPastEdge(lastBytes, terminal.columns, terminal.rows);
        if (!problem.empty())
            return testing::AssertionFailure() << "cursor placed past the edge: ESC" << problem.substr(1);
        problem = CompareTerminalWithGrid(terminal, *grid);
        problem += CompareOutsideGrid(terminal, *grid, before);
        if (!problem.empty()) return testing::AssertionFailure() << problem;
        return testing::AssertionSuccess();
    }

    testing::AssertionResult Step(const GridOp& op) {
        ApplyGridOp(*grid, op);
        testing::AssertionResult result = Show();
        if (!result) result << "after " << Describe(op);
        return result;
    }

    testing::AssertionResult Steps(const std::vector<GridOp>& ops) {
        for (const GridOp& op : ops) {
            testing::AssertionResult result = Step(op);
            if (!result) return result;
        }
        return testing::AssertionSuccess();
    }
};

// Every update here must push no row into the terminal's scrollback, and the
// screen tests hold a run to a few; the count those checks read counts: the
// rows a scroll of the whole screen moves off the top, and none for a
// deletion from the second row, which the renderer scrolls with.
TEST(CountingTerminal, CountsTheRowsPushedIntoTheScrollback) {
    EmulatedTerminal terminal(10, 3);
    FeedTerminal(terminal, "a\r\nb\r\nc\r\nd\r\ne");
    EXPECT_EQ(terminal.counts.scrollbackRows, 2);
    FeedTerminal(terminal, "\x1b[2;1H\x1b[2M");
    EXPECT_EQ(terminal.counts.scrollbackRows, 2);
    FeedTerminal(terminal, "\x1b[3;1H\n");
    EXPECT_EQ(terminal.counts.scrollbackRows, 3);
}

struct Layout {
    const char* name;
    int gridColumns;
    int gridRows;
    int terminalColumns;
    int terminalRows;
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

// A grid as large as the terminal, grids that leave rows below, columns to
// the right, or both, and grids larger than a terminal made smaller during
// the run.
const Layout Layouts[] = {
    {"SameSize", 5, 3, 5, 3},        {"RowsBelow", 5, 3, 5, 5},
    {"ColumnsRight", 5, 3, 8, 3},    {"RowsBelowAndColumnsRight", 5, 3, 8, 5},
    {"PastTheRight", 8, 3, 5, 3},    {"PastTheBottom", 5, 5, 5, 3},
    {"PastBoth", 8, 5, 5, 3},        {"OneCellTerminal", 5, 3, 1, 1},
    {"ShorterAndWider", 5, 5, 8, 3},
};

class RenderLayout : public testing::TestWithParam<Layout> {};

TEST_P(RenderLayout, ScrollsKeepGridAndOutsideRight) {
    const Layout& layout = GetParam();
    Session session(layout.gridColumns, layout.gridRows, layout.terminalColumns, layout.terminalRows);
    EXPECT_TRUE(session.Steps({
        Clear(),
        Write("abcde12345xyz"),  // wraps twice, the second time on the last row
        Write("\n"),             // one scroll
        Move(2, 1), Write("Q"),
        Write("\r\n\n"),                          // two scrolls in one update
        Move(1, 3), Write("uvw\n\n\n"),           // as many scrolls as rows
        Move(4, 2), Write("R\n\n\n\n\n\n\n"),     // more scrolls than rows
        Write("1234567890ABCDEFGHIJKLMNOPQRST"),  // text longer than the grid
    }));
}

TEST_P(RenderLayout, ClearsInDefaultAndOtherAttributes) {
    const Layout& layout = GetParam();
    Session session(layout.gridColumns, layout.gridRows, layout.terminalColumns, layout.terminalRows, 0x50);
    EXPECT_TRUE(session.Steps({
        Clear(),  // magenta background
        Write("abc"),
        Colour(7),
        Write("def"),
        Colour(0x1C),  // 0xDC: bright red on bright magenta
        Clear(),
        Write("gh\n\n"),
    }));
    // Attribute 7 itself: the terminal's default colours.
    GridStart(*session.grid, layout.gridColumns, layout.gridRows, 1, 1, 0x07);
    EXPECT_TRUE(session.Steps({Clear(), Write("ij\r\n\n\n"), Colour(12), Write("k"), Colour(7), Clear()}));
}

TEST_P(RenderLayout, BellsRingAndWriteNothing) {
    const Layout& layout = GetParam();
    Session session(layout.gridColumns, layout.gridRows, layout.terminalColumns, layout.terminalRows);
    ASSERT_TRUE(session.Steps({Clear(), Write("a\a\ab")}));
    EXPECT_EQ(session.terminal.counts.bells, 2);
    ASSERT_TRUE(session.Step(Write("\a")));
    EXPECT_EQ(session.terminal.counts.bells, 3);
    EXPECT_TRUE(GlyphsIn(session.lastBytes).empty());
}

TEST_P(RenderLayout, LeavesTheWholeTerminalScrolling) {
    // After an update that scrolled, a line feed on the terminal's last row
    // (the shell's next line) must scroll the whole terminal again.
    const Layout& layout = GetParam();
    Session session(layout.gridColumns, layout.gridRows, layout.terminalColumns, layout.terminalRows);
    ASSERT_TRUE(session.Steps({Clear(), Write("ab\r\ncd\r\nef\r\ngh")}));
    const TerminalPicture shown = TakePicture(session.terminal);
    FeedTerminal(session.terminal, "\x1b[" + std::to_string(layout.terminalRows) + ";1H\n");
    const TerminalPicture scrolled = TakePicture(session.terminal);
    for (int row = 1; row < layout.terminalRows; ++row) {
        for (int column = 1; column <= layout.terminalColumns; ++column) {
            const auto was = static_cast<std::size_t>(row * layout.terminalColumns + column - 1);
            const auto now = static_cast<std::size_t>((row - 1) * layout.terminalColumns + column - 1);
            EXPECT_EQ(scrolled.cells[now].chars[0], shown.cells[was].chars[0])
                << "cell (" << column << "," << row << ")";
        }
    }
}

TEST_P(RenderLayout, RepaintRequestDrawsTheGridOverWhateverTheTerminalShows) {
    // The program was stopped and the shell wrote over the screen in its own
    // colours, or the terminal was resized and reflowed it.
    const Layout& layout = GetParam();
    Session session(layout.gridColumns, layout.gridRows, layout.terminalColumns, layout.terminalRows);
    ASSERT_TRUE(session.Steps({Clear(), Move(1, 2), Write("Zorvik"), Colour(12), Move(2, 3), Write("ab")}));
    PrefillTerminal(session.terminal);
    session.before = TakePicture(session.terminal);
    FeedTerminal(session.terminal, "\x1b[1;4;33;44m");
    RequestRepaint(session.terminal.device);
    ASSERT_TRUE(session.Step(Write("c"))) << "the update after the request";
    EXPECT_FALSE(session.terminal.device.repaint) << "the request outlived its repaint";
    // Later updates send only what changes again.
    ASSERT_TRUE(session.Steps({Move(1, 1), Write("d")}));
    EXPECT_LE(GlyphsIn(session.lastBytes).size(), 1u);
}

// A terminal made wider during the run may hold anything right of the grid
// on the grid's rows: tmux rewraps its lines on a resize, and the shell may
// have written there while the program was stopped. One made taller holds
// old rows below the grid: GNU screen moves its lines down and fills the top
// from its history. The grid covered the terminal's height at the start, so
// a repaint leaves nothing of either.
TEST_P(RenderLayout, RepaintLeavesNothingBesideTheGrid) {
    const Layout& layout = GetParam();
    Session session(layout.gridColumns, layout.gridRows, layout.terminalColumns, layout.terminalRows);
    ASSERT_TRUE(session.Steps({Clear(), Move(1, 2), Write("Zorvik"), Colour(12), Move(2, 3), Write("ab")}));
    PrefillTerminal(session.terminal);
    session.before = TakePicture(session.terminal);
    RequestRepaint(session.terminal.device);
    ASSERT_TRUE(session.Step(Write("c")));
    const TerminalPicture shown = TakePicture(session.terminal);
    for (int row = 0; row < layout.terminalRows; ++row) {
        const int firstOutside = row < layout.gridRows ? layout.gridColumns : 0;
        for (int column = firstOutside; column < layout.terminalColumns; ++column) {
            const VTermScreenCell& cell = shown.cells[static_cast<std::size_t>(row * shown.columns + column)];
            EXPECT_TRUE(cell.chars[0] == 0 || cell.chars[0] == U' ')
                << "cell (" << column << "," << row << ") outside the grid still shows U+" << std::hex
                << static_cast<std::uint32_t>(cell.chars[0]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Render, RenderLayout, testing::ValuesIn(Layouts),
                         [](const testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.name);
                         });

TEST(Render, ProgramLikeRunOnSmallTerminals) {
    for (const Layout& layout :
         {Layout{"Exact", 24, 8, 24, 8}, Layout{"Wider", 24, 6, 30, 9}, Layout{"Narrow", 12, 7, 12, 7}}) {
        SCOPED_TRACE(layout.name);
        Session session(layout.gridColumns, layout.gridRows, layout.terminalColumns, layout.terminalRows);
        ASSERT_TRUE(session.Steps({Clear(), Move(1, 3), Write("Zorvik v0.1\r\n")}));
        for (int line = 1; line <= 12; ++line) {
            ASSERT_TRUE(session.Steps({Move(1, 5), Colour(12),
                                       Write("Processing line #" + std::to_string(line) + " of A.TXT...")}));
        }
        ASSERT_TRUE(session.Steps(
            {Write("\r\n"), Write("\r\n"), Colour(14), Write("\"apple\" count: 2\r\n"), Colour(7)}));
    }
}

// A terminal taller than the largest grid from the start: what stands below
// the grid was there before the program, and a repaint keeps it, also on the
// terminal made taller still. Session::Show checks every cell below the grid.
TEST(Render, RepaintKeepsTheRowsBelowAGridShorterThanTheTerminalFromTheStart) {
    for (const int resizedRows : {0, 250}) {
        SCOPED_TRACE(resizedRows);
        Session session(40, 240, 40, 240);
        ASSERT_EQ(session.grid->rows, 234);
        ASSERT_TRUE(session.Steps({Clear(), Move(1, 5), Write("Processing")}));
        if (resizedRows == 0) {
            RequestRepaint(session.terminal.device);
        } else {
            ResizeTerminal(session.terminal, 40, resizedRows);
            PrefillTerminal(session.terminal);
            session.before = TakePicture(session.terminal);
        }
        ASSERT_TRUE(session.Step(Write("!")));
        EXPECT_EQ(session.lastBytes.find("\x1b[J"), std::string::npos) << Visible(session.lastBytes);
    }
}

TEST(Render, FullSizeGridInALargerTerminal) {
    // 300 x 240 gives the largest grid, 256 x 234, with columns and rows beyond it.
    Session session(300, 240, 300, 240);
    EXPECT_EQ(session.grid->columns, 256);
    EXPECT_EQ(session.grid->rows, 234);
    std::string page;
    for (int row = 0; row < 240; ++row) {
        page += "row " + std::to_string(row) + " ";
        page += std::string(static_cast<std::size_t>(row), '=') + "\r\n";
    }
    ASSERT_TRUE(session.Steps({Clear(), Move(250, 234), Write("end of the grid"), Colour(0x1C), Write(page),
                               Move(1, 5), Write("Processing")}));
}

class RenderGlyphs : public testing::TestWithParam<GlyphSet> {};

// On an 8-bit terminal (PrintableAscii) the emulator decodes no UTF-8, so a
// byte 0x80-0x9F reaching it would act as a C1 control.
TEST_P(RenderGlyphs, EveryByteShowsAsOneCell) {
    const GlyphSet glyphSet = GetParam();
    Session session(16, 17, 16, 17, 0x07, glyphSet);
    ASSERT_TRUE(session.Step(Clear()));
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        SCOPED_TRACE(testing::Message() << "byte " << value);
        const int column = value % 16;
        const int row = value / 16;
        ASSERT_TRUE(
            session.Steps({Move(static_cast<std::uint8_t>(column + 1), static_cast<std::uint8_t>(row + 1)),
                           Write(std::string(1, static_cast<char>(byte)))}));
        const std::vector<char32_t> glyphs = GlyphsIn(session.lastBytes);
        if (byte == '\a' || byte == '\b' || byte == '\n' || byte == '\r' || byte == ' ') {
            EXPECT_TRUE(glyphs.empty());  // a rule of its own, or a blank on a blank
        } else {
            EXPECT_EQ(glyphs, std::vector<char32_t>{ShownGlyph(byte, glyphSet)});
            EXPECT_EQ(session.grid->cells[row][column].character, byte);
        }
    }
    EXPECT_EQ(session.terminal.counts.bells, 1);

    // All of them in one text and one update.
    Session whole(32, 10, 40, 12, 0x07, glyphSet);
    std::string text;
    for (int value = 0; value < 256; ++value) text.push_back(static_cast<char>(value));
    ASSERT_TRUE(whole.Steps({Clear(), Write(text), Write(text)}));
}

INSTANTIATE_TEST_SUITE_P(Render, RenderGlyphs, testing::Values(GlyphSet::Cp437Utf8, GlyphSet::PrintableAscii),
                         [](const testing::TestParamInfo<GlyphSet>& info) {
                             return std::string(info.param == GlyphSet::Cp437Utf8 ? "Utf8" : "EightBit");
                         });

TEST(Render, FirstUpdateResetsWhatTheTerminalWasLeftIn) {
    // A program that ran before left bold white on green and underline on.
    for (const char* leftover : {"\x1b[1;37;42m", "\x1b[4;7;45m", "\x1b[2;9;103m"}) {
        SCOPED_TRACE(leftover);
        Session session(10, 4, 10, 4);
        FeedTerminal(session.terminal, leftover);
        ASSERT_TRUE(session.Steps({Clear(), Move(1, 3), Write("Zorvik"), Colour(12), Write("x")}));
    }
    // Only the first update needs it: every update ends in the default colours.
    Session session(10, 4, 10, 4);
    ASSERT_TRUE(session.Step(Clear()));
    EXPECT_EQ(session.lastBytes.rfind("\x1b[0m", 0), 0u) << "the first update starts with the reset";
    ASSERT_TRUE(session.Step(Write("a")));
    EXPECT_EQ(session.lastBytes.find("\x1b[0m"), std::string::npos);
}

TEST(Render, NoTwoBytesShareAGlyphButNulAndBlank) {
    std::set<char32_t> seen;
    for (int value = 1; value < 256; ++value) {
        if (value == ' ') continue;
        EXPECT_TRUE(seen.insert(Cp437Glyph[value]).second) << "byte " << value;
    }
    EXPECT_EQ(Cp437Glyph[0], U' ');
    EXPECT_EQ(Cp437Glyph[' '], U' ');
    EXPECT_EQ(seen.count(U' '), 0u);
}

TEST(Render, EveryAttributeShowsInItsColours) {
    // SetTextColour cannot reach every background from one start, so the
    // current attribute is set directly here.
    Session cells(16, 16, 18, 17);
    ASSERT_TRUE(cells.Step(Clear()));
    for (int attribute = 0; attribute < 256; ++attribute) {
        cells.grid->attribute = static_cast<std::uint8_t>(attribute);
        ASSERT_TRUE(cells.Steps({Move(static_cast<std::uint8_t>(1 + attribute % 16),
                                      static_cast<std::uint8_t>(1 + attribute / 16)),
                                 Write(std::string(1, static_cast<char>('A' + attribute % 26)))}))
            << "attribute " << attribute;
    }

    // A clear in each attribute, on a grid with columns right of it and rows below.
    Session clears(3, 2, 5, 3);
    for (int attribute = 0; attribute < 256; ++attribute) {
        clears.grid->attribute = static_cast<std::uint8_t>(attribute);
        ASSERT_TRUE(clears.Step(Clear())) << "attribute " << attribute;
    }
}

TEST(Render, ExpectedColoursFollowTheConsoleNumbers) {
    // The mapping the comparisons use, pinned on known colours.
    EXPECT_EQ(ExpectedForegroundIndex(0x07), -1);  // default foreground
    EXPECT_EQ(ExpectedBackgroundIndex(0x07), -1);  // default background
    EXPECT_EQ(ExpectedForegroundIndex(0x0C), 9);   // light red: bright red
    EXPECT_EQ(ExpectedForegroundIndex(0x0E), 11);  // yellow: bright yellow
    EXPECT_EQ(ExpectedForegroundIndex(0x01), 4);   // blue
    EXPECT_EQ(ExpectedForegroundIndex(0x0F), 15);
    EXPECT_EQ(ExpectedForegroundIndex(0x00), 0);
    EXPECT_EQ(ExpectedBackgroundIndex(0x10), 4);  // blue background
    EXPECT_EQ(ExpectedBackgroundIndex(0x40), 1);  // red background
    EXPECT_EQ(ExpectedBackgroundIndex(0x70), 7);  // light grey background is not the default
    EXPECT_EQ(ExpectedBackgroundIndex(0x80), 8);  // bit 7: bright background
    EXPECT_EQ(ExpectedBackgroundIndex(0xE0), 11);
}

// A rewritten progress line sends the cells from its first changed cell to
// its last: what lies before and after them is not sent again.
struct ProgressCase {
    const char* before;
    const char* after;
    int sentCells;
};

TEST(Render, RewrittenProgressSendsOnlyTheChangedSpan) {
    const ProgressCase cases[] = {
        {"Processing line #10 of A.TXT...", "Processing line #11 of A.TXT...", 1},
        {"Processing line #18 of A.TXT...", "Processing line #19 of A.TXT...", 1},
        // 13 cells change; the two dots before the last of them go again.
        {"Processing line #99 of A.TXT...", "Processing line #100 of A.TXT...", 15},
        {"Processing line #7 of A.TXT...", "Processing line #7 of A.TXT...", 0},
    };
    for (const ProgressCase& test : cases) {
        SCOPED_TRACE(test.after);
        Session session(80, 24, 80, 24);
        ASSERT_TRUE(session.Steps({Clear(), Move(1, 5), Colour(12), Write(test.before), Move(1, 5)}));
        EXPECT_TRUE(GlyphsIn(session.lastBytes).empty());
        ASSERT_TRUE(session.Step(Write(test.after)));
        const std::vector<char32_t> glyphs = GlyphsIn(session.lastBytes);
        EXPECT_EQ(glyphs.size(), static_cast<std::size_t>(test.sentCells));
        if (test.sentCells == 1) {
            EXPECT_EQ(glyphs[0], static_cast<char32_t>(test.after[18]));
        }
        if (test.sentCells > 0) {
            // The colours are reset after the last glyph.
            const std::string& bytes = session.lastBytes;
            const std::size_t reset = bytes.rfind("\x1b[m");
            ASSERT_NE(reset, std::string::npos);
            EXPECT_TRUE(GlyphsIn(bytes.substr(reset)).empty());
        }
    }
}

// A rewrite that ends on the saved cell, in the saved pen, starts with the
// shorter of a restore and the step back, and a placement: here in the
// terminal's default pen, where a placement needs no colour.
struct RestoreOrPlaceCase {
    const char* after;
    const char* bytes;
};

TEST(Render, RewriteEndingOnTheSavedCellStartsTheShorterWay) {
    const char* const before = "abcdefghijklmnopqrst";
    const RestoreOrPlaceCase cases[] = {
        {"abcdefghijklmnopqrsT",
         "\x1b"
         "8T"},
        {"abcdefghijklmnoPQRST",
         "\x1b"
         "8\x1b[4DPQRST"},  // 6 bytes before the glyphs, against 7
        {"abcdefghijklmnOPQRST",
         "\x1b"
         "8\x1b[5DOPQRST"},  // 6 against 7
        {"abcdefghiJKLMNOPQRST",
         "\x1b"
         "8\x1b[10DJKLMNOPQRST"},                           // 7 against 7
        {"abcdefghIJKLMNOPQRST", "\x1b[5;9HIJKLMNOPQRST"},  // 7 against 6
        {"ABCDEFGHIJKLMNOPQRST", "\x1b[5;1HABCDEFGHIJKLMNOPQRST"},
    };
    for (const RestoreOrPlaceCase& test : cases) {
        SCOPED_TRACE(test.after);
        Session session(80, 24, 80, 24);
        ASSERT_TRUE(session.Steps({Clear(), Move(1, 5), Write(before)}));
        ASSERT_TRUE(session.Steps({Move(1, 5), Write(test.after)}));
        EXPECT_EQ(session.lastBytes, test.bytes);
    }
}

// A number counted up in place, as the scan's progress line is, over the
// places where it gains a digit, each update shown at once; the terminal
// must show the grid after every one, and the counter memo must send what
// the general path would (Session::Show). Most updates are the memo's to
// answer, so each case changes something its frames depend on:
// where the program cursor ends, the pen, the glyph set, a number ending in
// the terminal's last column (the cursor then waits to wrap), a terminal
// narrower than the grid, one resized during the run, beeps in some of the
// texts, the last digit in a pen of its own.
struct CounterCase {
    const char* name;
    int gridColumns;
    int gridRows;
    int terminalColumns;
    int terminalRows;
    GlyphSet glyphs;
    // Ends the text, which is then the number's, at the row's last column
    // when true; else it starts at 1 and goes on after the number.
    bool endsAtTheRowEnd;
    // Moves the program cursor after the text, in the same update, to a
    // place that changes with the number.
    bool cursorMovesOn;
    // Every seventh number in light grey, the terminal's default pen.
    bool penChanges;
    // The number's last digit in yellow, the rest in light red.
    bool lastDigitPen = false;
    // A BEL in the text of every fifth number.
    bool bells = false;
    // The terminal made 25 x 10 for numbers 300 to 599, then as it was.
    bool resizes = false;
    // At most this many bytes per update on average.
    double bytesPerUpdate = 12;
    // At least this share of the updates answered by the counter memo.
    double memoAnswers = 0.9;
};

TEST(Render, CounterCountedUpInPlaceShowsEveryNumber) {
    const CounterCase cases[] = {
        {"ProgressLine", 80, 24, 80, 24, GlyphSet::Cp437Utf8, false, false, false},
        {"EightBit", 80, 24, 80, 24, GlyphSet::PrintableAscii, false, false, false},
        {"CursorMovesOn", 80, 24, 80, 24, GlyphSet::Cp437Utf8, false, true, false, false, false, false, 20,
         0},
        {"PenChanges", 80, 24, 80, 24, GlyphSet::Cp437Utf8, false, false, true, false, false, false, 30,
         0.35},
        {"EndsAtTheRowEnd", 30, 6, 30, 6, GlyphSet::Cp437Utf8, true, false, false, false, false, false, 20},
        {"EndsAtTheRowEndCursorMovesOn", 30, 6, 30, 6, GlyphSet::Cp437Utf8, true, true, false, false, false,
         false, 20, 0},
        {"NarrowerTerminal", 80, 24, 40, 10, GlyphSet::Cp437Utf8, false, false, false},
        {"LastDigitPen", 80, 24, 80, 24, GlyphSet::Cp437Utf8, false, false, false, true, false, false, 20,
         0.8},
        {"Bells", 80, 24, 80, 24, GlyphSet::Cp437Utf8, false, false, false, false, true, false, 13, 0.75},
        {"Resized", 80, 24, 80, 24, GlyphSet::Cp437Utf8, false, false, false, false, false, true, 14, 0.8},
    };
    for (const CounterCase& test : cases) {
        SCOPED_TRACE(test.name);
        Session session(test.gridColumns, test.gridRows, test.terminalColumns, test.terminalRows, 0x07,
                        test.glyphs);
        ASSERT_TRUE(session.Step(Clear()));
        std::size_t bytes = 0;
        int bells = 0;
        constexpr int Last = 1100;
        const int answersBefore = session.terminal.memoAnswers;
        for (int number = 1; number <= Last; ++number) {
            if (test.resizes && (number == 300 || number == 600)) {
                if (number == 300) ResizeTerminal(session.terminal, 25, 10);
                if (number == 600) ResizeTerminal(session.terminal, test.terminalColumns, test.terminalRows);
                session.before = TakePicture(session.terminal);
            }
            const std::string digits = std::to_string(number);
            const std::string tail = test.endsAtTheRowEnd ? "" : " of A.TXT...";
            const int column =
                test.endsAtTheRowEnd ? test.gridColumns + 1 - static_cast<int>(17 + digits.size()) : 1;
            const std::uint8_t pen = test.penChanges && number % 7 == 0 ? 0x07 : 0x0C;
            std::vector<GridOp> update = {Move(static_cast<std::uint8_t>(column), 5), Colour(pen)};
            if (test.lastDigitPen) {
                update.push_back(Write("Processing line #" + digits.substr(0, digits.size() - 1)));
                update.push_back(Colour(14));
                update.push_back(Write(digits.substr(digits.size() - 1)));
                update.push_back(Colour(pen));
                update.push_back(Write(tail));
            } else {
                const bool bell = test.bells && number % 5 == 0;
                bells += bell ? 1 : 0;
                update.push_back(Write("Processing line #" + digits + (bell ? "\a" : "") + tail));
            }
            if (test.cursorMovesOn) {
                // Along the number's row too, where a move may go by a count.
                const int row = 5 + number / 30 % 3;
                update.push_back(Move(static_cast<std::uint8_t>(1 + number % test.gridColumns),
                                      static_cast<std::uint8_t>(row)));
            }
            for (const GridOp& op : update) ApplyGridOp(*session.grid, op);
            const testing::AssertionResult shown = session.Show();
            ASSERT_TRUE(shown) << "number " << number;
            bytes += session.lastBytes.size();
        }
        EXPECT_LE(static_cast<double>(bytes) / Last, test.bytesPerUpdate);
        EXPECT_EQ(session.terminal.counts.bells, bells);
        EXPECT_GE(session.terminal.memoAnswers - answersBefore, test.memoAnswers * Last);
    }
}

// The scan's own sequence of operations for 1,000 lines: nearly every
// progress update is the counter memo's to answer.
TEST(Render, CounterMemoAnswersNearlyEveryProgressUpdate) {
    Session session(80, 24, 80, 24);
    ASSERT_TRUE(session.Steps({Clear(), Move(1, 3), Write("Zorvik v0.1 - title\r\n")}));
    const int answersBefore = session.terminal.memoAnswers;
    for (int line = 1; line <= 1000; ++line) {
        ASSERT_TRUE(session.Steps({Move(1, 5), Colour(12),
                                   Write("Processing line #" + std::to_string(line) + " of NOTES.TXT...")}));
    }
    // The first update of each width of the change, and those where the
    // number gains a digit, go the general way.
    EXPECT_GE(session.terminal.memoAnswers - answersBefore, 980);
}

// Updates whose bytes are pinned where the screen alone cannot tell.
struct ExactBytesCase {
    const char* name;
    int gridColumns;
    int gridRows;
    int terminalColumns;
    int terminalRows;
    std::vector<GridOp> before;
    std::vector<GridOp> update;
    const char* bytes;
};

TEST(Render, UpdatesSendTheseBytes) {
    const ExactBytesCase cases[] = {
        // The pen of the saved cell changed: the slot is saved again, so the
        // next rewrite restores the new pen and needs no colour change.
        {"PenChangedOnTheSavedCell",
         80,
         24,
         80,
         24,
         {Clear(), Move(1, 5), Colour(12), Write("ab"), Move(2, 5), Colour(14), Write("b")},
         {Move(2, 5), Write("c")},
         "\x1b"
         "8c\x1b[m"},
        // A scroll moves the saved cell's content: the next update places.
        {"ScrolledSinceTheSave",
         5,
         3,
         5,
         3,
         {Clear(), Move(1, 2), Write("ab"), Move(1, 3), Write("\n")},
         {Move(2, 2), Write("c")},
         "\x1b[2;2H\x1b"
         "7c"},
        // A scroll moves what the slot's cell held: the next scroll saves
        // the slot again, on the first row it draws.
        {"ScrolledTwice",
         5,
         3,
         5,
         3,
         {Clear(), Move(1, 3), Write("\n")},
         {Write("\n")},
         "\x1b[2;1H\x1b[M\x1b[1;1H    \x1b"
         "7 \x1b[3;1H     \x1b[3;1H"},
        // The terminal deletes the grid's second row (DL), which no terminal
        // keeps in its scrollback as it keeps a scrolled row; the first row
        // and the new bottom row are drawn again.
        {"ScrollOnASameSizeTerminal",
         5,
         3,
         5,
         3,
         {Clear(), Move(1, 3)},
         {Write("\n")},
         "\x1b[2;1H\x1b[M\x1b[1;1H    \x1b"
         "7 \x1b[3;1H     \x1b[3;1H"},
        // The deletion confined to the grid's rows: the rows below stay.
        // Setting the region and taking the whole screen again each home
        // the cursor: a line feed to the second row, and no step back.
        {"ScrollOnATallerTerminal",
         5,
         3,
         5,
         5,
         {Clear(), Move(1, 3)},
         {Write("\n")},
         "\x1b[1;3r\n\x1b[M\x1b[r    \x1b"
         "7 \x1b[3;1H     \x1b[3;1H"},
        // Two rows make no region: the first row is drawn again with the
        // second, which came in.
        {"ScrollOnATwoRowGrid",
         5,
         2,
         5,
         2,
         {Clear(), Move(1, 1), Write("ab"), Move(1, 2), Write("cd")},
         {Write("\n")},
         "\x1b[1;1Hcd  \x1b"
         "7 \x1b[2;1H     \x1b[2;3H"},
        // A restore and its move as long as a placement: the restore.
        {"RestoreAsLongAsAPlacement",
         80,
         24,
         80,
         24,
         {Clear(), Move(1, 5), Write("a")},
         {Move(3, 5), Write("b")},
         "\x1b"
         "8\x1b[2C\x1b"
         "7b"},
    };
    for (const ExactBytesCase& test : cases) {
        SCOPED_TRACE(test.name);
        Session session(test.gridColumns, test.gridRows, test.terminalColumns, test.terminalRows);
        ASSERT_TRUE(session.Steps(test.before));
        for (const GridOp& op : test.update) ApplyGridOp(*session.grid, op);
        ASSERT_TRUE(session.Show());
        EXPECT_EQ(Visible(session.lastBytes), Visible(test.bytes));
    }
}

// How often an update holds a sequence, where the screen alone cannot tell
// (libvterm shows the same cells either way).
struct SequenceCount {
    const char* sequence;
    std::size_t count;
};

std::size_t Occurrences(const std::string& bytes, const std::string& sequence) {
    std::size_t count = 0;
    for (std::size_t at = bytes.find(sequence); at != std::string::npos; at = bytes.find(sequence, at + 1))
        ++count;
    return count;
}

struct SequenceCase {
    Layout layout;  // the case's name, the grid and the terminal
    std::vector<GridOp> before;
    // The terminal resized before the update to this size (0: not resized).
    int resizedColumns;
    int resizedRows;
    std::vector<GridOp> update;
    std::vector<SequenceCount> counts;
    // When set, the update's save of the cursor (ESC 7) comes before these
    // bytes.
    const char* savedBefore = nullptr;
};

TEST(Render, UpdatesHoldTheseSequences) {
    const SequenceCase cases[] = {
        // A grid as wide as the terminal but shorter: each row is erased
        // whole, the shorter way.
        {{"RepaintOfATallGridOnATallerTerminal", 80, 240, 80, 240},
         {Clear(), Move(1, 5), Write("Processing")},
         0,
         0,
         {Clear()},
         {{"\x1b[2K", 234}, {"\x1b[80X", 0}, {"\x1b[2J", 0}}},
        // Shorter and wider than the grid: every row the terminal shows is
        // one of the grid's, so the screen is erased whole, the part right of
        // the grid too, and nothing is placed below them (Session::Show
        // checks every placement).
        {{"RepaintOnATerminalMadeShorterAndWider", 5, 5, 5, 5},
         {Clear(), Write("abcde12345fghij67890klmn")},
         8,
         3,
         {Write("Q")},
         {{"\x1b[5X", 0}, {"\x1b[2J", 1}, {"\x1b[4;", 0}, {"\x1b[5;", 0}}},
        // The slot is saved on the last cell of the first row written, before
        // the step to the second row, and nowhere else.
        {{"TwoRowsSaveTheCursorOnce", 10, 4, 10, 4},
         {Clear(), Move(1, 2)},
         0,
         0,
         {Write("ab\r\ncd")},
         {{"\x1b"
           "7",
           1}},
         "\x1b[3;1H"},
    };
    for (const SequenceCase& test : cases) {
        const Layout& layout = test.layout;
        SCOPED_TRACE(layout.name);
        Session session(layout.gridColumns, layout.gridRows, layout.terminalColumns, layout.terminalRows);
        ASSERT_TRUE(session.Steps(test.before));
        if (test.resizedColumns != 0) {
            ResizeTerminal(session.terminal, test.resizedColumns, test.resizedRows);
            session.before = TakePicture(session.terminal);
        }
        ASSERT_TRUE(session.Steps(test.update));
        const std::string& bytes = session.lastBytes;
        for (const SequenceCount& expected : test.counts) {
            EXPECT_EQ(Occurrences(bytes, expected.sequence), expected.count)
                << Visible(expected.sequence) << " in " << Visible(bytes);
        }
        if (test.savedBefore != nullptr) {
            EXPECT_LT(bytes.find("\x1b"
                                 "7"),
                      bytes.find(test.savedBefore))
                << Visible(bytes);
        }
    }
}

// A scroll of the grid in one update, on a terminal taller than the grid:
// the rows below the first move up by a deletion inside a scrolling region,
// unless there are as many scrolls as rows below the first, or more, which
// leave every one of them to be drawn again.
TEST(Render, ScrollsDeleteRowsOnlyWhileSomeRowsStay) {
    constexpr int Rows = 4;
    for (int scrolls = 1; scrolls <= Rows + 1; ++scrolls) {
        SCOPED_TRACE(testing::Message() << scrolls << " scrolls");
        Session session(5, Rows, 5, Rows + 2);
        ASSERT_TRUE(session.Steps({Clear(), Write("abcdefghijklmnopqrs"), Move(1, Rows)}));
        ASSERT_TRUE(session.Step(Write(std::string(static_cast<std::size_t>(scrolls), '\n'))));
        const bool deletes = scrolls < Rows - 1;
        const std::string deletion = "\x1b[" + (scrolls == 1 ? std::string() : std::to_string(scrolls)) + "M";
        EXPECT_EQ(Occurrences(session.lastBytes, "\x1b[1;4r"), deletes ? 1u : 0u)
            << Visible(session.lastBytes);
        EXPECT_EQ(Occurrences(session.lastBytes, deletion), deletes ? 1u : 0u) << Visible(session.lastBytes);
        EXPECT_EQ(Occurrences(session.lastBytes, "\x1b[r"), deletes ? 1u : 0u) << Visible(session.lastBytes);
    }
}

// A progress text that runs past the grid's last row scrolls the grid on every
// update, on a small window or with a long name. Resized larger or smaller
// during the run, the terminal gets one repaint; the updates after it cost no
// more than those before, and the terminal keeps showing the grid.
struct ScrollingResizeCase {
    const char* name;
    int gridColumns;
    int gridRows;
    std::size_t nameLength;
    int resizedColumns;
    int resizedRows;
};

TEST(Render, UpdatesThatScrollCostNoMoreAfterAResize) {
    const ScrollingResizeCase cases[] = {
        {"ThirtyByFiveMadeLarger", 30, 5, 7, 40, 8},   {"ThirtyByFiveMadeWiderOnly", 30, 5, 7, 45, 5},
        {"ThirtyByFiveMadeShorter", 30, 5, 7, 30, 4},  {"LongNameMadeLarger", 80, 24, 2486, 100, 30},
        {"LongNameMadeSmaller", 80, 24, 2486, 60, 20},
    };
    constexpr int Updates = 120;
    for (const ScrollingResizeCase& test : cases) {
        SCOPED_TRACE(test.name);
        Session session(test.gridColumns, test.gridRows, test.gridColumns, test.gridRows);
        const std::string name(test.nameLength, 'n');
        int line = 1;
        auto progress = [&] {
            return std::vector<GridOp>{Move(1, 5), Colour(12),
                                       Write("Processing line #" + std::to_string(line++) + " of " + name +
                                             "...")};
        };
        ASSERT_TRUE(session.Steps({Clear(), Move(1, 3), Write("Zorvik v0.1\r\n")}));
        ASSERT_TRUE(session.Steps(progress()));
        auto bytesPerUpdate = [&] {
            std::size_t bytes = 0;
            for (int update = 0; update < Updates; ++update) {
                const std::vector<GridOp> ops = progress();
                for (const GridOp& op : ops) ApplyGridOp(*session.grid, op);
                EXPECT_GT(session.grid->changes.scrolls, 0) << "update " << update << " did not scroll";
                const testing::AssertionResult shown = session.Show();
                EXPECT_TRUE(shown) << "update " << update;
                if (!shown) break;
                bytes += session.lastBytes.size();
            }
            return static_cast<double>(bytes) / Updates;
        };
        const double before = bytesPerUpdate();
        ResizeTerminal(session.terminal, test.resizedColumns, test.resizedRows);
        session.before = TakePicture(session.terminal);
        ASSERT_TRUE(session.Steps(progress())) << "the repaint";
        const double after = bytesPerUpdate();
        std::printf("%s: %.1f bytes per update before the resize, %.1f after\n", test.name, before, after);
        EXPECT_LE(after, before) << "bytes per update after the resize";
    }
}

// The renderer against the grid under a long seeded run of operations, each
// shown at once as the program does, and a second run that gathers several
// operations into one update, as the change record allows.
struct RandomRun {
    const char* name;
    int gridColumns;
    int gridRows;
    int terminalColumns;
    int terminalRows;
    std::uint8_t attribute;
    int opsPerUpdate;
    std::uint64_t seed;
    GlyphSet glyphs = GlyphSet::Cp437Utf8;
};

void PrintTo(const RandomRun& run, std::ostream* out) { *out << run.name; }

const RandomRun RandomRuns[] = {
    {"SameSize", 5, 3, 5, 3, 0x07, 1, 1},
    {"RowsBelowAndColumnsRight", 7, 4, 10, 6, 0x1E, 1, 2},
    {"RowsBelow", 12, 5, 12, 8, 0x50, 1, 3},
    {"ColumnsRight", 9, 4, 14, 4, 0x87, 1, 4},
    {"OneCell", 1, 1, 1, 1, 0x07, 1, 5},
    {"Wide", 40, 3, 40, 3, 0x07, 1, 6},
    {"SameSizeGathered", 5, 3, 5, 3, 0x07, 4, 7},
    {"RowsBelowAndColumnsRightGathered", 7, 4, 10, 6, 0x1E, 4, 8},
    {"ColumnsRightGathered", 9, 4, 14, 4, 0x70, 4, 9},
    {"EightBitRowsBelowAndColumnsRight", 7, 4, 10, 6, 0x1E, 1, 10, GlyphSet::PrintableAscii},
    {"EightBitSameSizeGathered", 5, 3, 5, 3, 0x07, 4, 11, GlyphSet::PrintableAscii},
    // Terminals made smaller than the grid during the run.
    {"PastTheRight", 9, 4, 6, 4, 0x07, 1, 12},
    {"PastTheBottom", 7, 6, 7, 3, 0x1E, 1, 13},
    {"PastBothGathered", 12, 5, 5, 3, 0x50, 4, 14},
    {"OneCellTerminal", 6, 4, 1, 1, 0x07, 1, 15},
};

class RenderRandom : public testing::TestWithParam<RandomRun> {};

TEST_P(RenderRandom, TerminalShowsGridAfterEveryUpdate) {
    const RandomRun& run = GetParam();
    Session session(run.gridColumns, run.gridRows, run.terminalColumns, run.terminalRows, run.attribute,
                    run.glyphs);
    TestRandom random{TestSeed(run.seed)};
    std::deque<std::string> recent;
    ASSERT_TRUE(session.Step(Clear()));
    for (int step = 0; step < 3000; ++step) {
        const auto most = static_cast<std::uint32_t>(run.opsPerUpdate);
        const int count = 1 + static_cast<int>(random.Below(most));
        for (int index = 0; index < count; ++index) {
            const GridOp op = RandomGridOp(random, *session.grid);
            recent.push_back(Describe(op));
            if (recent.size() > 8) recent.pop_front();
            ApplyGridOp(*session.grid, op);
        }
        const testing::AssertionResult result = session.Show();
        if (!result) {
            std::string history;
            for (const std::string& op : recent) history += "  " + op + "\n";
            FAIL() << "update " << step << ", last operations:\n" << history << result.message();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Render, RenderRandom, testing::ValuesIn(RandomRuns),
                         [](const testing::TestParamInfo<RandomRun>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
