#include "console/terminal_render.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "console/cp437.h"
#include "console/terminal_render_internal.h"

namespace {

// Writes an update straight into the storage of its UpdateBytes: a store
// into a std::string, or an append of a few bytes, costs a reload of its
// size or a call. Every step of an update makes room for its few bytes first.
struct Output {
    UpdateBytes& target;
    char* at = nullptr;  // the next byte
    char* limit = nullptr;
};

Output StartOutput(UpdateBytes& target) {
    char* storage = target.storage.data();
    return Output{target, storage, storage + target.storage.size()};
}

std::size_t Offset(const Output& out) { return static_cast<std::size_t>(out.at - out.target.storage.data()); }

void EndOutput(Output& out) { out.target.length = Offset(out); }

// Out of line, so that the test for room stays a compare in every step: only
// the first update and a repaint grow the storage.
[[gnu::noinline, gnu::cold]] void GrowOutput(Output& out, int count) {
    std::string& storage = out.target.storage;
    const std::size_t used = Offset(out);
    storage.resize(std::max(2 * storage.size(), used + static_cast<std::size_t>(count) + 1024));
    out.at = storage.data() + used;
    out.limit = storage.data() + storage.size();
}

void MakeRoom(Output& out, int count) {
    if (out.limit - out.at < count) GrowOutput(out, count);
}

void Append(Output& out, char byte) {
    MakeRoom(out, 1);
    *out.at++ = byte;
}

// A sequence goes as one copy of its whole array: a copy of a fixed size
// takes a store or two, one of a varying size a call.
// Requires: room for the whole array.
template <typename Bytes>
void AppendWithRoom(Output& out, const Bytes& sequence) {
    std::memcpy(out.at, sequence.bytes, sizeof sequence.bytes);
    out.at += sequence.length;
}

void Append(Output& out, const Sequence& sequence) {
    MakeRoom(out, static_cast<int>(sizeof sequence.bytes));
    AppendWithRoom(out, sequence);
}

// The bytes of a glyph other than printable ASCII. Requires: room for 3 bytes.
[[gnu::noinline]] void AppendOtherGlyph(Output& out, std::uint8_t byte, GlyphSet glyphs) {
    if (glyphs == GlyphSet::PrintableAscii) {
        *out.at++ = '?';
        return;
    }
    const char32_t code = Cp437Glyph[byte];
    char* at = out.at;
    if (code < 0x80) {
        *at++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *at++ = static_cast<char>(0xC0 | (code >> 6));
        *at++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *at++ = static_cast<char>(0xE0 | (code >> 12));
        *at++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *at++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    out.at = at;
}

// The glyphs of `count` cells side by side. Printable ASCII is itself in
// both glyph sets: code page 437 has ASCII's glyphs there. The cells'
// characters are read here and nowhere else in the renderer: no other byte
// of an update depends on them.
// Requires: room for 3 bytes a cell.
void AppendGlyphsWithRoom(Output& out, const Cell* cells, int count, GlyphSet glyphs) {
    for (int index = 0; index < count; ++index) {
        const std::uint8_t byte = cells[index].character;
        if (byte >= 0x20 && byte <= 0x7E) {
            *out.at++ = static_cast<char>(byte);
        } else {
            AppendOtherGlyph(out, byte, glyphs);
        }
    }
}

void AppendGlyphs(Output& out, const Cell* cells, int count, GlyphSet glyphs) {
    MakeRoom(out, 3 * count);
    AppendGlyphsWithRoom(out, cells, count, glyphs);
}

// An update in progress: the terminal, what the renderer keeps, and where
// the update has brought the terminal's cursor and pen so far.
struct UpdateState {
    TerminalScreen& screen;
    CursorPlace cursor;
};

// Anything the renderer did not send may have touched the terminal, or a
// scroll moved what it saved: the saved slot and the cursor's place are no
// longer known. The pen is: the renderer sets it before anything is drawn.
void ForgetTerminal(UpdateState& update) {
    update.screen.memory.slot.known = false;
    update.cursor.column = ColumnNotKnown;
}

// Brings the cursor to (column, row), 0-based, with the pen `attribute`.
void StepTo(Output& out, UpdateState& update, int column, int row, std::uint8_t attribute) {
    CursorPlace& cursor = update.cursor;
    if (cursor.column == column && cursor.row == row && cursor.attribute == attribute) return;
    Append(out, ChooseCursorStep(cursor, update.screen.memory.slot, column, row, attribute));
    cursor = CursorPlace{column, row, attribute};
}

void UsePen(Output& out, UpdateState& update, std::uint8_t attribute) {
    if (update.cursor.attribute == attribute) return;
    Append(out, ColourChange(update.cursor.attribute, attribute));
    update.cursor.attribute = attribute;
}

// The glyphs of `count` cells of one row from the cursor on, in the
// terminal's current pen. After the last column a terminal holds its cursor
// waiting to wrap.
void PutGlyphs(Output& out, UpdateState& update, const Cell* cells, int count) {
    if (count <= 0) return;
    AppendGlyphs(out, cells, count, update.screen.glyphs);
    const int next = update.cursor.column + count;
    update.cursor.column = next < update.screen.columns ? next : ColumnWaitingToWrap;
}

// Saves the cursor and pen where the next update is expected to start, unless
// the slot holds them already. Never while waiting to wrap: the cursor stands
// on a cell about to be written.
void SaveSlot(Output& out, UpdateState& update) {
    const SavedSlot here{static_cast<std::uint16_t>(update.cursor.column),
                         static_cast<std::uint16_t>(update.cursor.row), update.cursor.attribute, true};
    if (update.screen.memory.slot == here) return;
    Append(out, SaveCursor());
    update.screen.memory.slot = here;
}

// Erases the grid's cells that lie on the terminal, in the terminal's
// default colours (the pen is the default here).
void EraseGrid(const Grid& grid, UpdateState& update, Output& out) {
    const TerminalScreen& screen = update.screen;
    if (grid.columns >= screen.columns && grid.rows >= screen.rows) {
        Append(out, EraseScreen());
        return;
    }
    const int rows = std::min(grid.rows, screen.rows);
    for (int row = 0; row < rows; ++row) {
        StepTo(out, update, 0, row, update.cursor.attribute);
        Append(out, grid.columns >= screen.columns ? EraseRow() : EraseCells(grid.columns));
    }
}

// Draws the whole grid, as far as it lies on the terminal, whatever the
// terminal held: erases it, then writes every cell that is not a blank in the
// default colours. Erasing shows the default colours on terminals that do not
// erase in the current background, so blanks in another attribute are
// written.
void RenderRepaint(const Grid& grid, UpdateState& update, Output& out) {
    EraseGrid(grid, update, out);
    const Cell defaultBlank{BlankCharacter, DefaultAttribute};
    const int rows = std::min(grid.rows, update.screen.rows);
    const int columns = std::min(grid.columns, update.screen.columns);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const Cell& cell = grid.cells[row][column];
            if (cell == defaultBlank) continue;
            StepTo(out, update, column, row, cell.attribute);
            PutGlyphs(out, update, &cell, 1);
        }
    }
}

