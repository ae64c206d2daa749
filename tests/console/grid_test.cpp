// The grid model on its own: the byte rules of text output, the screen
// operations and the change record the backends draw from.

#include "console/grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/change_replay.h"
#include "tests/support/grid_ops.h"
#include "tests/support/test_seed.h"

using namespace std::string_literals;

namespace {

// The small grid most cases run on: 5 columns x 3 rows, pre-filled with
// letters in attribute 0x07 so that a shift, an erase or an overwrite shows.
constexpr int Columns = 5;
constexpr int Rows = 3;
constexpr std::uint8_t FillAttribute = 0x07;
const std::array<std::string, Rows> FillRows = {"abcde", "fghij", "klmno"};

std::unique_ptr<Grid> FilledGrid(int cursorColumn, int cursorRow, std::uint8_t attribute) {
    auto grid = std::make_unique<Grid>();
    GridStart(*grid, Columns, Rows, cursorColumn, cursorRow, attribute);
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) {
            grid->cells[row][column] = Cell{static_cast<std::uint8_t>(FillRows[row][column]), FillAttribute};
        }
    }
    GridForgetChanges(*grid);
    return grid;
}

// Expected attributes, one letter per cell:
//   '.' the fill attribute 0x07, '#' the case's start attribute,
//   '*' the case's second attribute (after its SetTextColour).
struct ByteRuleCase {
    const char* name;
    int startColumn;  // for GridStart: the console's, from 1
    int startRow;
    std::uint8_t attribute;
    std::vector<GridOp> ops;
    std::array<std::string, Rows> characters;
    std::array<std::string, Rows> attributes;
    std::uint8_t secondAttribute;
    int expectedColumn;  // the grid's cursor after the operations, from 0
    int expectedRow;
    int expectedScrolls;
    int expectedBeeps;
};

void PrintTo(const ByteRuleCase& test, std::ostream* out) { *out << test.name; }

std::uint8_t AttributeFor(const ByteRuleCase& test, char letter) {
    switch (letter) {
        case '.': return FillAttribute;
        case '#': return test.attribute;
        case '*': return test.secondAttribute;
    }
    ADD_FAILURE() << "unknown attribute letter " << letter;
    return 0;
}

constexpr std::uint8_t A = 0x1E;  // yellow on blue
constexpr std::uint8_t B = 0x1C;  // light red on blue, after SetTextColour(12)

