#include "console/terminal_render.h"

#include "console/cp437.h"

namespace {

constexpr std::uint8_t DefaultAttribute = 0x07;

void AppendNumber(std::string& out, int value) {
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0) out.push_back(digits[--count]);
}

void AppendCursorPosition(std::string& out, int column, int row) {
    out += "\x1b[";
    AppendNumber(out, row);
    out.push_back(';');
    AppendNumber(out, column);
    out.push_back('H');
}

// Console colour bits are blue, green, red; ANSI colour bits are red, green, blue.
int AnsiColour(int consoleColour) {
    return ((consoleColour & 1) << 2) | (consoleColour & 2) | ((consoleColour & 4) >> 2);
}

void AppendAttribute(std::string& out, std::uint8_t attribute) {
    if (attribute == DefaultAttribute) {
        out += "\x1b[m";
        return;
    }
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x0F;  // bit 3 here is the bright-background bit 7
    out += "\x1b[";
    if (foreground == 7) {
        out += "39";
    } else {
        AppendNumber(out, ((foreground & 8) ? 90 : 30) + AnsiColour(foreground));
    }
    out.push_back(';');
    if (background == 0) {
        out += "49";
    } else {
        AppendNumber(out, ((background & 8) ? 100 : 40) + AnsiColour(background));
    }
    out.push_back('m');
}

struct TerminalState {
    int columns;
    GlyphSet glyphs;
    int column = 0;  // 0: not known
    int row = 0;
    std::uint8_t attribute = DefaultAttribute;
};

void MoveTo(std::string& out, TerminalState& terminal, int column, int row) {
    if (terminal.column == column && terminal.row == row) return;
    AppendCursorPosition(out, column, row);
    terminal.column = column;
    terminal.row = row;
}

void UseAttribute(std::string& out, TerminalState& terminal, std::uint8_t attribute) {
    if (terminal.attribute == attribute) return;
    AppendAttribute(out, attribute);
    terminal.attribute = attribute;
}

void PutCell(std::string& out, TerminalState& terminal, const Cell& cell) {
    UseAttribute(out, terminal, cell.attribute);
    AppendGlyph(out, cell.character, terminal.glyphs);
    // After the last column a terminal holds its cursor in a pending-wrap state.
    terminal.column = terminal.column < terminal.columns ? terminal.column + 1 : 0;
}

// Erases the grid's cells in the terminal's default colours.
void EraseGrid(const Grid& grid, int terminalRows, TerminalState& terminal, std::string& out) {
    if (grid.columns == terminal.columns && grid.rows == terminalRows) {
        out += "\x1b[2J";
        return;
    }
    for (int row = 1; row <= grid.rows; ++row) {
        MoveTo(out, terminal, 1, row);
        if (grid.columns == terminal.columns) {
            out += "\x1b[2K";
        } else {
            out += "\x1b[";
            AppendNumber(out, grid.columns);
            out.push_back('X');
        }
    }
}

// Draws the whole grid whatever the terminal held: erases it, then writes
// every cell that is not a blank in the default colours. Erasing shows the
// default colours on terminals that do not erase in the current background,
// so blanks in another attribute are written.
void RenderRepaint(const Grid& grid, int terminalRows, TerminalState& terminal, std::string& out) {
    EraseGrid(grid, terminalRows, terminal, out);
    const Cell defaultBlank{BlankCharacter, DefaultAttribute};
    for (int row = 1; row <= grid.rows; ++row) {
        for (int column = 1; column <= grid.columns; ++column) {
            const Cell& cell = CellAt(grid, column, row);
            if (cell == defaultBlank) continue;
            MoveTo(out, terminal, column, row);
            PutCell(out, terminal, cell);
        }
    }
}

void RenderScrolls(const Grid& grid, int terminalRows, TerminalState& terminal, std::string& out) {
    // After as many scrolls as the grid has rows every row is dirty anyway.
    if (grid.changes.scrolls >= grid.rows) return;
    const bool region = grid.rows < terminalRows;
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

void RenderDirtyCells(const Grid& grid, TerminalState& terminal, std::string& out) {
    for (int row = 1; row <= grid.rows; ++row) {
        if (!grid.changes.rowDirty[row - 1]) continue;
        const bool* dirty = grid.changes.cellDirty[row - 1];
        for (int column = 1; column <= grid.columns; ++column) {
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
    TerminalState terminal{screen.columns, screen.glyphs};
    const int terminalColumns = screen.columns;
    const int terminalRows = screen.rows;
    if (!screen.reset) {
        // What ran before may have left colours or bold behind, and a clear
        // erases in the current background.
        out += "\x1b[0m";
        screen.reset = true;
    }
    const GridChanges& changes = grid.changes;
    // After a clear the recorded cells and scrolls no longer say what the
    // terminal holds. A terminal wider than the grid cannot scroll the grid's
    // columns alone: scrolling would move the columns right of it too.
    if (changes.cleared || (changes.scrolls > 0 && grid.columns < terminalColumns)) {
        RenderRepaint(grid, terminalRows, terminal, out);
    } else {
        if (changes.scrolls > 0) RenderScrolls(grid, terminalRows, terminal, out);
        RenderDirtyCells(grid, terminal, out);
    }
    UseAttribute(out, terminal, DefaultAttribute);
    out.append(static_cast<std::size_t>(changes.beeps), '\a');
    MoveTo(out, terminal, grid.cursorColumn, grid.cursorRow);
}
