#include "console/terminal_render.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "console/cp437.h"

namespace {

constexpr std::uint8_t DefaultAttribute = 0x07;

// Rows, columns, moves and colour numbers are mostly below 1000: those take
// no division.
int DigitCount(int value) {
    if (value < 10) return 1;
    if (value < 100) return 2;
    if (value < 1000) return 3;
    int count = 4;
    for (value /= 10000; value > 0; value /= 10) ++count;
    return count;
}

// One control sequence, built in place and appended to the update whole:
// a byte stored into a std::string makes the compiler reload the string's
// pointer and size for every byte, and a sequence is a handful of bytes.
struct Sequence {
    char bytes[32] = {};  // only the first `length` mean anything
    int length = 0;
};

constexpr void Put(Sequence& sequence, char byte) { sequence.bytes[sequence.length++] = byte; }

// The decimal digits of a value of 0 or more: a sequence holds at most two.
constexpr void PutNumber(Sequence& sequence, int value) {
    char digits[12] = {};
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0) Put(sequence, digits[--count]);
}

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

void EndOutput(Output& out) {
    out.target.length = static_cast<std::size_t>(out.at - out.target.storage.data());
}

// Out of line, so that the test for room stays a compare in every step: only
// the first update and a repaint grow the storage.
[[gnu::noinline, gnu::cold]] void GrowOutput(Output& out, int count) {
    std::string& storage = out.target.storage;
    const auto used = static_cast<std::size_t>(out.at - storage.data());
    storage.resize(std::max(2 * storage.size(), used + static_cast<std::size_t>(count) + 1024));
    out.at = storage.data() + used;
    out.limit = storage.data() + storage.size();
}

void MakeRoom(Output& out, int count) {
    if (out.limit - out.at < count) GrowOutput(out, count);
}

template <std::size_t Size>
void Append(Output& out, const char (&text)[Size]) {
    MakeRoom(out, static_cast<int>(Size - 1));
    std::memcpy(out.at, text, Size - 1);
    out.at += Size - 1;
}

void Append(Output& out, char byte) {
    MakeRoom(out, 1);
    *out.at++ = byte;
}

// Copies the first `count` of `bytes` as one copy of the whole array: a copy
// of a fixed size takes a store or two, one of a varying size a call.
template <std::size_t Size>
void AppendFirst(Output& out, const char (&bytes)[Size], int count) {
    MakeRoom(out, static_cast<int>(Size));
    std::memcpy(out.at, bytes, Size);
    out.at += count;
}

void AppendSequence(Output& out, const Sequence& sequence) {
    AppendFirst(out, sequence.bytes, sequence.length);
}

void AppendNumber(Output& out, int value) {
    Sequence sequence;
    PutNumber(sequence, value);
    AppendSequence(out, sequence);
}

void AppendCursorPosition(Output& out, int column, int row) {
    Sequence sequence;
    Put(sequence, '\x1b');
    Put(sequence, '[');
    PutNumber(sequence, row);
    Put(sequence, ';');
    PutNumber(sequence, column);
    Put(sequence, 'H');
    AppendSequence(out, sequence);
}

// Console colour bits are blue, green, red; ANSI colour bits are red, green, blue.
int AnsiColour(int consoleColour) {
    return ((consoleColour & 1) << 2) | (consoleColour & 2) | ((consoleColour & 4) >> 2);
}

int AnsiForeground(int foreground) {
    if (foreground == 7) return 39;
    return ((foreground & 8) ? 90 : 30) + AnsiColour(foreground);
}

int AnsiBackground(int background) {  // bit 3 here is the bright-background bit 7
    if (background == 0) return 49;
    return ((background & 8) ? 100 : 40) + AnsiColour(background);
}

// Changes the terminal's colours from `from` to `to`, naming only the colour
// that changed; the default attribute is one plain reset.
void AppendAttributeChange(Output& out, std::uint8_t from, std::uint8_t to) {
    if (to == DefaultAttribute) {
        Append(out, "\x1b[m");
        return;
    }
    const bool foregroundChanged = (from & 0x0F) != (to & 0x0F);
    const bool backgroundChanged = (from & 0xF0) != (to & 0xF0);
    Sequence sequence;
    Put(sequence, '\x1b');
    Put(sequence, '[');
    if (foregroundChanged) PutNumber(sequence, AnsiForeground(to & 0x0F));
    if (foregroundChanged && backgroundChanged) Put(sequence, ';');
    if (backgroundChanged) PutNumber(sequence, AnsiBackground((to >> 4) & 0x0F));
    Put(sequence, 'm');
    AppendSequence(out, sequence);
}