// The terminal moves the grid's rows up itself, but not by scrolling: a
// scroll pushes the row it moves off the top into the terminal's scrollback
// (tmux does so for a scrolling region too), and a long progress text on a
// small window scrolls the grid on every update. The rows are deleted from
// the grid's second row on instead (DL), which no terminal keeps: the rows
// below move up and blank rows come in at the grid's bottom, as a scroll of
// every row but the first would leave them. The first row, which stays, is
// then drawn whole with the dirty cells.
void RenderScrolls(const Grid& grid, UpdateState& update, Output& out) {
    // After as many scrolls as there are rows below the first, every one of
    // them is dirty anyway.
    const int rowsBelowFirst = grid.rows - 1;
    if (grid.changes.scrolls < rowsBelowFirst) {
        // On a taller terminal the rows below the grid stay where they are.
        const bool region = grid.rows < update.screen.rows;
        if (region) Append(out, ScrollRegion(0, grid.rows - 1));
        Append(out, CursorPosition(0, 1));
        Append(out, DeleteLines(grid.changes.scrolls));
        if (region) Append(out, WholeScreenScrolls());
    }
    ForgetTerminal(update);
}

// Where the glyphs lie in the bytes of an update of one run, the counter
// path's shape, so that it can keep what lies around them: they start at
// `glyphs`, the save before the run's last glyph takes [save, saveEnd), and
// the last glyph ends at `end`. (For more runs they mark the first row's
// last run and the update's last glyph, and nothing reads them.)
struct RunMarks {
    std::size_t glyphs = 0;
    std::size_t save = 0;
    std::size_t saveEnd = 0;
    std::size_t end = 0;
};