// A case in two lines, each part in its column.
// clang-format off
const ByteRuleCase ByteRuleCases[] = {
    {"PrintableBytesFillCells", 2, 2, A, {Write("XY")},
     {"abcde", "fXYij", "klmno"}, {".....", ".##..", "....."}, 0, 3, 1, 0, 0},
    {"CarriageReturnGoesToColumnOne", 4, 2, A, {Write("\rZ")},
     {"abcde", "Zghij", "klmno"}, {".....", "#....", "....."}, 0, 1, 1, 0, 0},
    {"LineFeedOnMiddleRowKeepsColumn", 3, 2, A, {Write("\nZ")},
     {"abcde", "fghij", "klZno"}, {".....", ".....", "..#.."}, 0, 3, 2, 0, 0},
    {"LineFeedOnLastRowScrolls", 3, 3, A, {Write("\n")},
     {"fghij", "klmno", "     "}, {".....", ".....", "#####"}, 0, 2, 2, 1, 0},
    {"LineFeedsOnLastRowScrollEachTime", 2, 3, A, {Write("\n\nZ")},
     {"klmno", "     ", " Z   "}, {".....", "#####", "#####"}, 0, 2, 2, 2, 0},
    {"ScrollBlanksInAttributeOfTheMoment", 1, 3, A, {Colour(12), Write("\n")},
     {"fghij", "klmno", "     "}, {".....", ".....", "*****"}, B, 0, 2, 1, 0},
    {"CarriageReturnLineFeedOnLastRow", 4, 3, A, {Write("\r\n")},
     {"fghij", "klmno", "     "}, {".....", ".....", "#####"}, 0, 0, 2, 1, 0},
    {"BackspaceAtColumnOneStays", 1, 2, A, {Write("\b\bZ")},
     {"abcde", "Zghij", "klmno"}, {".....", "#....", "....."}, 0, 1, 1, 0, 0},
    {"BackspaceErasesNothing", 4, 2, A, {Write("\b")},
     {"abcde", "fghij", "klmno"}, {".....", ".....", "....."}, 0, 2, 1, 0, 0},
    {"BackspacesStopAtColumnOne", 4, 2, A, {Write("\b\b\b\b\b\bZ")},
     {"abcde", "Zghij", "klmno"}, {".....", "#....", "....."}, 0, 1, 1, 0, 0},
    {"BackspaceDoesNotLeaveTheRow", 1, 3, A, {Write("\b")},
     {"abcde", "fghij", "klmno"}, {".....", ".....", "....."}, 0, 0, 2, 0, 0},
    {"BellBeepsAndWritesNothing", 3, 2, A, {Write("\a")},
     {"abcde", "fghij", "klmno"}, {".....", ".....", "....."}, 0, 2, 1, 0, 1},
    {"BellsAreCountedBetweenText", 1, 1, A, {Write("X\a\aY")},
     {"XYcde", "fghij", "klmno"}, {"##...", ".....", "....."}, 0, 2, 0, 0, 2},
    {"TabFillsOneCell", 2, 1, A, {Write("\tZ")},
     {"a\tZde", "fghij", "klmno"}, {".##..", ".....", "....."}, 0, 3, 0, 0, 0},
    {"OtherControlAndHighBytesFillCells", 1, 2, A, {Write("\0\x1b\x7f\x80\xff"s)},
     {"abcde", "\0\x1b\x7f\x80\xff"s, "klmno"}, {".....", "#####", "....."}, 0, 0, 2, 0, 0},
    {"LastColumnWrapsAtOnce", 5, 1, A, {Write("Z")},
     {"abcdZ", "fghij", "klmno"}, {"....#", ".....", "....."}, 0, 0, 1, 0, 0},
    {"LastColumnWrapOnLastRowScrollsAtOnce", 5, 3, A, {Write("Z")},
     {"fghij", "klmnZ", "     "}, {".....", "....#", "#####"}, 0, 0, 2, 1, 0},
    {"LongTextWrapsAndScrollsRowByRow", 1, 3, A, {Write("ABCDEFGHIJKL")},
     {"ABCDE", "FGHIJ", "KL   "}, {"#####", "#####", "#####"}, 0, 2, 2, 2, 0},
    // No pending wrap as on a terminal: the wrap and the line feed each go down.
    {"WrapThenCarriageReturnLineFeedGoesDownTwice", 4, 2, A, {Write("YZ\r\n")},
     {"fghYZ", "klmno", "     "}, {"...##", ".....", "#####"}, 0, 0, 2, 1, 0},
    {"ClearBlanksInCurrentAttributeAndHomes", 3, 2, A, {Clear()},
     {"     ", "     ", "     "}, {"#####", "#####", "#####"}, 0, 0, 0, 0, 0},
    {"ClearUsesAttributeSetBeforeIt", 3, 2, A, {Colour(12), Clear()},
     {"     ", "     ", "     "}, {"*****", "*****", "*****"}, B, 0, 0, 0, 0},
    {"ColourAffectsOnlyLaterCells", 1, 1, A, {Write("X"), Colour(12), Write("Y")},
     {"XYcde", "fghij", "klmno"}, {"#*...", ".....", "....."}, B, 2, 0, 0, 0},
    {"ColourAloneChangesNoCell", 2, 2, A, {Colour(12)},
     {"abcde", "fghij", "klmno"}, {".....", ".....", "....."}, B, 1, 1, 0, 0},
    {"MoveCursorToCell", 1, 1, A, {Move(4, 3), Write("Z")},
     {"abcde", "fghij", "klmZo"}, {".....", ".....", "...#."}, 0, 4, 2, 0, 0},
    {"MoveCursorToLastCell", 1, 1, A, {Move(5, 3)},
     {"abcde", "fghij", "klmno"}, {".....", ".....", "....."}, 0, 4, 2, 0, 0},
    {"MoveCursorColumnZeroIgnored", 2, 2, A, {Move(0, 1), Write("Z")},
     {"abcde", "fZhij", "klmno"}, {".....", ".#...", "....."}, 0, 2, 1, 0, 0},
    {"MoveCursorRowZeroIgnored", 2, 2, A, {Move(1, 0), Write("Z")},
     {"abcde", "fZhij", "klmno"}, {".....", ".#...", "....."}, 0, 2, 1, 0, 0},
    {"MoveCursorRightOfGridIgnored", 2, 2, A, {Move(6, 1), Write("Z")},
     {"abcde", "fZhij", "klmno"}, {".....", ".#...", "....."}, 0, 2, 1, 0, 0},
    {"MoveCursorBelowGridIgnored", 2, 2, A, {Move(1, 4), Write("Z")},
     {"abcde", "fZhij", "klmno"}, {".....", ".#...", "....."}, 0, 2, 1, 0, 0},
    {"MoveCursorFarOutsideIgnored", 2, 2, A, {Move(255, 255), Write("Z")},
     {"abcde", "fZhij", "klmno"}, {".....", ".#...", "....."}, 0, 2, 1, 0, 0},
};
// clang-format on

class ByteRules : public testing::TestWithParam<ByteRuleCase> {};

TEST_P(ByteRules, LeaveExpectedCellsCursorAndCounts) {
    const ByteRuleCase& test = GetParam();
    auto grid = FilledGrid(test.startColumn, test.startRow, test.attribute);
    for (const GridOp& op : test.ops) ApplyGridOp(*grid, op);

    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) {
            SCOPED_TRACE("cell column " + std::to_string(column) + " row " + std::to_string(row));
            const Cell& cell = grid->cells[row][column];
            EXPECT_EQ(cell.character, static_cast<std::uint8_t>(test.characters[row][column]));
            EXPECT_EQ(cell.attribute, AttributeFor(test, test.attributes[row][column]));
        }
    }
    EXPECT_EQ(grid->attribute, test.secondAttribute != 0 ? test.secondAttribute : test.attribute);
    EXPECT_EQ(grid->cursorColumn, test.expectedColumn);
    EXPECT_EQ(grid->cursorRow, test.expectedRow);
    EXPECT_EQ(grid->changes.scrolls, test.expectedScrolls);
    EXPECT_EQ(grid->changes.beeps, test.expectedBeeps);
}

INSTANTIATE_TEST_SUITE_P(Grid, ByteRules, testing::ValuesIn(ByteRuleCases),
                         [](const testing::TestParamInfo<ByteRuleCase>& info) {
                             return std::string(info.param.name);
                         });

struct ColourCase {
    std::uint8_t before;
    std::uint8_t colour;
    std::uint8_t after;
};