// The length of what AppendAttributeChange sends, counted without building
// it: the first placement of every update weighs two of them.
int AttributeChangeLength(std::uint8_t from, std::uint8_t to) {
    if (from == to) return 0;
    if (to == DefaultAttribute) return 3;
    const bool foregroundChanged = (from & 0x0F) != (to & 0x0F);
    const bool backgroundChanged = (from & 0xF0) != (to & 0xF0);
    int length = 3;
    if (foregroundChanged) length += DigitCount(AnsiForeground(to & 0x0F));
    if (backgroundChanged) length += DigitCount(AnsiBackground((to >> 4) & 0x0F));
    if (foregroundChanged && backgroundChanged) ++length;
    return length;
}

int CursorPositionLength(int column, int row) { return 4 + DigitCount(row) + DigitCount(column); }

// ESC [ n C to the right, ESC [ n D to the left, a count of 1 left out, and
// up to three cells left as backspaces, a byte each: a move here never goes
// past the first column, where a backspace would stop. Made once for every
// count a move inside the grid can take (from the column past the grid's
// last to its first, at most), since almost every update ends with one.
constexpr Sequence MakeHorizontalMove(int count, char final) {
    Sequence move{};  // every byte set, as a value made at compile time must be
    if (final == 'D' && count <= 3) {
        for (int step = 0; step < count; ++step) Put(move, '\b');
        return move;
    }
    Put(move, '\x1b');
    Put(move, '[');
    if (count > 1) PutNumber(move, count);
    Put(move, final);
    return move;
}

struct HorizontalMoveTable {
    Sequence right[MaxGridColumns + 1];  // by count
    Sequence left[MaxGridColumns + 1];
};

constexpr HorizontalMoveTable HorizontalMoves = [] {
    HorizontalMoveTable table{};
    for (int count = 1; count <= MaxGridColumns; ++count) {
        table.right[count] = MakeHorizontalMove(count, 'C');
        table.left[count] = MakeHorizontalMove(count, 'D');
    }
    return table;
}();

// `distance` is a move inside the grid: at most MaxGridColumns either way.
const Sequence& HorizontalMoveBy(int distance) {
    assert(distance >= -MaxGridColumns && distance <= MaxGridColumns);
    return distance < 0 ? HorizontalMoves.left[-distance] : HorizontalMoves.right[distance];
}

int HorizontalMoveLength(int distance) { return distance == 0 ? 0 : HorizontalMoveBy(distance).length; }

void AppendHorizontalMove(Output& out, int distance) { AppendSequence(out, HorizontalMoveBy(distance)); }

struct TerminalState {
    TerminalScreen& screen;
    int column = 0;  // 0: not known
    int row = 0;
    std::uint8_t attribute = DefaultAttribute;
    // False until this update has placed the cursor absolutely: until then
    // the terminal's cursor may stand anywhere.
    bool placed = false;
};

// Within an update, a move along the row goes by a count when that is
// shorter than a placement; the first move is always a placement.
void MoveTo(Output& out, TerminalState& terminal, int column, int row) {
    if (terminal.placed && terminal.column == column && terminal.row == row) return;
    const int distance = column - terminal.column;
    if (terminal.placed && terminal.column != 0 && terminal.row == row &&
        HorizontalMoveLength(distance) < CursorPositionLength(column, row)) {
        AppendHorizontalMove(out, distance);
    } else {
        AppendCursorPosition(out, column, row);
    }
    terminal.column = column;
    terminal.row = row;
    terminal.placed = true;
}

// True when restoring the saved cursor and pen (on `row`), the move along the
// row to `column` and the colour change to `attribute` it leaves are no
// longer than a placement there and the change from `from`.
bool RestoreIsShorter(const TerminalScreen& screen, int column, int row, std::uint8_t from,
                      std::uint8_t attribute) {
    const int restoring = 2 + HorizontalMoveLength(column - screen.slotColumn) +
                          AttributeChangeLength(screen.slotAttribute, attribute);
    const int placing = CursorPositionLength(column, row) + AttributeChangeLength(from, attribute);
    return restoring <= placing;
}

