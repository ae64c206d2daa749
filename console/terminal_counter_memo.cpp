// The counter memo: the bytes of a counter's update, the common one, taken
// from the frame the general path sent for an update of the same key, with
// the run's glyphs put in; and RenderGridUpdate, which asks the memo first.

#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "console/terminal_output.h"
#include "console/terminal_render.h"
#include "console/terminal_render_internal.h"

// The general path sends an update of a counter's shape as its first step,
// the run's glyphs but the last, a save, the last glyph and its end, each of
// them but the glyphs decided by the key alone.
bool CounterUpdateKey(const Grid& grid, const TerminalScreen& screen, CounterKey& key) {
    const GridChanges& changes = grid.changes;
    if (!screen.memory.reset || screen.repaint || changes.cleared || changes.scrolls != 0) return false;
    const int row = changes.rows.start;
    if (changes.rows.end != row + 1 || row >= screen.rows) return false;
    const Span span = changes.columns[row];
    if (span.end > screen.columns) return false;
    const Cell* cells = grid.cells[row];
    const std::uint8_t attribute = cells[span.start].attribute;
    for (int column = span.start + 1; column < span.end; ++column) {
        if (cells[column].attribute != attribute) return false;
    }
    key.slot = screen.memory.slot;
    key.row = row;
    key.start = span.start;
    key.end = span.end;
    key.cursorColumn = grid.cursorColumn;
    key.cursorRow = grid.cursorRow;
    key.screenColumns = screen.columns;
    key.screenRows = screen.rows;
    key.beeps = changes.beeps;
    key.attribute = attribute;
    return true;
}

namespace {

// Keys are compared as their bytes: a few loads, where field by field takes
// a compare and a branch each.
static_assert(std::has_unique_object_representations_v<CounterKey>);

bool SameKey(const CounterKey& one, const CounterKey& other) {
    return std::memcmp(&one, &other, sizeof one) == 0;
}

CounterFrame& FrameFor(RendererMemory& memory, const CounterKey& key) {
    static_assert((CounterFrameCount & (CounterFrameCount - 1)) == 0);
    return memory.counterFrames[(key.end - key.start) & (CounterFrameCount - 1)];
}

// The bytes [from, to) of an update as a piece; false when they do not fit.
bool CutPiece(const UpdateBytes& bytes, std::size_t from, std::size_t to, FramePiece& piece) {
    if (to - from > sizeof piece.bytes) return false;
    piece = FramePiece{};
    std::memcpy(piece.bytes, bytes.storage.data() + from, to - from);
    piece.length = static_cast<int>(to - from);
    return true;
}

// Keeps what the general path sent for a counter update of `key`, but the
// glyphs, and the slot it left.
void KeepFrame(const UpdateBytes& bytes, const RunMarks& marks, const CounterKey& key,
               RendererMemory& memory) {
    CounterFrame frame;
    frame.key = key;
    frame.slotAfter = memory.slot;
    if (CutPiece(bytes, 0, marks.glyphs, frame.before) &&
        CutPiece(bytes, marks.save, marks.saveEnd, frame.save) &&
        CutPiece(bytes, marks.end, bytes.length, frame.after)) {
        FrameFor(memory, key) = frame;
    }
}

// The frame's pieces with the run's glyphs between them.
void AppendFrame(Output& out, const Grid& grid, GlyphSet glyphs, const CounterFrame& frame) {
    const CounterKey& key = frame.key;
    const Cell* cells = grid.cells[key.row];
    const int count = key.end - key.start;
    MakeRoom(out, 3 * static_cast<int>(sizeof(FramePiece::bytes)) + 3 * count);
    AppendWithRoom(out, frame.before);
    AppendGlyphsWithRoom(out, cells + key.start, count - 1, glyphs);
    AppendWithRoom(out, frame.save);
    AppendGlyphsWithRoom(out, cells + key.end - 1, 1, glyphs);
    AppendWithRoom(out, frame.after);
}

// Answers the update of `key` from the frame the general path left for it.
bool RenderFromMemo(const Grid& grid, TerminalScreen& screen, const CounterKey& key, UpdateBytes& bytes) {
    const CounterFrame& frame = FrameFor(screen.memory, key);
    if (!SameKey(frame.key, key)) return false;
    Output out = StartOutput(bytes);
    AppendFrame(out, grid, screen.glyphs, frame);
    EndOutput(out);
    screen.memory.slot = frame.slotAfter;
    return true;
}

#ifndef NDEBUG
// In a build with assertions the memo's every answer is held to what the
// general path sends from the same state, on copies of it: the screen tests'
// program, the terminal-writes tests and the fuzz targets check the memo on
// every update they make.
void CheckMemoAnswer(const Grid& grid, const TerminalScreen& before, const TerminalScreen& after,
                     const UpdateBytes& bytes) {
    TerminalScreen general = before;
    UpdateBytes generalBytes;
    RenderGeneral(grid, general, generalBytes);
    assert(View(bytes) == View(generalBytes) && "the memo sent other bytes than the general path");
    assert(after.memory.slot == general.memory.slot && "the memo left another slot than the general path");
}
#endif

}  // namespace

bool RenderFromMemo(const Grid& grid, TerminalScreen& screen, UpdateBytes& bytes) {
    CounterKey key;
    return CounterUpdateKey(grid, screen, key) && RenderFromMemo(grid, screen, key, bytes);
}

void RenderGridUpdate(const Grid& grid, TerminalScreen& screen, UpdateBytes& bytes) {
    CounterKey key;
    const bool counter = CounterUpdateKey(grid, screen, key);
#ifndef NDEBUG
    const TerminalScreen before = screen;
#endif
    if (counter && RenderFromMemo(grid, screen, key, bytes)) {
#ifndef NDEBUG
        CheckMemoAnswer(grid, before, screen, bytes);
#endif
        return;
    }
    RunMarks marks;
    RenderGeneral(grid, screen, bytes, marks);
    if (counter) KeepFrame(bytes, marks, key, screen.memory);
}