TEST(GridSetTextColour, KeepsBackgroundAndMapsHighColours) {
    const ColourCase cases[] = {
        {0x07, 12, 0x0C},                                          // foreground only
        {0x5E, 12, 0x5C},                                          // background bits 4-6 stay
        {0xDE, 14, 0x5E},                                          // bit 7 is cleared for colours 0-15
        {0x5E, 0, 0x50},    {0x5E, 15, 0x5F},   {0x5E, 16, 0xD0},  // (16 & 15) | 0x80
        {0x5E, 0x1C, 0xDC},                                        // (0x1C & 15) | 0x80, background kept
        {0x07, 0x1C, 0x8C}, {0x70, 0xFF, 0xFF}, {0xF0, 0x80, 0xF0},
    };
    auto grid = std::make_unique<Grid>();
    for (const ColourCase& test : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "attribute 0x" << int(test.before) << " colour 0x" << int(test.colour));
        GridStart(*grid, Columns, Rows, 1, 1, test.before);
        GridSetTextColour(*grid, test.colour);
        EXPECT_EQ(grid->attribute, test.after);
    }
}

struct StartCase {
    int columns;
    int rows;
    int expectedColumns;
    int expectedRows;
};

TEST(GridStart, CapsSizeToTheLimits) {
    const StartCase cases[] = {
        {300, 240, 256, 234}, {256, 234, 256, 234}, {257, 235, 256, 234},
        {80, 24, 80, 24},     {1, 1, 1, 1},         {0, 0, 1, 1},
    };
    auto grid = std::make_unique<Grid>();
    for (const StartCase& test : cases) {
        SCOPED_TRACE(testing::Message() << test.columns << " x " << test.rows);
        GridStart(*grid, test.columns, test.rows, 1, 1, 0x07);
        EXPECT_EQ(grid->columns, test.expectedColumns);
        EXPECT_EQ(grid->rows, test.expectedRows);
    }
}

TEST(GridStart, BlanksInStartAttributeAndKeepsCursorInside) {
    auto grid = std::make_unique<Grid>();
    // The cursor comes as the console names it, from 1; the grid holds it from 0.
    GridStart(*grid, 7, 4, 3, 2, 0x4B);
    EXPECT_EQ(grid->cursorColumn, 2);
    EXPECT_EQ(grid->cursorRow, 1);
    EXPECT_EQ(grid->attribute, 0x4B);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 7; ++column) {
            EXPECT_EQ(grid->cells[row][column], (Cell{BlankCharacter, 0x4B}));
        }
    }
    EXPECT_FALSE(GridHasChanges(*grid));

    GridStart(*grid, 7, 4, 20, 9, 0x07);
    EXPECT_EQ(grid->cursorColumn, 6);
    EXPECT_EQ(grid->cursorRow, 3);
    GridStart(*grid, 7, 4, 0, -5, 0x07);
    EXPECT_EQ(grid->cursorColumn, 0);
    EXPECT_EQ(grid->cursorRow, 0);
}

TEST(GridLimits, FullWidthGridWrapsAfterColumn256AndScrollsAtRow234) {
    auto grid = std::make_unique<Grid>();
    GridStart(*grid, 300, 240, 1, 1, 0x07);
    // MoveCursor's 8-bit column reaches 255 at most; the text reaches 256.
    GridMoveCursor(*grid, 255, 234);
    EXPECT_EQ(grid->cursorColumn, 254);
    EXPECT_EQ(grid->cursorRow, 233);
    GridMoveCursor(*grid, 1, 235);
    EXPECT_EQ(grid->cursorRow, 233);

    GridWriteText(*grid, "xy");
    EXPECT_EQ(grid->cells[232][255].character, 'y');  // scrolled up one row
    EXPECT_EQ(grid->cells[232][254].character, 'x');
    EXPECT_EQ(grid->cursorColumn, 0);
    EXPECT_EQ(grid->cursorRow, 233);
    EXPECT_EQ(grid->changes.scrolls, 1);
}

// The end of a run as a smaller terminal shows it: the program's screen
// operations on a grid, then the view of a terminal's size. Each row of the
// view as text, trailing blanks dropped, and the cursor, from 0.
struct EndViewCase {
    const char* name;
    int gridColumns;
    int gridRows;
    std::vector<GridOp> ops;
    int viewColumns;
    int viewRows;
    std::vector<std::string> shown;
    int cursorColumn;
    int cursorRow;
};

void PrintTo(const EndViewCase& test, std::ostream* out) { *out << test.name; }

// The scan's operations, as the program makes them, with a report of `count`.
std::vector<GridOp> ScanOps(const std::string& count) {
    return {Clear(),
            Move(1, 3),
            Write("Zorvik v0.1 - by the Zorvik developers\r\n"),
            Move(1, 5),
            Colour(12),
            Write("Processing line #1 of A.TXT..."),
            Move(1, 5),
            Write("Processing line #2 of A.TXT..."),
            Write("\r\n"),
            Write("\r\n"),
            Colour(14),
            Write("\"apple\" count: " + count + "\r\n"),
            Colour(7)};
}

std::vector<GridOp> UsageOps() {
    return {Clear(), Write("Zorvik v0.1 - by the Zorvik developers\r\n"), Write("\r\n"),
            Write("ZORVIK <filename> <word to be counted>\r\n"), Write("\r\n")};
}

class GridEndViewLayout : public testing::TestWithParam<EndViewCase> {};

