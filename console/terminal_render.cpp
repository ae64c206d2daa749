#include "console/terminal_render.h"

#include <algorithm>

#include "console/cp437.h"

namespace {

constexpr std::uint8_t DefaultAttribute = 0x07;

int DigitCount(int value) {
    int count = 1;
    for (; value >= 10; value /= 10) ++count;
    return count;
}

// One control sequence, built in place and appended to the update whole:
// a byte stored into a std::string makes the compiler reload the string's
// pointer and size for every byte, and a sequence is a handful of bytes.
struct Sequence {
    char bytes[32];
    int length = 0;
};

void Put(Sequence& sequence, char byte) { sequence.bytes[sequence.length++] = byte; }

// The decimal digits of a value of 0 or more: a sequence holds at most two.
void PutNumber(Sequence& sequence, int value) {
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0) Put(sequence, digits[--count]);
}

void AppendSequence(std::string& out, const Sequence& sequence) {
    out.append(sequence.bytes, static_cast<std::size_t>(sequence.length));
}

void AppendNumber(std::string& out, int value) {
    Sequence sequence;
    PutNumber(sequence, value);
    AppendSequence(out, sequence);
}

void AppendCursorPosition(std::string& out, int column, int row) {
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
void AppendAttributeChange(std::string& out, std::uint8_t from, std::uint8_t to) {
    if (to == DefaultAttribute) {
        out += "\x1b[m";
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

struct TerminalState {
    int columns;
    int rows;
    GlyphSet glyphs;
    int column = 0;  // 0: not known
    int row = 0;
    std::uint8_t attribute = DefaultAttribute;
};

// The first move of an update is an absolute placement (the terminal's
// cursor is not known then); later ones to the right on the same row move by
// a count when that is shorter.
void MoveTo(std::string& out, TerminalState& terminal, int column, int row) {
    if (terminal.column == column && terminal.row == row) return;
    const int distance = column - terminal.column;
    if (terminal.column != 0 && terminal.row == row && distance > 0 &&
        DigitCount(distance) + 3 < DigitCount(row) + DigitCount(column) + 4) {
        Sequence sequence;
        Put(sequence, '\x1b');
        Put(sequence, '[');
        if (distance > 1) PutNumber(sequence, distance);
        Put(sequence, 'C');
        AppendSequence(out, sequence);
    } else {
        AppendCursorPosition(out, column, row);
    }
    terminal.column = column;
    terminal.row = row;
}

void UseAttribute(std::string& out, TerminalState& terminal, std::uint8_t attribute) {
    if (terminal.attribute == attribute) return;
    AppendAttributeChange(out, terminal.attribute, attribute);
    terminal.attribute = attribute;
}

void PutCell(std::string& out, TerminalState& terminal, const Cell& cell) {
    UseAttribute(out, terminal, cell.attribute);
    AppendGlyph(out, cell.character, terminal.glyphs);
    // After the last column a terminal holds its cursor in a pending-wrap state.
    terminal.column = terminal.column < terminal.columns ? terminal.column + 1 : 0;
}

// Erases the grid's cells that lie on the terminal, in the terminal's
// default colours.
void EraseGrid(const Grid& grid, TerminalState& terminal, std::string& out) {
    if (grid.columns >= terminal.columns && grid.rows >= terminal.rows) {
        out += "\x1b[2J";
        return;
    }
    const int rows = std::min(grid.rows, terminal.rows);
    for (int row = 1; row <= rows; ++row) {
        MoveTo(out, terminal, 1, row);
        if (grid.columns >= terminal.columns) {
            out += "\x1b[2K";
        } else {
            out += "\x1b[";
            AppendNumber(out, grid.columns);
            out.push_back('X');
        }
    }
}

// Draws the whole grid, as far as it lies on the terminal, whatever the
// terminal held: erases it, then writes every cell that is not a blank in the
// default colours. Erasing shows the default colours on terminals that do not
// erase in the current background, so blanks in another attribute are
// written.
void RenderRepaint(const Grid& grid, TerminalState& terminal, std::string& out) {
    EraseGrid(grid, terminal, out);
    const Cell defaultBlank{BlankCharacter, DefaultAttribute};
    const int rows = std::min(grid.rows, terminal.rows);
    const int columns = std::min(grid.columns, terminal.columns);
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            const Cell& cell = CellAt(grid, column, row);
            if (cell == defaultBlank) continue;
            MoveTo(out, terminal, column, row);
            PutCell(out, terminal, cell);
        }
    }
}

void RenderScrolls(const Grid& grid, TerminalState& terminal, std::string& out) {
    // After as many scrolls as the grid has rows every row is dirty anyway.
    if (grid.changes.scrolls >= grid.rows) return;
    const bool region = grid.rows < terminal.rows;
    if (region) {
        out += "\x1b[1;";
        AppendNumber(out, grid.rows);
        out.push_back('r');
    }
    AppendCursorPosition(out, 1, grid.rows);
    out.append(static_cast<std::size_t>(grid.changes.scrolls), '\n');
    if (region) out += "\x1b[r";  // also homes the cursor
    terminal.column = 0;
    terminal.row = 0;
}

// A dirty cell past the edge of a terminal smaller than the grid is not
// sent; the repaint after the terminal grows again draws it.
void RenderDirtyCells(const Grid& grid, TerminalState& terminal, std::string& out) {
    const GridChanges& changes = grid.changes;
    const int lastRow = std::min(changes.lastDirtyRow + 1, terminal.rows);
    for (int row = changes.firstDirtyRow + 1; row <= lastRow; ++row) {
        if (!changes.rowDirty[row - 1]) continue;
        const bool* dirty = changes.cellDirty[row - 1];
        const DirtyColumns columns = changes.dirtyColumns[row - 1];
        const int lastColumn = std::min(columns.last + 1, terminal.columns);
        for (int column = columns.first + 1; column <= lastColumn; ++column) {
            if (!dirty[column - 1]) continue;
            MoveTo(out, terminal, column, row);
            PutCell(out, terminal, CellAt(grid, column, row));
        }
    }
}

}  // namespace

void AppendGlyph(std::string& out, std::uint8_t byte, GlyphSet glyphs) {
    if (glyphs == GlyphSet::PrintableAscii) {
        out.push_back(byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '?');
        return;
    }
    const char32_t code = Cp437Glyph[byte];
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

void RenderGridUpdate(const Grid& grid, TerminalScreen& screen, std::string& out) {
    TerminalState terminal{screen.columns, screen.rows, screen.glyphs};
    if (!screen.reset || screen.repaint) {
        // What ran before may have left colours or bold behind, and a clear
        // erases in the current background.
        out += "\x1b[0m";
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
    } else {
        if (changes.scrolls > 0) RenderScrolls(grid, terminal, out);
        RenderDirtyCells(grid, terminal, out);
    }
    UseAttribute(out, terminal, DefaultAttribute);
    out.append(static_cast<std::size_t>(changes.beeps), '\a');
    // A program cursor past the edge of a smaller terminal waits at its edge.
    MoveTo(out, terminal, std::min(grid.cursorColumn, screen.columns), std::min(grid.cursorRow, screen.rows));
}
