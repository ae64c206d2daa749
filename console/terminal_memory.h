#pragma once

#include <cstdint>
#include <cstring>

#include "console/grid.h"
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
    // Eight bytes, compared and kept as one word. 0 in every slot the
    // renderer keeps; NoFrameSlot alone has another value here.
    std::uint16_t unused = 0;
    bool operator==(const SavedSlot& other) const {
        std::uint64_t one;
        std::uint64_t two;
        std::memcpy(&one, this, sizeof one);
        std::memcpy(&two, &other, sizeof two);
        return one == two;
    }
};
static_assert(sizeof(SavedSlot) == 8);

// The slot in the key of a frame not kept: one that no terminal's slot
// equals, so that no update takes that frame.
constexpr SavedSlot NoFrameSlot{0, 0, DefaultAttribute, false, 1};

// Everything the bytes of a counter update depend on but its glyphs and the
// terminal's size: an update whose changes lie in one run of cells of one
// row, all in one attribute (the grid's record of it), with nothing cleared
// or scrolled, on a terminal that shows the whole run. The size is not in
// the key: it changes only with a repaint request (RequestRepaint), which
// forgets every frame, so a kept frame is one of the present size. No gap
// between the fields, so that two keys compare as their bytes do; the memo
// compares a key with the grid and the screen in place, field by field, the
// run two words, the cursor and the slot one word each.
struct CounterKey {
    ChangedRun run;
    std::int32_t cursorColumn = 0;  // the program cursor, 0-based
    std::int32_t cursorRow = 0;
    SavedSlot slot = NoFrameSlot;
    std::int32_t beeps = 0;
    std::int32_t unused = 0;
};

// The bytes the general path sent for an update of `key`, whole, with where
// its glyphs lie: the run's glyphs but the last from `glyphs` to `save`, the
// save of the cursor to `saveEnd`, the last glyph to `end`; and the slot it
// left. An update longer than the image is not kept, and goes the general
// way. A frame not kept has a key of NoFrameSlot, which no update has.
constexpr int CounterImageBytes = 64;

// How the memo answers from a frame. It sends the frame's image in place,
// with the run's glyphs written over the image's own when they are one
// byte each, then and now; else the pieces of the image around them.
enum class FrameShape : std::uint8_t {
    // The common frame, a digit counted up: one glyph of one byte, and the
    // slot left as the update found it, so that the slot stays.
    Common,
    // Each glyph one byte: a longer run, or one that moves the slot.
    EachGlyphOneByte,
    // A glyph of more than one byte.
    WiderGlyphs,
};
static_assert(MaxGridRows * MaxGridColumns <= 0x10000);
struct alignas(64) CounterFrame {
    CounterKey key;
    SavedSlot slotAfter;
    std::uint8_t glyphs = 0;
    std::uint8_t save = 0;
    std::uint8_t saveEnd = 0;
    std::uint8_t end = 0;
    std::uint8_t length = 0;
    FrameShape shape = FrameShape::WiderGlyphs;
    // The run's first cell, counted through the grid's rows (row *
    // MaxGridColumns + column).
    std::uint16_t cell = 0;
    // The terminal's size the frame was kept on, which the memo need not
    // compare (see CounterKey): for the tests' check that it is the present
    // size.
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    char image[CounterImageBytes] = {};
};
static_assert(sizeof(CounterFrame) == 128);

// A counter's update changes from one to a few of its last digits: one frame
// for each column such a run starts at, eight columns apart.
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
