#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/grid.h"

// How a cell's byte reaches the terminal.
enum class GlyphSet {
    // The code page 437 glyph, in UTF-8: for a terminal in UTF-8 mode.
    Cp437Utf8,
    // The byte itself when it is printable ASCII (0x20-0x7E), else '?': for
    // an 8-bit terminal, where the bytes of UTF-8 forms could act as C1
    // controls.
    PrintableAscii,
};

// What the end of a counter update (the colour reset and the move to the
// program cursor) depends on: where its changed cells end on their row (from
// 0), their pen, the program cursor and the terminal's size. So does from
// which cell on such an update may start with a restore.
struct CounterShape {
    int row = 0;
    int end = 0;
    std::uint8_t attribute = 0;
    int cursorColumn = 0;
    int cursorRow = 0;
    int screenColumns = 0;
    int screenRows = 0;
    bool operator==(const CounterShape&) const = default;
};

// The end of the last counter update's shape, kept for the next update of
// the same shape.
struct CounterUpdateEnd {
    bool known = false;
    CounterShape shape;
    char bytes[32] = {};
    int length = 0;
    // A counter update whose changed cells start left of this one starts
    // with a placement: a restore and the step back would be longer.
    int leastRestoredStart = 0;
};

// What the renderer knows of the terminal it draws on. The grid's top-left
// cell is the terminal's. On a terminal at least as large as the grid the
// rows below it and the columns right of it are never touched. A terminal
// made smaller than the grid during the run shows the part of the grid that
// fits, and no byte goes to a place past its last column or row: there it
// would wrap or scroll the terminal under the next update.
struct TerminalScreen {
    int columns = 80;
    int rows = 24;
    GlyphSet glyphs = GlyphSet::Cp437Utf8;
    // False until the first update has reset the colours and renditions that
    // whatever ran before left behind.
    bool reset = false;
    // Set by the device when the terminal may no longer show what was drawn
    // on it (the program was stopped and continued, or the terminal was
    // resized): the next update resets the colours and draws the whole grid,
    // and clears it.
    bool repaint = false;
    // The cursor position (1-based) and pen that the renderer last saved in
    // the terminal's one save slot (DECSC), so that an update may start by
    // restoring them (DECRC). Not known until the renderer saves them itself,
    // and again not known once anything it did not send may have touched the
    // terminal: a repaint clears it, and so does a scroll, which moves the
    // saved cell.
    bool slotKnown = false;
    int slotColumn = 0;
    int slotRow = 0;
    std::uint8_t slotAttribute = 0x07;
    CounterUpdateEnd counterEnd;
};

// An update's bytes: the first `length` of `storage`. The storage is kept
// from one update to the next and only grows, so that an update is written
// into it without a size check for every byte.
struct UpdateBytes {
    std::string storage;
    std::size_t length = 0;
};

inline std::string_view View(const UpdateBytes& bytes) { return {bytes.storage.data(), bytes.length}; }

// Turns the grid's recorded changes into the ANSI/VT bytes that bring the
// terminal from the grid as last shown to the grid now.
//
// Every update starts and ends in the same state: the terminal's default
// colours and its cursor on the program cursor. Its first step is absolute
// (a placement, or a restore of the saved cursor), so nothing the terminal's
// cursor did meanwhile (a typed key's echo) shifts what it draws. Attribute 7
// (light grey on black) stands for the terminal's default colours;
// foreground 7 and background 0 each show as the terminal's default. `out`
// is set to the update's bytes.
void RenderGridUpdate(const Grid& grid, TerminalScreen& terminal, UpdateBytes& out);
