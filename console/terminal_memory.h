#pragma once

#include <cstdint>

#include "console/terminal_sequences.h"

// What the terminal renderer keeps from one update to the next. Only the
// renderer writes it (the general path and the counter memo); the tests'
// replay reads it, to hold the two paths to the same state. It lives in the
// device's TerminalScreen so that every terminal has its own.

// The terminal's one save slot (DECSC): the cursor's place (0-based) and pen
// that the renderer last saved there, so that an update may start by
// restoring them (DECRC). Not known until the renderer saves them itself,
// and again not known once anything it did not send may have touched the
// terminal.
struct SavedSlot {
    std::uint16_t column = 0;
    std::uint16_t row = 0;
    std::uint8_t attribute = DefaultAttribute;
    bool known = false;
    bool operator==(const SavedSlot&) const = default;
};

// Everything the bytes of a counter update depend on but its glyphs: an
// update whose changes lie in one run of cells [start, end) of one row, all
// in one attribute, with nothing cleared or scrolled, on a terminal that
// shows the whole run. The fields have no gap between them, so that two
// keys compare as their bytes do; the numbers are ints as the grid and the
// screen hold them, since narrowing them costs the key's every build more
// than a longer compare.
struct CounterKey {
    std::int32_t row = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t cursorColumn = 0;  // the program cursor, 0-based
    std::int32_t cursorRow = 0;
    std::int32_t screenColumns = 0;
    std::int32_t screenRows = 0;
    std::int32_t beeps = 0;
    SavedSlot slot;
    std::uint8_t attribute = 0;
    std::uint8_t unused = 0;
};

// A few bytes of a frame: a longer piece is not kept, and its update goes
// the general way.
struct FramePiece {
    char bytes[16] = {};
    int length = 0;
};

// The bytes the general path sent for an update of `key`, with its glyphs cut
// out: `before` them, `save` before the last glyph, and `after` them; and
// the slot it left. A frame not yet kept has a key of no screen columns,
// which no update of a counter's shape has.
struct CounterFrame {
    CounterKey key;
    FramePiece before;
    FramePiece save;
    FramePiece after;
    SavedSlot slotAfter;
};

// A counter's update changes from one to a few of its last digits: one frame
// for each of those widths.
constexpr int CounterFrameCount = 8;

struct RendererMemory {
    // False until the first update has reset the colours and renditions that
    // whatever ran before left behind.
    bool reset = false;
    // True once a repaint has erased the grid's rows whole: right of the grid
    // they hold blanks, which the terminal's deletion of rows may move along
    // with the grid's. Until then that part holds what was there before the
    // program (a terminal wider than the largest grid), which stays.
    bool besideGridBlank = false;
    SavedSlot slot;
    CounterFrame counterFrames[CounterFrameCount];
};
