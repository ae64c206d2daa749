#pragma once

// The terminal renderer's parts, for its tests: the general path, which
// renders any update, the counter path, which answers the common update of
// a counter from what the general path sent for the same key, and the one
// chooser of every cursor step. RenderGridUpdate is the counter path where
// it answers, else the general path, whose frame the counter path then keeps.

#include <cstdint>

#include "console/grid.h"
#include "console/terminal_render.h"
#include "console/terminal_sequences.h"

// A column the renderer cannot name: before an update's first absolute step
// the terminal's cursor may stand anywhere (a typed key's echo moved it).
constexpr int ColumnNotKnown = -1;
// After a glyph in the terminal's last column the cursor waits to wrap: a
// step from there must be absolute, since terminals differ in where a
// relative move starts.
constexpr int ColumnWaitingToWrap = -2;

// Where the renderer knows the terminal's cursor to stand within an update
// (0-based), and its pen.
struct CursorPlace {
    int column = ColumnNotKnown;
    int row = 0;
    std::uint8_t attribute = DefaultAttribute;
};

// The bytes that bring the cursor from `from` to (column, row) with the pen
// `attribute`: the shortest of the routes open from there, the first of
// them where several are as short, in this order:
// - on the slot's row, before the update's first absolute step: a restore of
//   the slot, then a move along the row (ESC [ n C or ESC [ n D, or BS) and
//   the colour change from the slot's pen;
// - on the cursor's row, once its column is known: the move along the row;
// - a placement (ESC [ row ; column H).
// Each route is built whole, with the colour change it needs, and its length
// is the length of its bytes.
Sequence ChooseCursorStep(const CursorPlace& from, const SavedSlot& slot, int column, int row,
                          std::uint8_t attribute);

// The general path: renders any update.
void RenderGeneralUpdate(const Grid& grid, TerminalScreen& screen, UpdateBytes& bytes);

// The counter path: true, with the update rendered, when the update has a
// counter's shape and the memory holds the general path's frame for its key;
// false, with nothing sent and nothing changed, otherwise.
bool RenderCounterUpdate(const Grid& grid, TerminalScreen& screen, UpdateBytes& bytes);