TEST_P(GridEndViewLayout, ShowsTheLastTextWholeAboveTheCursorsRow) {
    const EndViewCase& test = GetParam();
    auto grid = std::make_unique<Grid>();
    GridStart(*grid, test.gridColumns, test.gridRows, 1, 1, 0x07);
    for (const GridOp& op : test.ops) ApplyGridOp(*grid, op);
    GridForgetChanges(*grid);
    auto view = std::make_unique<Grid>();
    view->changes.kinds = Cleared;  // the view's record starts empty
    GridEndView(*view, *grid, test.viewColumns, test.viewRows);
    ASSERT_EQ(view->columns, test.viewColumns);
    ASSERT_EQ(view->rows, static_cast<int>(test.shown.size()));
    for (int row = 0; row < view->rows; ++row) {
        std::string text;
        for (int column = 0; column < view->columns; ++column)
            text.push_back(static_cast<char>(view->cells[row][column].character));
        text.erase(text.find_last_not_of(' ') + 1);
        EXPECT_EQ(text, test.shown[static_cast<std::size_t>(row)]) << "row " << row;
    }
    EXPECT_EQ(view->cursorColumn, test.cursorColumn);
    EXPECT_EQ(view->cursorRow, test.cursorRow);
    EXPECT_FALSE(GridHasChanges(*view));
}

const std::string Title = "Zorvik v0.1 - by the Zorvik developers";

INSTANTIATE_TEST_SUITE_P(
    Runs, GridEndViewLayout,
    testing::Values(
        // The grid as the terminal shows it: nothing moves.
        EndViewCase{"SameSize",
                    40,
                    8,
                    ScanOps("119814"),
                    40,
                    8,
                    {"", "", Title, "", "Processing line #2 of A.TXT...", "", "\"apple\" count: 119814", ""},
                    0,
                    7},
        // Narrower: every text wrapped at the terminal's width; the count
        // whole over two rows, the cursor's row below it; the rows above as
        // many as fit.
        EndViewCase{
            "NarrowerThreeRows", 40, 8, ScanOps("119814"), 20, 3, {"\"apple\" count: 11981", "4", ""}, 0, 2},
        EndViewCase{"NarrowerEightRows",
                    40,
                    8,
                    ScanOps("119814"),
                    20,
                    8,
                    {" Zorvik developers", "", "Processing line #2 o", "f A.TXT...", "",
                     "\"apple\" count: 11981", "4", ""},
                    0,
                    7},
        // No room for the report and the cursor's row: no part of it shows.
        EndViewCase{"NarrowerTwoRows", 40, 8, ScanOps("119814"), 20, 2, {"", ""}, 0, 1},
        // Everything fits: the view starts with the first row.
        EndViewCase{"NarrowerButTallEnough",
                    40,
                    12,
                    ScanOps("3"),
                    30,
                    12,
                    {"", "", "Zorvik v0.1 - by the Zorvik de", "velopers", "",
                     "Processing line #2 of A.TXT...", "", "", "\"apple\" count: 3", "", "", ""},
                    0,
                    9},
        // Shorter: the rows that end with the cursor's.
        EndViewCase{"Shorter",
                    40,
                    8,
                    ScanOps("3"),
                    40,
                    4,
                    {"Processing line #2 of A.TXT...", "", "\"apple\" count: 3", ""},
                    0,
                    3},
        // A report that fills its row: the cursor two rows below it, where
        // there is room; in a window of two rows the cursor's row comes
        // right below it. In a grid of two rows it scrolled off the top.
        EndViewCase{
            "ReportFillsItsRow", 40, 8, ScanOps("3"), 16, 4, {"", "\"apple\" count: 3", "", ""}, 0, 3},
        EndViewCase{"ReportFillsItsRowTwoRows", 40, 8, ScanOps("3"), 16, 2, {"\"apple\" count: 3", ""}, 0, 1},
        EndViewCase{"ReportFillsItsRowOnAGridOfTwoRows",
                    16,
                    2,
                    ScanOps("3"),
                    16,
                    2,
                    {"\"apple\" count: 3", ""},
                    0,
                    1},
        EndViewCase{"ReportFillsItsRowOnAGridOfThreeRows",
                    16,
                    3,
                    ScanOps("3"),
                    16,
                    3,
                    {"\"apple\" count: 3", "", ""},
                    0,
                    2},
        // The usage screen: the usage line above the cursor's row, on a grid
        // of two rows from what scrolled off.
        EndViewCase{
            "UsageOnTwoRows", 40, 2, UsageOps(), 40, 2, {"ZORVIK <filename> <word to be counted>", ""}, 0, 1},
        EndViewCase{"UsageOnThreeRows",
                    40,
                    3,
                    UsageOps(),
                    40,
                    3,
                    {"ZORVIK <filename> <word to be counted>", "", ""},
                    0,
                    2},
        // A text over several rows of the grid is one text. Taller than the
        // view, it shows its last rows only when its last word lies whole
        // among them.
        EndViewCase{"TailOfATextWithItsLastWord",
                    10,
                    6,
                    {Clear(), Write("\"apple\" count: 12\r\n")},
                    10,
                    2,
                    {"unt: 12", ""},
                    0,
                    1},
        EndViewCase{"TailOfATextWithItsLastWordOverTwoRows",
                    10,
                    6,
                    {Clear(), Write("\"apple\" count: 119814\r\n")},
                    10,
                    3,
                    {"unt: 11981", "4", ""},
                    0,
                    2},
        EndViewCase{"TailOfATextWithoutItsLastWord",
                    10,
                    6,
                    {Clear(), Write("\"apple\" count: 119814\r\n")},
                    10,
                    2,
                    {"", ""},
                    0,
                    1},
        EndViewCase{"TextOverTwoGridRowsNarrower",
                    10,
                    6,
                    {Clear(), Write("\"apple\" count: 12\r\n")},
                    6,
                    4,
                    {"\"apple", "\" coun", "t: 12", ""},
                    0,
                    3},
        // One cell: the cursor's row alone.
        EndViewCase{"OneCell", 40, 8, ScanOps("3"), 1, 1, {""}, 0, 0}),
    [](const testing::TestParamInfo<EndViewCase>& info) { return std::string(info.param.name); });