// Brings the cursor to a cell about to be written in `attribute`. The first
// step of an update may instead restore the saved cursor and pen, which is
// just as absolute, when that is the shorter way.
void PlaceForCell(Output& out, TerminalState& terminal, int column, int row, std::uint8_t attribute) {
    const TerminalScreen& screen = terminal.screen;
    if (!terminal.placed && screen.slotKnown && screen.slotRow == row) {
        if (RestoreIsShorter(screen, column, row, terminal.attribute, attribute)) {
            Append(out, "\x1b\x38");  // ESC 8
            terminal.column = screen.slotColumn;
            terminal.row = row;
            terminal.attribute = screen.slotAttribute;
            terminal.placed = true;
        }
    }
    MoveTo(out, terminal, column, row);
}

void UseAttribute(Output& out, TerminalState& terminal, std::uint8_t attribute) {
    if (terminal.attribute == attribute) return;
    AppendAttributeChange(out, terminal.attribute, attribute);
    terminal.attribute = attribute;
}

// Saves the cursor and pen where the next update is expected to start, unless
// the slot holds them already. Never in a pending wrap: the cursor stands on
// a cell about to be written.
void SaveCursor(Output& out, TerminalState& terminal) {
    TerminalScreen& screen = terminal.screen;
    if (screen.slotKnown && screen.slotColumn == terminal.column && screen.slotRow == terminal.row &&
        screen.slotAttribute == terminal.attribute) {
        return;
    }
    Append(out, "\x1b\x37");  // ESC 7
    screen.slotKnown = true;
    screen.slotColumn = terminal.column;
    screen.slotRow = terminal.row;
    screen.slotAttribute = terminal.attribute;
}

// The bytes of a glyph other than printable ASCII.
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

// Appends the bytes that show `byte` in one cell. Printable ASCII is itself
// in both glyph sets: code page 437 has ASCII's glyphs there.
void AppendGlyph(Output& out, std::uint8_t byte, GlyphSet glyphs) {
    MakeRoom(out, 3);
    if (byte >= 0x20 && byte <= 0x7E) {
        *out.at++ = static_cast<char>(byte);
        return;
    }
    AppendOtherGlyph(out, byte, glyphs);
}

// The glyphs of `count` cells side by side on one row, from the cursor on,
// all in the terminal's current attribute.
void PutGlyphs(Output& out, TerminalState& terminal, const Cell* cells, int count) {
    if (count <= 0) return;
    for (int index = 0; index < count; ++index)
        AppendGlyph(out, cells[index].character, terminal.screen.glyphs);
    // After the last column a terminal holds its cursor in a pending-wrap state.
    const int last = terminal.column + count - 1;
    terminal.column = last < terminal.screen.columns ? last + 1 : 0;
}

void PutCell(Output& out, TerminalState& terminal, const Cell& cell) {
    UseAttribute(out, terminal, cell.attribute);
    PutGlyphs(out, terminal, &cell, 1);
}

// Erases the grid's cells that lie on the terminal, in the terminal's
// default colours.
void EraseGrid(const Grid& grid, TerminalState& terminal, Output& out) {
    const TerminalScreen& screen = terminal.screen;
    if (grid.columns >= screen.columns && grid.rows >= screen.rows) {
        Append(out, "\x1b[2J");
        return;
    }
    const int rows = std::min(grid.rows, screen.rows);
    for (int row = 1; row <= rows; ++row) {
        MoveTo(out, terminal, 1, row);
        if (grid.columns >= screen.columns) {
            Append(out, "\x1b[2K");
        } else {
            Append(out, "\x1b[");
            AppendNumber(out, grid.columns);
            Append(out, 'X');
        }
    }
}