// The cursor is saved at the last cell of the first row written: the next
// update of a counter that only counts up starts there. A dirty cell past the
// edge of a terminal smaller than the grid is not sent; the repaint after the
// terminal grows again draws it. With `firstRowWhole` the grid's first row is
// drawn whole, dirty or not.
void RenderDirtyCells(const Grid& grid, UpdateState& update, Output& out, RunMarks& marks,
                      bool firstRowWhole) {
    const GridChanges& changes = grid.changes;
    bool saved = false;
    Span dirtyRows = changes.rows;
    if (firstRowWhole) Expand(dirtyRows, 0, 1);
    const Span rows = Clipped(dirtyRows, Span{0, update.screen.rows});
    for (int row = rows.start; row < rows.end; ++row) {
        const Cell* cells = grid.cells[row];
        const Span dirty = firstRowWhole && row == 0 ? Span{0, grid.columns} : changes.columns[row];
        const Span columns = Clipped(dirty, Span{0, update.screen.columns});
        const int end = columns.end;
        int column = columns.start;
        while (column < end) {
            // A run of cells in one attribute is placed and coloured once.
            const std::uint8_t attribute = cells[column].attribute;
            int runEnd = column + 1;
            while (runEnd < end && cells[runEnd].attribute == attribute) ++runEnd;
            StepTo(out, update, column, row, attribute);
            if (!saved && runEnd == end) {
                marks.glyphs = Offset(out);
                PutGlyphs(out, update, cells + column, end - 1 - column);
                marks.save = Offset(out);
                SaveSlot(out, update);
                marks.saveEnd = Offset(out);
                saved = true;
                column = end - 1;
            }
            PutGlyphs(out, update, cells + column, runEnd - column);
            marks.end = Offset(out);
            column = runEnd;
        }
    }
}

// Ends an update: the terminal's default colours, the beeps, and the cursor
// on the program cursor. A program cursor past the edge of a smaller terminal
// waits at its edge.
void FinishUpdate(const Grid& grid, UpdateState& update, Output& out) {
    UsePen(out, update, DefaultAttribute);
    for (int beep = 0; beep < grid.changes.beeps; ++beep) Append(out, '\a');
    StepTo(out, update, std::min(grid.cursorColumn, update.screen.columns - 1),
           std::min(grid.cursorRow, update.screen.rows - 1), DefaultAttribute);
}

void RenderUpdate(const Grid& grid, TerminalScreen& screen, Output& out, RunMarks& marks) {
    RendererMemory& memory = screen.memory;
    UpdateState update{screen, CursorPlace{}};
    const GridChanges& changes = grid.changes;
    // The terminal scrolls the grid itself only when its rows are the grid's
    // rows: on a wider one the columns right of the grid would move too, and
    // on a shorter or narrower one parts of the grid that it does not show
    // would have to come into view.
    const bool terminalScrollsGrid = grid.columns == screen.columns && grid.rows <= screen.rows;
    // After a clear, or when the terminal may show anything, the recorded
    // cells and scrolls no longer say what the terminal holds.
    const bool redraw = screen.repaint || changes.cleared || (changes.scrolls > 0 && !terminalScrollsGrid);
    if (!memory.reset || screen.repaint) {
        // What ran before may have left colours or bold behind, and a clear
        // erases in the current background.
        Append(out, ResetRenditions());
        memory.reset = true;
    }
    if (redraw) {
        // The slot is saved again where the next update writes.
        ForgetTerminal(update);
        RenderRepaint(grid, update, out);
        screen.repaint = false;
    } else {
        const bool scrolled = changes.scrolls > 0;
        if (scrolled) RenderScrolls(grid, update, out);
        RenderDirtyCells(grid, update, out, marks, scrolled);
    }
    FinishUpdate(grid, update, out);
}