// Any run of operations, any view size: the view has the size asked for
// (within the grid's), the cursor inside it, and every row of it is blank
// or shows, in order, cells that stand in one row of the grid or of the rows
// that scrolled off.
TEST(GridEndView, HoldsOnlyCellsOfTheRunWhateverItDid) {
    TestRandom random{TestSeed(41)};
    for (int run = 0; run < 300; ++run) {
        auto grid = std::make_unique<Grid>();
        GridStart(*grid, 1 + static_cast<int>(random.Below(12)), 1 + static_cast<int>(random.Below(6)), 1, 1,
                  0x07);
        const int ops = 1 + static_cast<int>(random.Below(40));
        for (int op = 0; op < ops; ++op) ApplyGridOp(*grid, RandomGridOp(random, *grid));
        const int columns = 1 + static_cast<int>(random.Below(14));
        const int rows = 1 + static_cast<int>(random.Below(8));
        auto view = std::make_unique<Grid>();
        GridEndView(*view, *grid, columns, rows);
        SCOPED_TRACE(testing::Message() << "run " << run << ": a " << grid->columns << "x" << grid->rows
                                        << " grid seen as " << columns << "x" << rows);
        ASSERT_EQ(view->columns, std::min(columns, grid->columns));
        ASSERT_EQ(view->rows, std::min(rows, grid->rows));
        ASSERT_GE(view->cursorColumn, 0);
        ASSERT_LT(view->cursorColumn, view->columns);
        ASSERT_GE(view->cursorRow, 0);
        ASSERT_LT(view->cursorRow, view->rows);
        EXPECT_FALSE(GridHasChanges(*view));
        const auto glyphs = [](const Cell* cells, int count) {
            std::string text;
            for (int index = 0; index < count; ++index)
                text.push_back(static_cast<char>(cells[index].character));
            return text;
        };
        std::string source;
        const ScrolledRows& kept = grid->scrolledOff;
        for (int index = 0; index < kept.count; ++index) {
            const int slot = (kept.next - kept.count + index + ScrolledRows::Kept) % ScrolledRows::Kept;
            source += glyphs(kept.cells[slot], grid->columns) + "\n";
        }
        for (int row = 0; row < grid->rows; ++row) source += glyphs(grid->cells[row], grid->columns) + "\n";
        for (int row = 0; row < view->rows; ++row) {
            std::string shown = glyphs(view->cells[row], view->columns);
            shown.erase(shown.find_last_not_of(' ') + 1);
            // A piece of a text may run over from one row of the grid to the next.
            std::string joined;
            for (const char byte : source) {
                if (byte != '\n') joined.push_back(byte);
            }
            EXPECT_NE(joined.find(shown), std::string::npos) << "view row " << row << ": " << shown;
        }
    }
}

// The change record: the backends draw only what it names.

TEST(GridChanges, SameContentRewrittenIsNotDirty) {
    auto grid = FilledGrid(2, 2, FillAttribute);
    GridWriteText(*grid, "gh");
    EXPECT_FALSE(GridHasChanges(*grid));
    EXPECT_TRUE(IsEmpty(ChangedRows(grid->changes)));
    EXPECT_TRUE(IsEmpty(ChangedColumns(grid->changes, 1)));
    EXPECT_EQ(grid->cursorColumn, 3);  // the cursor still moved
}

TEST(GridChanges, ChangedCharacterOrAttributeIsDirty) {
    auto grid = FilledGrid(2, 2, FillAttribute);
    GridWriteText(*grid, "gXi");  // only the X differs from what is there
    EXPECT_TRUE(GridHasChanges(*grid));
    EXPECT_EQ(ChangedRows(grid->changes), (Span{1, 2}));
    EXPECT_EQ(ChangedColumns(grid->changes, 1), (Span{2, 3}));
    EXPECT_TRUE(IsEmpty(ChangedColumns(grid->changes, 0)));
    EXPECT_TRUE(IsEmpty(ChangedColumns(grid->changes, 2)));

    GridForgetChanges(*grid);
    GridSetTextColour(*grid, 12);
    EXPECT_FALSE(GridHasChanges(*grid));
    GridMoveCursor(*grid, 1, 3);
    GridWriteText(*grid, "k");  // same character, new attribute
    EXPECT_EQ(ChangedRows(grid->changes), (Span{2, 3}));
    EXPECT_EQ(ChangedColumns(grid->changes, 2), (Span{0, 1}));
}