// Draws the whole grid, as far as it lies on the terminal, whatever the
// terminal held: erases it, then writes every cell that is not a blank in the
// default colours. Erasing shows the default colours on terminals that do not
// erase in the current background, so blanks in another attribute are
// written.
void RenderRepaint(const Grid& grid, TerminalState& terminal, Output& out) {
    EraseGrid(grid, terminal, out);
    const Cell defaultBlank{BlankCharacter, DefaultAttribute};
    const int rows = std::min(grid.rows, terminal.screen.rows);
    const int columns = std::min(grid.columns, terminal.screen.columns);
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            const Cell& cell = CellAt(grid, column, row);
            if (cell == defaultBlank) continue;
            MoveTo(out, terminal, column, row);
            PutCell(out, terminal, cell);
        }
    }
}

void RenderScrolls(const Grid& grid, TerminalState& terminal, Output& out) {
    // After as many scrolls as the grid has rows every row is dirty anyway.
    if (grid.changes.scrolls >= grid.rows) return;
    const bool region = grid.rows < terminal.screen.rows;
    if (region) {
        Append(out, "\x1b[1;");
        AppendNumber(out, grid.rows);
        Append(out, 'r');
    }
    AppendCursorPosition(out, 1, grid.rows);
    for (int scroll = 0; scroll < grid.changes.scrolls; ++scroll) Append(out, '\n');
    if (region) Append(out, "\x1b[r");  // also homes the cursor
    terminal.column = 0;
    terminal.row = 0;
    terminal.placed = false;
}

// The cursor is saved at the last cell of the first row written: the next
// update of a counter that only counts up starts there. A dirty cell past the
// edge of a terminal smaller than the grid is not sent; the repaint after the
// terminal grows again draws it.
void RenderDirtyCells(const Grid& grid, TerminalState& terminal, Output& out) {
    const GridChanges& changes = grid.changes;
    bool saved = false;
    const int rowsEnd = std::min(changes.rows.end, terminal.screen.rows);
    for (int row = changes.rows.start; row < rowsEnd; ++row) {
        const Cell* cells = grid.cells[row];
        const int end = std::min(changes.columns[row].end, terminal.screen.columns);
        int column = changes.columns[row].start;
        while (column < end) {
            // A run of cells in one attribute is placed and coloured once.
            const std::uint8_t attribute = cells[column].attribute;
            int runEnd = column + 1;
            while (runEnd < end && cells[runEnd].attribute == attribute) ++runEnd;
            // The terminal counts from 1.
            PlaceForCell(out, terminal, column + 1, row + 1, attribute);
            UseAttribute(out, terminal, attribute);
            if (!saved && runEnd == end) {
                PutGlyphs(out, terminal, cells + column, end - 1 - column);
                SaveCursor(out, terminal);
                saved = true;
                column = end - 1;
            }
            PutGlyphs(out, terminal, cells + column, runEnd - column);
            column = runEnd;
        }
    }
}

// Ends an update: the terminal's default colours, the beeps, and the cursor
// on the program cursor. A program cursor past the edge of a smaller terminal
// waits at its edge.
void FinishUpdate(const Grid& grid, TerminalState& terminal, Output& out) {
    UseAttribute(out, terminal, DefaultAttribute);
    for (int beep = 0; beep < grid.changes.beeps; ++beep) Append(out, '\a');
    MoveTo(out, terminal, std::min(grid.cursorColumn, terminal.screen.columns),
           std::min(grid.cursorRow, terminal.screen.rows));
}

// Works out the bytes that end a counter update of `shape`, with the
// functions of every other update, and keeps them in the screen, with the
// first changed cell from which such an update starts with a restore.
void KeepCounterUpdateEnd(const Grid& grid, TerminalScreen& screen, const CounterShape& shape) {
    TerminalState terminal{screen};
    // Where the glyphs leave the cursor: on the next cell, or in a pending
    // wrap after the last column.
    terminal.column = shape.end < screen.columns ? shape.end + 1 : 0;
    terminal.row = shape.row + 1;
    terminal.attribute = shape.attribute;
    terminal.placed = true;
    UpdateBytes bytes;
    Output out = StartOutput(bytes);
    FinishUpdate(grid, terminal, out);
    EndOutput(out);
    CounterUpdateEnd& kept = screen.counterEnd;
    assert(bytes.length <= sizeof kept.bytes);
    std::memcpy(kept.bytes, bytes.storage.data(), bytes.length);
    kept.length = static_cast<int>(bytes.length);
    kept.known = true;
    kept.shape = shape;
    // The choice PlaceForCell makes, for every first changed cell at once:
    // the further left it lies, the longer the step back from the slot and
    // the shorter a placement, so a restore wins from some cell on.
    kept.leastRestoredStart = shape.end;
    for (int start = shape.end - 1; start >= 0; --start) {
        if (!RestoreIsShorter(screen, start + 1, shape.row + 1, DefaultAttribute, shape.attribute)) break;
        kept.leastRestoredStart = start;
    }
}

