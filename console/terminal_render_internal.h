#pragma once

// The terminal renderer's parts, private to it and its tests. Two paths make
// an update's bytes:
// - the general path (RenderGeneral, terminal_general_path.cpp) renders any
//   update, with the one chooser of every cursor step;
// - the counter memo (RenderFromMemo, terminal_counter_memo.cpp) answers an
//   update of a counter's shape from the frame the general path sent for an
//   update of the same key, with the run's glyphs put in.
// RenderGridUpdate is the memo where it answers, else the general path, whose
// frame the memo then keeps. The tests hold the two to the same bytes.

#include <cstddef>
#include <cstdint>

#include "console/grid.h"
#include "console/terminal_memory.h"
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

// Where the glyphs lie in the bytes of an update of one run, the memo's
// shape, so that the memo can keep what lies around them: they start at
// `glyphs`, the save before the run's last glyph takes [save, saveEnd), and
// the last glyph ends at `end`. (For more runs they mark the first row's
// last run and the update's last glyph, and nothing reads them.)
struct RunMarks {
    std::size_t glyphs = 0;
    std::size_t save = 0;
    std::size_t saveEnd = 0;
    std::size_t end = 0;
};

// The general path: renders any update into `bytes`, and marks where its
// glyphs lie.
void RenderGeneral(const Grid& grid, TerminalScreen& screen, UpdateBytes& bytes, RunMarks& marks);
void RenderGeneral(const Grid& grid, TerminalScreen& screen, UpdateBytes& bytes);

// True, with `key` set, for an update of a counter's shape: its changes lie
// in one run of cells of one row, all in one attribute, on a terminal that
// shows the whole run, after the first update and with nothing cleared,
// scrolled or to repaint.
bool CounterUpdateKey(const Grid& grid, const TerminalScreen& screen, CounterKey& key);

// The counter memo: true, with the update rendered, when the update has a
// counter's shape and the memory holds the general path's frame for its key;
// false, with nothing sent and nothing changed, otherwise.
bool RenderFromMemo(const Grid& grid, TerminalScreen& screen, UpdateBytes& bytes);

// Keeps what the general path sent for a counter update of `key` on a
// terminal of `columns` x `rows`, marked by `marks`, and the slot it left, as
// the frame of that key.
void KeepCounterFrame(const UpdateBytes& bytes, const RunMarks& marks, const CounterKey& key, int columns,
                      int rows, RendererMemory& memory);

// How the memo answers from `frame`, of a run of `count` glyphs, by its
// marks and its slots.
FrameShape ShapeOfFrame(const CounterFrame& frame, int count);

// Forgets every frame kept: for a repaint request.
void ForgetCounterFrames(RendererMemory& memory);