// A clip keeps what lies inside the bounds, Span{} when nothing does; a grown
// span holds both, an empty span adding nothing.
TEST(Span, ClipsShiftsAndGrows) {
    struct PairCase {
        Span span;
        Span other;
        Span clipped;  // span inside other
        Span grown;    // span grown by other
    };
    const std::vector<PairCase> cases = {
        {{2, 5}, {0, 10}, {2, 5}, {0, 10}},
        {{-1, 3}, {0, 10}, {0, 3}, {-1, 10}},
        {{8, 12}, {0, 10}, {8, 10}, {0, 12}},
        {{-1, 0}, {0, 10}, {}, {-1, 10}},
        {{10, 12}, {0, 10}, {}, {0, 12}},
        {{1, 2}, {5, 6}, {}, {1, 6}},
        {{}, {3, 4}, {}, {3, 4}},
        {{1, 6}, {}, {}, {1, 6}},
    };
    for (const PairCase& test : cases) {
        SCOPED_TRACE(testing::Message() << "[" << test.span.start << ", " << test.span.end << ") and ["
                                        << test.other.start << ", " << test.other.end << ")");
        EXPECT_EQ(Clipped(test.span, test.other), test.clipped);
        Span grown = test.span;
        Expand(grown, test.other);
        EXPECT_EQ(grown, test.grown);
    }
    EXPECT_EQ(Shifted(Span{2, 5}, -2), (Span{0, 3}));
    EXPECT_EQ(Shifted(Span{2, 5}, 3), (Span{5, 8}));
    EXPECT_EQ(Length(Span{2, 5}), 3);
}

// Writes to one row in one update make one span from the first changed cell
// to the last; rows between dirty rows stay clean inside the rows span.
TEST(GridChanges, SpansGrowToHoldEveryChange) {
    auto grid = FilledGrid(4, 1, FillAttribute);
    GridWriteText(*grid, "X\rY");  // column 4, then column 1 of row 1
    GridMoveCursor(*grid, 3, 3);
    GridWriteText(*grid, "Z");
    EXPECT_EQ(ChangedRows(grid->changes), (Span{0, 3}));
    EXPECT_EQ(ChangedColumns(grid->changes, 0), (Span{0, 4}));
    EXPECT_TRUE(IsEmpty(ChangedColumns(grid->changes, 1)));
    EXPECT_EQ(ChangedColumns(grid->changes, 2), (Span{2, 3}));
}

TEST(GridChanges, SpansMoveUpWithScroll) {
    auto grid = FilledGrid(3, 2, FillAttribute);
    GridWriteText(*grid, "Z");
    GridMoveCursor(*grid, 1, 1);
    GridWriteText(*grid, "Y");
    GridMoveCursor(*grid, 1, 3);
    GridWriteText(*grid, "\n");
    const GridChanges& changes = grid->changes;
    EXPECT_EQ(changes.scrolls, 1);
    // Row 1's change went off the top; row 2's is now on row 1.
    EXPECT_EQ(ChangedColumns(changes, 0), (Span{2, 3}));
    EXPECT_TRUE(IsEmpty(ChangedColumns(changes, 1)));
    // The row that came in is dirty in full.
    EXPECT_EQ(ChangedColumns(changes, 2), (Span{0, Columns}));
    EXPECT_EQ(ChangedRows(changes), (Span{0, 3}));
}

TEST(GridChanges, ForgetChangesClearsEverything) {
    auto grid = FilledGrid(5, 3, FillAttribute);
    GridWriteText(*grid, "\aZ\n\n\n\n");
    ASSERT_TRUE(GridHasChanges(*grid));
    GridForgetChanges(*grid);
    EXPECT_FALSE(GridHasChanges(*grid));
    EXPECT_FALSE(GridCleared(grid->changes));
    EXPECT_EQ(grid->changes.scrolls, 0);
    EXPECT_EQ(grid->changes.beeps, 0);
    EXPECT_TRUE(IsEmpty(ChangedRows(grid->changes)));
    for (int row = 0; row < MaxGridRows; ++row)
        EXPECT_TRUE(IsEmpty(ChangedColumns(grid->changes, row))) << row;
}

TEST(GridChanges, ClearReplacesEarlierChangesButKeepsBeeps) {
    auto grid = FilledGrid(1, 3, FillAttribute);
    GridWriteText(*grid, "Q\a\n");
    GridClearScreen(*grid);
    EXPECT_TRUE(GridCleared(grid->changes));
    EXPECT_EQ(grid->changes.scrolls, 0);
    EXPECT_EQ(grid->changes.beeps, 1);
    EXPECT_TRUE(IsEmpty(ChangedRows(grid->changes)));
    for (int row = 0; row < Rows; ++row) EXPECT_TRUE(IsEmpty(ChangedColumns(grid->changes, row)));

    // A blank written after the clear is what the clear left there already.
    GridWriteText(*grid, " X");
    EXPECT_EQ(ChangedColumns(grid->changes, 0), (Span{1, 2}));
}