// The common update of a counter counting up in place: changes on one row
// only, ending on the cell the slot holds, all in the slot's pen, with
// nothing cleared, scrolled or beeped. It sends what RenderDirtyCells and
// FinishUpdate would: the restore, a step back to the first changed cell,
// the glyphs (the slot holds the last already), and the end of the update;
// the end, and from which cell on a restore is the shorter start, are worked
// out again only when the update's shape changes. False, with nothing sent,
// for any other update, and where a placement is the shorter start.
bool RenderCounterUpdate(const Grid& grid, TerminalScreen& screen, Output& out) {
    const GridChanges& changes = grid.changes;
    if (!screen.slotKnown || screen.repaint || changes.cleared || changes.scrolls != 0 ||
        changes.beeps != 0) {
        return false;
    }
    const int row = changes.rows.start;
    const Span columns = changes.columns[row];
    if (changes.rows.end != row + 1 || row + 1 != screen.slotRow || row >= screen.rows ||
        columns.end != screen.slotColumn || columns.end > screen.columns) {
        return false;
    }
    const Cell* cells = grid.cells[row];
    for (int column = columns.start; column < columns.end; ++column) {
        if (cells[column].attribute != screen.slotAttribute) return false;
    }
    const CounterShape shape{.row = row,
                             .end = columns.end,
                             .attribute = screen.slotAttribute,
                             .cursorColumn = grid.cursorColumn,
                             .cursorRow = grid.cursorRow,
                             .screenColumns = screen.columns,
                             .screenRows = screen.rows};
    const CounterUpdateEnd& kept = screen.counterEnd;
    if (!kept.known || !(kept.shape == shape)) KeepCounterUpdateEnd(grid, screen, shape);
    if (columns.start < kept.leastRestoredStart) return false;
    const int distance = columns.start + 1 - screen.slotColumn;
    Append(out, "\x1b\x38");  // ESC 8
    if (distance != 0) AppendHorizontalMove(out, distance);
    for (int column = columns.start; column < columns.end; ++column) {
        AppendGlyph(out, cells[column].character, screen.glyphs);
    }
    AppendFirst(out, kept.bytes, kept.length);
    return true;
}

}  // namespace

void RenderGridUpdate(const Grid& grid, TerminalScreen& screen, UpdateBytes& bytes) {
    Output out = StartOutput(bytes);
    if (screen.reset && RenderCounterUpdate(grid, screen, out)) {
        EndOutput(out);
        return;
    }
    TerminalState terminal{screen};
    if (!screen.reset || screen.repaint) {
        // What ran before may have left colours or bold behind, and a clear
        // erases in the current background.
        Append(out, "\x1b[0m");
        screen.reset = true;
    }
    const GridChanges& changes = grid.changes;
    // The terminal scrolls the grid itself only when its rows are the grid's
    // rows: on a wider one the columns right of the grid would move too, and
    // on a shorter or narrower one parts of the grid that it does not show
    // would have to come into view.
    const bool terminalScrollsGrid = grid.columns == screen.columns && grid.rows <= screen.rows;
    // After a clear, or when the terminal may show anything, the recorded
    // cells and scrolls no longer say what the terminal holds.
    if (screen.repaint || changes.cleared || (changes.scrolls > 0 && !terminalScrollsGrid)) {
        RenderRepaint(grid, terminal, out);
        screen.repaint = false;
        // The slot is saved again where the next update writes.
        screen.slotKnown = false;
    } else {
        if (changes.scrolls > 0) {
            RenderScrolls(grid, terminal, out);
            screen.slotKnown = false;  // the saved cell has moved
        }
        RenderDirtyCells(grid, terminal, out);
    }
    FinishUpdate(grid, terminal, out);
    EndOutput(out);
}
