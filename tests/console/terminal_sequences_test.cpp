// Every control sequence the terminal renderer sends, byte for byte.

#include "console/terminal_sequences.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes exactly `length` bytes, so the result does not depend on a terminator, and a stray NUL
// within the length would make the string longer than the expected one.
std::string Bytes(const Sequence& sequence) { return std::string(sequence.bytes, sequence.length); }

struct SequenceCase {
    const char* name;
    Sequence built;
    // Read up to its NUL when compared; an empty string means the step must send nothing.
    const char* bytes;
};

TEST(TerminalSequences, AreTheseBytes) {
    // Positions go in from 0, column first, and come out from 1, row first: (79, 4) gives 5;80.
    // ColourChange takes the old pen, then the new, with the background in the high four bits, and
    // sends only the half that differs: 0x1C to 0x4C gives 41 alone. An `\x` escape takes every
    // hex digit after it, so a literal with 7 or 8 right after the escape byte is split in two.
    const SequenceCase cases[] = {
        {"place top left", CursorPosition(0, 0), "\x1b[1;1H"},
        {"place column 80 row 5", CursorPosition(79, 4), "\x1b[5;80H"},
        {"place the largest grid's last cell", CursorPosition(255, 233), "\x1b[234;256H"},
        {"right by 1", CursorForward(1), "\x1b[C"},
        {"right by 2", CursorForward(2), "\x1b[2C"},
        {"right by 255", CursorForward(255), "\x1b[255C"},
        {"left by 1", CursorBack(1), "\x1b[D"},
        {"left by 10", CursorBack(10), "\x1b[10D"},
        {"one backspace", Backspaces(1), "\b"},
        {"three backspaces", Backspaces(3), "\b\b\b"},
        {"save", SaveCursor(),
         "\x1b"
         "7"},
        {"restore", RestoreCursor(),
         "\x1b"
         "8"},
        {"light red from the default", ColourChange(0x07, 0x0C), "\x1b[91m"},
        {"light red to yellow", ColourChange(0x0C, 0x0E), "\x1b[93m"},
        {"yellow to the default", ColourChange(0x0E, 0x07), "\x1b[m"},
        {"the default from a background", ColourChange(0x1E, 0x07), "\x1b[m"},
        {"the same pen", ColourChange(0x0C, 0x0C), ""},
        {"the same default pen", ColourChange(0x07, 0x07), ""},
        {"light grey keeps the default foreground", ColourChange(0x0C, 0x17), "\x1b[39;44m"},
        {"background alone", ColourChange(0x1C, 0x4C), "\x1b[41m"},
        {"black background is the default", ColourChange(0x4C, 0x0C), "\x1b[49m"},
        {"foreground and background", ColourChange(0x07, 0x21), "\x1b[34;42m"},
        {"bright background", ColourChange(0x07, 0xE0), "\x1b[30;103m"},
        {"bright white on blue", ColourChange(0x07, 0x1F), "\x1b[97;44m"},
        {"reset", ResetRenditions(), "\x1b[0m"},
        {"erase the screen", EraseScreen(), "\x1b[2J"},
        {"erase the row", EraseRow(), "\x1b[2K"},
        {"erase to the end of the screen", EraseToScreenEnd(), "\x1b[J"},
        {"erase 12 cells", EraseCells(12), "\x1b[12X"},
        {"scroll the first 3 rows", ScrollRegion(0, 2), "\x1b[1;3r"},
        {"scroll rows 2 to 234", ScrollRegion(1, 233), "\x1b[2;234r"},
        {"delete a row", DeleteLines(1), "\x1b[M"},
        {"delete 233 rows", DeleteLines(233), "\x1b[233M"},
        {"scroll the whole screen", WholeScreenScrolls(), "\x1b[r"},
    };
    for (const SequenceCase& test : cases) {
        // A mismatch does not end the loop, so one run reports every wrong sequence by name.
        EXPECT_EQ(Bytes(test.built), test.bytes) << test.name;
    }
}

// Join extends its first argument in place and keeps the order of the calls: 2 bytes, then 4, then
// 5, make 11 with nothing between them.
TEST(TerminalSequences, JoinAppendsWhole) {
    Sequence route = RestoreCursor();
    Join(route, CursorBack(4));
    Join(route, ColourChange(0x07, 0x0C));
    EXPECT_EQ(Bytes(route),
              "\x1b"
              "8\x1b[4D\x1b[91m");
}

}  // namespace