// A picture kept the way a backend keeps its screen: it sees only the change
// record. Replaying the record on it, in the promised order, must give the
// grid after any mix of operations, also when several go into one update;
// and the record's spans must stay inside the grid, so that a backend and
// forgetting look only where changes can be.
TEST(GridChanges, ReplayedOnLastPictureGiveTheGrid) {
    struct Size {
        int columns;
        int rows;
    };
    for (const Size size : {Size{5, 3}, Size{1, 1}, Size{9, 2}, Size{4, 6}, Size{80, 24}}) {
        SCOPED_TRACE(testing::Message() << size.columns << " x " << size.rows);
        auto grid = std::make_unique<Grid>();
        auto picture = std::make_unique<Grid>();  // only its cells are used
        const std::string sizeName = std::to_string(size.columns) + " x " + std::to_string(size.rows);
        TestRandom random{
            TestSeed(0x5EED0001u + static_cast<unsigned>(size.columns * 31 + size.rows), sizeName.c_str())};
        GridStart(*grid, size.columns, size.rows, 1, 1, 0x07);
        std::copy(&grid->cells[0][0], &grid->cells[0][0] + MaxGridRows * MaxGridColumns,
                  &picture->cells[0][0]);
        std::uint8_t clearAttribute = 0;
        for (int step = 0; step < 3000; ++step) {
            // One to four operations per update.
            const int count = 1 + static_cast<int>(random.Below(4));
            for (int op = 0; op < count; ++op) {
                const GridOp next = RandomGridOp(random, *grid);
                if (next.kind == GridOp::Kind::Clear) clearAttribute = grid->attribute;
                ApplyGridOp(*grid, next);
            }
            ASSERT_EQ(ChangeRecordProblem(*grid), "") << "after step " << step;
            ReplayGridChanges(*grid, picture->cells, clearAttribute, Cell{'?', 0xEE});
            GridForgetChanges(*grid);
            ASSERT_FALSE(GridHasChanges(*grid)) << "after step " << step;
            ASSERT_EQ(ChangeRecordProblem(*grid), "") << "after step " << step;
            bool same = true;
            for (int row = 0; row < size.rows && same; ++row) {
                for (int column = 0; column < size.columns && same; ++column) {
                    same = picture->cells[row][column] == grid->cells[row][column];
                }
            }
            ASSERT_TRUE(same) << "after step " << step;
        }
    }
}

// The records that let a reader skip work, the change kinds, the one run
// and the last text, against their recomputation after every operation
// (and after every forgetting of the changes, as the console forgets them
// once it showed them): a table of sequences, each named by what it brings
// about, and a random run.
struct RecordCase {
    const char* name;
    std::vector<GridOp> ops;
    bool showEach;    // the changes forgotten after every operation
    bool endsOneRun;  // the last operation's changes are one run
};

void PrintTo(const RecordCase& test, std::ostream* out) { *out << test.name; }

// Applies `op` (an Again resolved first) and checks the records after each
// operation it stands for; forgets the changes after each with `show`.
// What a device showed last: the grid's cells as the change record brought
// them there, update by update.
struct ShownPicture {
    std::unique_ptr<Grid> picture = std::make_unique<Grid>();  // only its cells are used
    std::uint8_t clearAttribute = 0;
    explicit ShownPicture(const Grid& grid) {
        std::copy(&grid.cells[0][0], &grid.cells[0][0] + MaxGridRows * MaxGridColumns, &picture->cells[0][0]);
    }
};

// The record brings the last picture to the grid: what is wrong, or an empty
// text. The picture is then the grid's.
std::string ReplayProblem(const Grid& grid, ShownPicture& shown) {
    ReplayGridChanges(grid, shown.picture->cells, shown.clearAttribute, Cell{'?', 0xEE});
    for (int row = 0; row < grid.rows; ++row) {
        if (!std::equal(grid.cells[row], grid.cells[row] + grid.columns, shown.picture->cells[row]))
            return "row " + std::to_string(row) + " not brought to the grid by the record";
    }
    return "";
}

void ApplyAndCheckRecords(Grid& grid, const GridOp& op, bool show, LastWrite& lastWrite,
                          ExpectedLastText& expected, ShownPicture& shown, const std::string& where) {
    std::vector<GridOp> ops = {op};
    if (op.kind == GridOp::Kind::Again) ops = ResolveAgain(op, lastWrite);
    for (const GridOp& each : ops) {
        NoteWrite(lastWrite, grid, each);
        ExpectLastTextAfter(expected, grid, each);
        if (each.kind == GridOp::Kind::Clear) shown.clearAttribute = grid.attribute;
        ApplyGridOp(grid, each);
        ASSERT_EQ(GridRecordsProblem(grid), "") << "after " << Describe(each) << ", " << where;
        ASSERT_EQ(LastTextProblem(grid, expected), "") << "after " << Describe(each) << ", " << where;
        if (!show) continue;
        ASSERT_EQ(ReplayProblem(grid, shown), "") << "after " << Describe(each) << ", " << where;
        GridForgetChanges(grid);
        ASSERT_EQ(GridRecordsProblem(grid), "") << "after forgetting, " << where;
    }
}

