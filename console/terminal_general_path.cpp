// The general path: the bytes of any update, decided step by step, and the
// one chooser of every cursor step.

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "console/terminal_output.h"
#include "console/terminal_render.h"
#include "console/terminal_render_internal.h"

namespace {

// An update in progress: the terminal, what the renderer keeps, and where
// the update has brought the terminal's cursor and pen so far.
struct UpdateState {
    TerminalScreen& screen;
    CursorPlace cursor;
};

// What the terminal may have lost of what the renderer knows it to hold.
enum class Forget {
    // The renderer moved the grid's rows itself (a scroll), or draws every
    // one of them again: the saved slot's cell and the cursor's place.
    Places,
    // Anything the renderer did not send may have touched the terminal (the
    // device's repaint request: the program was stopped and continued, or the
    // terminal resized): the places, and the pen and renditions too, which
    // the update then resets first. The request is answered by this update.
    Everything,
};

// The one place that forgets what the renderer knows of the terminal, as
// tmux's tty_invalidate does: the slot, the cursor's place, whether the
// renditions are its own (the memory's `reset`), and the repaint request.
void ForgetTerminal(UpdateState& update, Forget what) {
    RendererMemory& memory = update.screen.memory;
    memory.slot.known = false;
    update.cursor.column = ColumnNotKnown;
    if (what == Forget::Places) return;
    memory.reset = false;
    memory.besideGridBlank = false;
    update.screen.repaint = false;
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
    assert(update.cursor.column >= 0 && update.cursor.row >= 0);
    const SavedSlot here{static_cast<std::uint16_t>(update.cursor.column),
                         static_cast<std::uint16_t>(update.cursor.row), update.cursor.attribute, true};
    if (update.screen.memory.slot == here) return;
    Append(out, SaveCursor());
    update.screen.memory.slot = here;
}

// Erases the grid's rows that lie on the terminal, in the terminal's default
// colours (the pen is the default here). A repaint erases them whole, the
// part right of the grid too: on a terminal made wider it holds what the
// terminal's own reflow or the shell left there. Otherwise (a clear) that
// part is erased only when it holds the blanks a repaint left there, and
// what was there before the program stays. A repaint on a terminal made
// taller than a grid that covered its height at the start erases the rows
// below the grid too: GNU screen moves the lines it showed down and fills
// the top from its history, so they hold old rows of the grid. The last
// row's erase then reaches to the end of the screen, a byte shorter.
void EraseGrid(const Grid& grid, UpdateState& update, Output& out, bool repaint) {
    TerminalScreen& screen = update.screen;
    const bool wholeRows = repaint || screen.memory.besideGridBlank || grid.columns >= screen.columns;
    if (wholeRows && grid.columns < screen.columns) screen.memory.besideGridBlank = true;
    if (wholeRows && grid.rows >= screen.rows) {
        Append(out, EraseScreen());
        return;
    }
    const int rows = std::min(grid.rows, screen.rows);
    const bool eraseBelow = repaint && !screen.keepsRowsBelowGrid;
    for (int row = 0; row < rows; ++row) {
        StepTo(out, update, 0, row, update.cursor.attribute);
        if (eraseBelow && row == rows - 1) {
            Append(out, EraseToScreenEnd());
        } else {
            Append(out, wholeRows ? EraseRow() : EraseCells(grid.columns));
        }
    }
}

// Draws the whole grid, as far as it lies on the terminal, whatever the
// terminal held: erases it, then writes every cell that is not a blank in the
// default colours. Erasing shows the default colours on terminals that do not
// erase in the current background, so blanks in another attribute are
// written.
void RenderWholeGrid(const Grid& grid, UpdateState& update, Output& out, bool repaint) {
    EraseGrid(grid, update, out, repaint);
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
// below move up and blank rows come in at the bottom of the grid's part of
// the terminal, as a scroll of every row but the first would leave them. The
// first row, which stays, is then drawn whole with the dirty cells. The rows
// move whole: right of the grid they hold the blanks a repaint left there
// (RenderGeneral sees to it). Returns the first row that came into view from
// below the last row of a terminal shorter than the grid: the terminal never
// showed it, so it is drawn whole too (the rows count, when none did).
int RenderScrolls(const Grid& grid, UpdateState& update, Output& out) {
    const int shownRows = std::min(grid.rows, update.screen.rows);
    const int scrolls = grid.changes.scrolls;
    bool homed = false;
    // After as many scrolls as there are rows below the first, every one of
    // them is drawn anyway.
    if (scrolls < shownRows - 1) {
        // On a taller terminal the rows below the grid stay where they are.
        const bool region = grid.rows < update.screen.rows;
        if (region) {
            // Setting the region homes the cursor, and a line feed takes it
            // to the second row: a terminal made taller costs no more.
            Append(out, ScrollRegion(0, grid.rows - 1));
            Append(out, '\n');
        } else {
            Append(out, CursorPosition(0, 1));
        }
        Append(out, DeleteLines(scrolls));
        if (region) {
            Append(out, WholeScreenScrolls());
            // Taking the whole screen again homed the cursor too.
            homed = true;
        }
    }
    ForgetTerminal(update, Forget::Places);
    if (homed) {
        update.cursor.column = 0;
        update.cursor.row = 0;
    }
    return grid.rows > update.screen.rows ? std::max(1, shownRows - scrolls) : shownRows;
}

// Where the cells from `from` on stop holding `attribute`, at `end` at the
// latest: four cells at a time, as a little-endian word whose odd bytes are
// their attributes.
int EndOfAttributeRun(const Cell* cells, int from, int end, std::uint8_t attribute) {
    static_assert(sizeof(Cell) == 2 && offsetof(Cell, attribute) == 1);
    const std::uint64_t four = attribute * std::uint64_t{0x0100010001000100};
    for (; from + 4 <= end; from += 4) {
        const std::uint64_t differ =
            (LoadLittleEndian<std::uint64_t>(cells + from) ^ four) & 0xFF00FF00FF00FF00;
        if (differ != 0) return from + std::countr_zero(differ) / 16;
    }
    while (from < end && cells[from].attribute == attribute) ++from;
    return from;
}

// The cursor is saved at the last cell of the first row written: the next
// update of a counter that only counts up starts there. A dirty cell past the
// edge of a terminal smaller than the grid is not sent; the repaint after the
// terminal grows again draws it. With `firstRowWhole` the grid's first row is
// drawn whole, dirty or not, and so is every row from `wholeFrom` on.
void RenderDirtyCells(const Grid& grid, UpdateState& update, Output& out, RunMarks& marks, bool firstRowWhole,
                      int wholeFrom) {
    const GridChanges& changes = grid.changes;
    bool saved = false;
    Span dirtyRows = ChangedRows(changes);
    if (firstRowWhole) Expand(dirtyRows, 0, 1);
    Expand(dirtyRows, wholeFrom, grid.rows);
    const Span rows = Clipped(dirtyRows, Span{0, update.screen.rows});
    for (int row = rows.start; row < rows.end; ++row) {
        const Cell* cells = grid.cells[row];
        const bool whole = (firstRowWhole && row == 0) || row >= wholeFrom;
        const Span dirty = whole ? Span{0, grid.columns} : ChangedColumns(changes, row);
        const Span columns = Clipped(dirty, Span{0, update.screen.columns});
        const int end = columns.end;
        int column = columns.start;
        while (column < end) {
            // A run of cells in one attribute is placed and coloured once.
            const std::uint8_t attribute = cells[column].attribute;
            const int runEnd = EndOfAttributeRun(cells, column + 1, end, attribute);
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

void RenderGeneral(const Grid& grid, TerminalScreen& screen, UpdateBytes& bytes, RunMarks& marks) {
    Output out = StartOutput(bytes);
    UpdateState update{screen, CursorPlace{}};
    const GridChanges& changes = grid.changes;
    // After a clear, or when the terminal may show anything, the recorded
    // cells and scrolls no longer say what the terminal holds. The terminal
    // moves the grid's rows for a scroll, whatever its size, so an update
    // after a resize costs what it did before; only on a terminal wider than
    // the grid from the start, whose part right of the grid must stay, is the
    // grid drawn whole instead.
    const bool repaint = screen.repaint;
    const bool besideMoves = grid.columns >= screen.columns || screen.memory.besideGridBlank;
    const bool redraw = repaint || GridCleared(changes) || (changes.scrolls > 0 && !besideMoves);
    // A repaint request forgets everything; a redraw for a clear or a scroll
    // the terminal cannot do, the places (the slot is saved again where the
    // next update writes).
    if (repaint) {
        ForgetTerminal(update, Forget::Everything);
    } else if (redraw) {
        ForgetTerminal(update, Forget::Places);
    }
    if (!screen.memory.reset) {
        // What wrote on the terminal before (what ran before the program, the
        // shell while it was stopped) may have left colours or bold behind,
        // and a clear erases in the current background.
        Append(out, ResetRenditions());
        screen.memory.reset = true;
    }
    if (redraw) {
        RenderWholeGrid(grid, update, out, repaint);
    } else {
        const bool scrolled = changes.scrolls > 0;
        const int wholeFrom = scrolled ? RenderScrolls(grid, update, out) : grid.rows;
        RenderDirtyCells(grid, update, out, marks, scrolled, wholeFrom);
    }
    FinishUpdate(grid, update, out);
    EndOutput(out);
}

void RenderGeneral(const Grid& grid, TerminalScreen& screen, UpdateBytes& bytes) {
    RunMarks marks;
    RenderGeneral(grid, screen, bytes, marks);
}

void RenderGridRepaint(const Grid& grid, TerminalScreen& screen, UpdateBytes& bytes) {
    RequestRepaint(screen);
    RenderGeneral(grid, screen, bytes);
}
