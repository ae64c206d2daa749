#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/grid.h"
#include "console/terminal_memory.h"

// How a cell's byte reaches the terminal.
enum class GlyphSet {
    // The code page 437 glyph, in UTF-8: for a terminal in UTF-8 mode.
    Cp437Utf8,
    // The byte itself when it is printable ASCII (0x20-0x7E), else '?': for
    // an 8-bit terminal, where the bytes of UTF-8 forms could act as C1
    // controls.
    PrintableAscii,
};

// The terminal the renderer draws on. The device sets the size, the glyph
// set and whether the rows below the grid stay, and asks for a repaint
// (RequestRepaint); `memory` is the renderer's own, and nothing else writes
// it. Once the renderer has drawn, the size changes only along with a
// repaint request: the counter memo keeps no record of the size.
//
// The grid's top-left cell is the terminal's. On a terminal taller than the
// largest grid from the start the rows below it are never touched; on one
// made taller during the run a repaint erases them. Right of the grid,
// on its rows, a repaint erases what the terminal's reflow or the shell left
// there, and nothing else touches what was there before the program. A
// terminal made smaller than the grid during the run shows the part of the
// grid that fits, and no byte goes to a place past its last column or row:
// there it would wrap or scroll the terminal under the next update.
struct TerminalScreen {
    int columns = 80;
    int rows = 24;
    GlyphSet glyphs = GlyphSet::Cp437Utf8;
    // Set by RequestRepaint when the terminal may no longer show what was
    // drawn on it (the program was stopped and continued, or the terminal
    // was resized): the next update resets the colours, clears the grid and
    // draws it whole, and clears the request.
    bool repaint = false;
    // Set by the device at the start when the terminal is taller than the
    // largest grid: what stands below the grid was there before the program,
    // and stays. Otherwise the grid covered the terminal's height, and rows
    // below it on a terminal made taller hold only what the terminal filled
    // in, which a repaint erases.
    bool keepsRowsBelowGrid = false;
    RendererMemory memory;
};

// An update's bytes: `length` bytes from `start`, which is the start of
// `storage`, where the paths write an update, or of the image of a counter
// frame, which the memo sends in place with the run's glyphs put in. The
// storage is kept from one update to the next and only grows, so that an
// update is written into it without a size check for every byte.
struct UpdateBytes {
    std::string storage;
    const char* start = nullptr;
    std::size_t length = 0;
};

inline std::string_view View(const UpdateBytes& bytes) { return {bytes.start, bytes.length}; }

// Turns the grid's recorded changes into the ANSI/VT bytes that bring the
// terminal from the grid as last shown to the grid now.
//
// Every update starts and ends in the same state: the terminal's default
// colours and its cursor on the program cursor. Its first step is absolute
// (a placement, or a restore of the saved cursor), so nothing the terminal's
// cursor did meanwhile (a typed key's echo) shifts what it draws. Attribute 7
// (light grey on black) stands for the terminal's default colours;
// foreground 7 and background 0 each show as the terminal's default. `bytes`
// is set to the update's bytes.
void RenderGridUpdate(const Grid& grid, TerminalScreen& screen, UpdateBytes& bytes);

// The next update draws the whole grid again, over whatever the terminal
// shows: for a terminal that may no longer show what was drawn, or that has
// a new size (set before or after the request, before the next update).
void RequestRepaint(TerminalScreen& screen);

// The whole grid drawn again by the general path, whatever the terminal
// shows, as after a repaint request: for a grid other than the one the
// renderer drew before (the device's last rows of a run).
void RenderGridRepaint(const Grid& grid, TerminalScreen& screen, UpdateBytes& bytes);