// True, with `key` set, for an update of a counter's shape: changes in one
// run of cells of one row, all in one attribute, on a terminal that shows
// the whole run, after the first update and with nothing cleared, scrolled
// or to repaint. The general path sends such an update as its first step,
// the run's glyphs but the last, a save, the last glyph and its end, each of
// them but the glyphs decided by `key` alone.
bool CounterUpdateKey(const Grid& grid, const TerminalScreen& screen, CounterKey& key) {
    const GridChanges& changes = grid.changes;
    if (!screen.memory.reset || screen.repaint || changes.cleared || changes.scrolls != 0) return false;
    // All three are 0 or more: one test for the three.
    if ((changes.beeps | screen.columns | screen.rows) > UINT16_MAX) return false;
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
    key.row = static_cast<std::uint16_t>(row);
    key.start = static_cast<std::uint16_t>(span.start);
    key.end = static_cast<std::uint16_t>(span.end);
    key.cursorColumn = static_cast<std::uint16_t>(grid.cursorColumn);
    key.cursorRow = static_cast<std::uint16_t>(grid.cursorRow);
    key.screenColumns = static_cast<std::uint16_t>(screen.columns);
    key.screenRows = static_cast<std::uint16_t>(screen.rows);
    key.beeps = static_cast<std::uint16_t>(changes.beeps);
    key.attribute = attribute;
    return true;
}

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
void KeepCounterFrame(const UpdateBytes& bytes, const RunMarks& marks, const CounterKey& key,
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

void RenderCounterFrame(const Grid& grid, const TerminalScreen& screen, const CounterFrame& frame,
                        Output& out) {
    const CounterKey& key = frame.key;
    const Cell* cells = grid.cells[key.row];
    const int count = key.end - key.start;
    MakeRoom(out, 3 * static_cast<int>(sizeof(FramePiece::bytes)) + 3 * count);
    AppendWithRoom(out, frame.before);
    AppendGlyphsWithRoom(out, cells + key.start, count - 1, screen.glyphs);
    AppendWithRoom(out, frame.save);
    AppendGlyphsWithRoom(out, cells + key.end - 1, 1, screen.glyphs);
    AppendWithRoom(out, frame.after);
}

// The routes a cursor step weighs, and the first of the shortest so far.
struct Routes {
    int column = 0;  // where the step goes
    std::uint8_t attribute = DefaultAttribute;
    Sequence best;
    bool found = false;
};

// One route: its bytes, then the colour change from the pen it leaves. The
// one tie rule: a later route replaces the best only when it is shorter.
void Consider(Routes& routes, Sequence route, std::uint8_t pen) {
    Join(route, ColourChange(pen, routes.attribute));
    if (!routes.found || route.length < routes.best.length) routes.best = route;
    routes.found = true;
}

// A move along the row from `start`, after `prefix`: right by a count, left
// by a count or by backspaces. More than a few backspaces never win, and a
// backspace stops at the first column, which a move here never passes.
void ConsiderAlongRow(Routes& routes, const Sequence& prefix, int start, std::uint8_t pen) {
    const int distance = routes.column - start;
    Sequence route = prefix;
    if (distance > 0) Join(route, CursorForward(distance));
    if (distance < 0) Join(route, CursorBack(-distance));
    Consider(routes, route, pen);
    if (distance < 0 && distance >= -8) {
        route = prefix;
        Join(route, Backspaces(-distance));
        Consider(routes, route, pen);
    }
}

// The general path into `bytes`, with the marks the counter path keeps a
// frame by.
void RenderGeneral(const Grid& grid, TerminalScreen& screen, UpdateBytes& bytes, RunMarks& marks) {
    Output out = StartOutput(bytes);
    RenderUpdate(grid, screen, out, marks);
    EndOutput(out);
}

// Answers the update from the frame the general path left for its key.
bool RenderFromFrame(const Grid& grid, TerminalScreen& screen, const CounterKey& key, UpdateBytes& bytes) {
    const CounterFrame& frame = FrameFor(screen.memory, key);
    if (!SameKey(frame.key, key)) return false;
    Output out = StartOutput(bytes);
    RenderCounterFrame(grid, screen, frame, out);
    EndOutput(out);
    screen.memory.slot = frame.slotAfter;
    return true;
}

}  // namespace

Sequence ChooseCursorStep(const CursorPlace& from, const SavedSlot& slot, int column, int row,
                          std::uint8_t attribute) {
    Routes routes;
    routes.column = column;
    routes.attribute = attribute;
    if (from.column == ColumnNotKnown && slot.known && slot.row == row) {
        ConsiderAlongRow(routes, RestoreCursor(), slot.column, slot.attribute);
    }
    if (from.column >= 0 && from.row == row)
        ConsiderAlongRow(routes, Sequence{}, from.column, from.attribute);
    Consider(routes, CursorPosition(column, row), from.attribute);
    return routes.best;
}

void RenderGeneralUpdate(const Grid& grid, TerminalScreen& screen, UpdateBytes& bytes) {
    RunMarks marks;
    RenderGeneral(grid, screen, bytes, marks);
}

bool RenderCounterUpdate(const Grid& grid, TerminalScreen& screen, UpdateBytes& bytes) {
    CounterKey key;
    return CounterUpdateKey(grid, screen, key) && RenderFromFrame(grid, screen, key, bytes);
}

void RenderGridUpdate(const Grid& grid, TerminalScreen& screen, UpdateBytes& bytes) {
    CounterKey key;
    const bool counter = CounterUpdateKey(grid, screen, key);
    if (counter && RenderFromFrame(grid, screen, key, bytes)) return;
    RunMarks marks;
    RenderGeneral(grid, screen, bytes, marks);
    if (counter) KeepCounterFrame(bytes, marks, key, screen.memory);
}
