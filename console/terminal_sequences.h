#pragma once

#include <cstdint>

// The ANSI/VT control sequences the terminal renderer sends, each built in
// one place. A step's cost is the length of the sequence built for it, so no
// length is ever counted apart from its bytes.
//
// Positions are 0-based here as everywhere in the renderer; the sequences
// name them 1-based, as terminals count.

// One control sequence: the first `length` bytes of `bytes`. Every sequence
// here fits, with room to join a move and a colour change.
struct Sequence {
    char bytes[32] = {};
    int length = 0;
};

// Appends `tail` to `head`. Requires: the two fit in 32 bytes together.
void Join(Sequence& head, const Sequence& tail);

// ESC [ row ; column H
Sequence CursorPosition(int column, int row);
// ESC [ C or ESC [ n C: `count` columns right, 1 or more.
Sequence CursorForward(int count);
// ESC [ D or ESC [ n D: `count` columns left, 1 or more.
Sequence CursorBack(int count);
// `count` BS bytes, at most 32: each a column left, stopping at the first.
Sequence Backspaces(int count);
// ESC 7 and ESC 8 (DECSC, DECRC): the cursor's place and the pen.
Sequence SaveCursor();
Sequence RestoreCursor();

// The terminal's pen from console attribute `from` to `to`, naming only the
// colour that changed: nothing when they are equal, the plain reset ESC [ m
// for the default attribute (7, light grey on black, which stands for the
// terminal's default colours; foreground 7 and background 0 each show as the
// terminal's default).
constexpr std::uint8_t DefaultAttribute = 0x07;
Sequence ColourChange(std::uint8_t from, std::uint8_t to);

// ESC [ 0 m: every colour and rendition back to the terminal's defaults.
Sequence ResetRenditions();
// ESC [ 2 J, ESC [ 2 K, ESC [ n X: the whole screen, the cursor's row, and
// `count` cells from the cursor on, in the default colours.
Sequence EraseScreen();
Sequence EraseRow();
Sequence EraseCells(int count);
// ESC [ J: from the cursor to the end of the screen, in the default colours.
Sequence EraseToScreenEnd();
// ESC [ top ; bottom r: scrolling confined to rows `first` to `last`; ESC [ r
// takes the whole screen again (and homes the cursor).
Sequence ScrollRegion(int first, int last);
// ESC [ M or ESC [ n M (DL): `count` rows deleted from the cursor's row on,
// 1 or more; the rows below move up, blank rows come in at the bottom of the
// scrolling region, and nothing goes into the terminal's scrollback.
Sequence DeleteLines(int count);
Sequence WholeScreenScrolls();