constexpr std::uint8_t Red = 12;  // attribute 0x0C after SetTextColour
// clang-format off
const RecordCase RecordCases[] = {
    {"OneText", {Write("XY")}, false, true},
    {"TwoTextsSideBySide", {Move(1, 1), Write("XY"), Write("Z")}, false, true},
    {"TwoTextsApartOverCellsOfAnotherAttribute",
     {Colour(Red), Move(1, 1), Write("X"), Move(4, 1), Write("Y")}, false, false},
    {"TwoTextsApartOverCellsOfTheirAttribute",
     {Move(1, 1), Write("X"), Move(4, 1), Write("Y")}, false, true},
    {"AnotherAttributeOverTheWholeFirstText",
     {Move(2, 1), Write("XY"), Colour(Red), Move(1, 1), Write("PQRS")}, false, true},
    {"AnotherAttributeOverPartOfTheFirstText",
     {Move(1, 1), Write("XYZ"), Colour(Red), Move(2, 1), Write("Q")}, false, false},
    {"OneAttributeAgainOverAMixedSpan",
     {Colour(10), Move(1, 1), Write("XY"), Colour(Red), Move(2, 1), Write("Q"), Move(1, 1), Write("PQ")},
     false, true},
    {"TextsOnTwoRows", {Move(1, 1), Write("X"), Move(1, 2), Write("Y")}, false, false},
    {"ATextAndABeep", {Write("X\a")}, false, true},
    {"ABeepAlone", {Write("\a")}, false, false},
    {"AClearThenAText", {Clear(), Write("X")}, false, false},
    {"AScroll", {Move(1, 3), Write("\n")}, false, false},
    {"TheSameTextAgainWithOneByteChanged", {Move(1, 2), Write("ab12"), Again(3, '3')}, true, true},
    {"TheSameTextAgainWithTwoBytesChanged",
     {Move(1, 2), Write("ab19"), Again(2, '2'), Again(3, '0')}, true, true},
    {"TheSameTextAgainWithTwoBytesChangedAtOnce",
     {Move(1, 2), Write("ab19"), Move(1, 2), Write("ab20")}, true, true},
    {"TheSameTextAgainWithTwoBytesChangedAfterAnotherChange",
     {Move(1, 1), Write("Z"), Move(1, 2), Write("ab19"), Move(1, 2), Write("ab20")}, false, false},
    {"TheSameTextAgainUnchanged", {Move(1, 2), Write("ab12"), Again(0, 0)}, true, false},
    {"TheSameTextAgainBeforeItWasShown", {Move(1, 2), Write("ab12"), Again(3, '3')}, false, true},
    {"TheSameTextAgainWithALowByte", {Move(1, 2), Write("ab12"), Again(2, 1)}, true, true},
    {"TheSameTextAgainWithAPlainByteThenALowOne",
     {Move(1, 2), Write("ab12"), Again(2, '3'), Move(1, 2), Write("ab3\x01")}, true, true},
    {"TheSameTextAgainInAnotherAttribute", {Move(1, 2), Write("ab12"), Colour(Red), Again(0, 0)}, true, true},
    {"TheSameTextElsewhere", {Move(1, 2), Write("ab12"), Move(1, 3), Write("ab12")}, true, true},
    {"AShorterTextAtTheSamePlace", {Move(1, 2), Write("ab12"), Move(1, 2), Write("ab9")}, true, true},
    {"ATextToTheRowsEndIsNotKept", {Move(1, 2), Write("ab"), Move(2, 2), Write("wxyz")}, false, true},
    {"AControlByteAfterTheSameText", {Move(1, 2), Write("ab12"), Move(1, 2), Write("\r")}, true, false},
};
// clang-format on

class GridRecords : public testing::TestWithParam<RecordCase> {};

TEST_P(GridRecords, EqualTheirRecomputationAfterEveryOperation) {
    const RecordCase& test = GetParam();
    auto grid = FilledGrid(2, 2, FillAttribute);
    LastWrite lastWrite;
    ExpectedLastText expected;
    ShownPicture shown(*grid);
    for (std::size_t index = 0; index < test.ops.size(); ++index) {
        const bool last = index + 1 == test.ops.size();
        ApplyAndCheckRecords(*grid, test.ops[index], test.showEach && !last, lastWrite, expected, shown,
                             "operation " + std::to_string(index + 1));
    }
    EXPECT_EQ(ReplayProblem(*grid, shown), "") << "after the last operation";
    // The table's own check: the case brings about what its name says.
    EXPECT_EQ(grid->changes.run.one == 1, test.endsOneRun);
}

INSTANTIATE_TEST_SUITE_P(Grid, GridRecords, testing::ValuesIn(RecordCases),
                         [](const testing::TestParamInfo<RecordCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(GridRecords, EqualTheirRecomputationAfterRandomOperations) {
    struct Size {
        int columns;
        int rows;
    };
    for (const Size size : {Size{5, 3}, Size{1, 1}, Size{9, 2}, Size{40, 6}, Size{80, 24}}) {
        const std::string sizeName = std::to_string(size.columns) + " x " + std::to_string(size.rows);
        SCOPED_TRACE(sizeName);
        TestRandom random{
            TestSeed(0x5EED0031u + static_cast<unsigned>(size.columns * 31 + size.rows), sizeName.c_str())};
        auto grid = std::make_unique<Grid>();
        GridStart(*grid, size.columns, size.rows, 1, 1, 0x07);
        LastWrite lastWrite;
        ExpectedLastText expected;
        ShownPicture shown(*grid);
        for (int step = 0; step < 4000; ++step) {
            // The same text again a third of the time, counted up, unchanged
            // or with any byte; now and then with a second byte after the
            // first changed too, as a counter's carry changes two digits.
            GridOp op = RandomGridOp(random, *grid);
            std::vector<GridOp> ops;
            if (random.Below(3) == 0) {
                const std::uint32_t change = random.Below(3);
                const std::uint8_t index = random.Byte();
                op = Again(index, change == 0   ? 0
                                  : change == 1 ? static_cast<std::uint8_t>('0' + random.Below(10))
                                                : random.Byte());
                if (random.Below(4) == 0) {
                    ops = ResolveAgain(op, lastWrite);
                    std::string& text = ops.empty() ? op.text : ops.back().text;
                    if (!text.empty())
                        text[(index + 1u) % text.size()] = static_cast<char>('0' + random.Below(10));
                }
            }
            if (ops.empty()) ops = {op};
            const bool show = random.Below(2) == 0;
            for (const GridOp& each : ops) {
                ApplyAndCheckRecords(*grid, each, show, lastWrite, expected, shown,
                                     "step " + std::to_string(step));
                if (testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

}  // namespace
