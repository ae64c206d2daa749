/*
 * Replays the renderer's output on a libvterm emulator and checks what appears there against the
 * grid it was rendered from. ShowGridOnTerminal drives each update: it renders the grid by several
 * routes, keeps the first disagreement in `pathsDiffer`, feeds the real bytes to the emulator and
 * then clears the grid's changes. The comparisons read the emulator afterwards and return a text
 * report that is empty when nothing differs. Columns and rows passed to them count from 0, while
 * the escape sequences written here count from 1.
 */
#include "tests/support/terminal_replay.h"

#include <algorithm>
#include <cstdio>

#include "console/terminal_render.h"
#include "console/terminal_render_internal.h"
#include "tests/support/ansi_colours.h"
#include "tests/support/cp437_expected.h"

namespace {

std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// The default flags are independent of how the value is stored, so a default colour is printed
// with both, as in "default-fg rgb 1,2,3".
std::string DescribeColour(const VTermColor& colour) {
    std::string out;
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour)) out += "default-fg ";
    if (VTERM_COLOR_IS_DEFAULT_BG(&colour)) out += "default-bg ";
    if (VTERM_COLOR_IS_INDEXED(&colour)) {
        out += "index " + std::to_string(colour.indexed.idx);
    } else {
        out += "rgb " + std::to_string(colour.rgb.red) + "," + std::to_string(colour.rgb.green) + "," +
               std::to_string(colour.rgb.blue);
    }
    return out;
}

// A negative index asks for the terminal's default colour. For 0 and up the default flag must be
// absent, so a default colour that happens to look the same does not pass for one that was set.
bool ForegroundIs(const VTermColor& colour, int index) {
    if (index < 0) return VTERM_COLOR_IS_DEFAULT_FG(&colour);
    return !VTERM_COLOR_IS_DEFAULT_FG(&colour) && VTERM_COLOR_IS_INDEXED(&colour) &&
           colour.indexed.idx == index;
}

bool BackgroundIs(const VTermColor& colour, int index) {
    if (index < 0) return VTERM_COLOR_IS_DEFAULT_BG(&colour);
    return !VTERM_COLOR_IS_DEFAULT_BG(&colour) && VTERM_COLOR_IS_INDEXED(&colour) &&
           colour.indexed.idx == index;
}

bool PlainRendition(const VTermScreenCellAttrs& attrs) {
    return !attrs.bold && !attrs.underline && !attrs.italic && !attrs.blink && !attrs.reverse &&
           !attrs.strike && !attrs.font && !attrs.dwl && !attrs.dhl;
}

// libvterm positions hold the row first, the reverse of the parameter order used here.
VTermScreenCell CellOf(const EmulatedTerminal& terminal, int column, int row) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(terminal.screen, VTermPos{row, column}, &cell);
    return cell;
}

std::string Where(int column, int row) {
    return "(" + std::to_string(column) + "," + std::to_string(row) + ")";
}

bool SameCell(const VTermScreenCell& a, const VTermScreenCell& b) {
    for (int index = 0; index < VTERM_MAX_CHARS_PER_CELL; ++index) {
        if (a.chars[index] != b.chars[index]) return false;
        // The code points end at the first zero unless the array is full, so once both cells have
        // a zero there, what follows is not compared.
        if (a.chars[index] == 0) break;
    }
    // The type byte also carries the default flags, so comparing it keeps a default colour apart
    // from a set one of equal value. Underline is the one rendition compared, and PrefillTerminal
    // paints with it.
    return a.width == b.width && vterm_color_is_equal(&a.fg, &b.fg) && vterm_color_is_equal(&a.bg, &b.bg) &&
           a.fg.type == b.fg.type && a.bg.type == b.bg.type && a.attrs.underline == b.attrs.underline;
}

// Decodes one UTF-8 sequence at `at`; returns its length, 0 when invalid.
std::size_t DecodeUtf8(std::string_view bytes, std::size_t at, char32_t& code) {
    const auto lead = static_cast<std::uint8_t>(bytes[at]);
    std::size_t length;
    char32_t minimum;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        // A continuation byte (0x80-0xBF) cannot start a sequence, and neither can 0xF8 and above.
        return 0;
    }
    if (at + length > bytes.size()) return 0;
    for (std::size_t index = 1; index < length; ++index) {
        const auto next = static_cast<std::uint8_t>(bytes[at + index]);
        if ((next & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits. For E2 96 88 the lead gives 0x2, then 0x96, then
        // 0x2588.
        code = (code << 6) | (next & 0x3F);
    }
    // Rejects overlong forms, surrogates and values past Unicode's end. C0 80 decodes to 0, below
    // the two-byte minimum of 0x80, so it is invalid although its bit patterns fit.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Length of the control sequence at `at`: a CSI sequence (ESC [ params
// intermediates final), or the cursor save ESC 7 and restore ESC 8; 0 when
// the bytes there are not one.
std::size_t SequenceLength(std::string_view bytes, std::size_t at) {
    if (at + 1 >= bytes.size() || bytes[at] != '\x1b') return 0;
    if (bytes[at + 1] == '7' || bytes[at + 1] == '8') return 2;
    if (bytes[at + 1] != '[') return 0;
    std::size_t next = at + 2;
    while (next < bytes.size() && bytes[next] >= 0x30 && bytes[next] <= 0x3F) ++next;
    while (next < bytes.size() && bytes[next] >= 0x20 && bytes[next] <= 0x2F) ++next;
    // A sequence cut off before its final byte counts as none, so callers must pass whole updates
    // and not pieces split inside a sequence.
    if (next >= bytes.size() || bytes[next] < 0x40 || bytes[next] > 0x7E) return 0;
    // For ESC [ 3 1 m at offset 0 the parameter loop stops at 4, the final byte, and the length is
    // 5.
    return next + 1 - at;
}

}  // namespace

EmulatedTerminal::EmulatedTerminal(int columns, int rows, GlyphSet glyphs) : columns(columns), rows(rows) {
    device.columns = columns;
    device.rows = rows;
    device.glyphs = glyphs;
    // Decided once from the starting height: ResizeTerminal leaves it alone, and
    // CompareOutsideGrid relies on it to know whether rows below the grid may be erased.
    device.keepsRowsBelowGrid = rows > MaxGridRows;
    vt = NewCountingTerminal(columns, rows, glyphs == GlyphSet::Cp437Utf8, counts);
    screen = vterm_obtain_screen(vt);
    state = vterm_obtain_state(vt);
}

// The screen and state objects belong to `vt` and go with it, so they are not freed separately.
EmulatedTerminal::~EmulatedTerminal() { vterm_free(vt); }

void FeedTerminal(EmulatedTerminal& terminal, std::string_view bytes) {
    vterm_input_write(terminal.vt, bytes.data(), bytes.size());
    // Delivers damage the screen layer may still be holding back, so its callbacks have run before
    // the caller looks at the terminal.
    vterm_screen_flush_damage(terminal.screen);
}

// Changes the emulator and the renderer's record of the size together. The repaint is requested
// because the emulator may cut or move cells on a resize, after which the renderer can't rely on
// what it believes is shown. The next ShowGridOnTerminal starts by checking that no counter frame
// is still kept at that point.
void ResizeTerminal(EmulatedTerminal& terminal, int columns, int rows) {
    vterm_set_size(terminal.vt, rows, columns);
    terminal.columns = columns;
    terminal.rows = rows;
    terminal.device.columns = columns;
    terminal.device.rows = rows;
    RequestRepaint(terminal.device);
}

// Makes bytes readable in a failure message: ESC [ H BEL becomes \e[H\x07. Bytes from 0x80 up pass
// through unchanged, so UTF-8 glyphs stay legible.
std::string Visible(std::string_view bytes) {
    std::string shown;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value == 0x1B) {
            shown += "\\e";
        } else if (value < 0x20 || value == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", value);
            shown += hex;
        } else {
            shown += byte;
        }
    }
    return shown;
}

namespace {

// Empty when the renderer's state after two renders of one update agrees.
std::string CompareRenderState(const TerminalScreen& one, const TerminalScreen& other) {
    const RendererMemory& a = one.memory;
    const RendererMemory& b = other.memory;
    // The kept counter frames are not compared here; CheckKeptFrames tests them on their own
    // terms.
    if (a.reset != b.reset || one.repaint != other.repaint || !(a.slot == b.slot)) {
        return "the slot, reset or repaint request differ";
    }
    return "";
}

// Empty when the counter memo's kept frames hold what it relies on without
// a test: none while a repaint is requested or before the renditions were
// reset, no frame not kept that the terminal's slot matches, and each one
// kept on the terminal's present size, with the cell that its key gives and
// the shape that its marks and its slots give.
std::string CheckKeptFrames(const TerminalScreen& screen) {
    // A frame not kept matches no update: its slot is no terminal's.
    if (screen.memory.slot.unused != 0) return "the terminal's slot is one of a frame not kept";
    for (const CounterFrame& frame : screen.memory.counterFrames) {
        if (frame.key.slot == NoFrameSlot) continue;
        if (screen.repaint) return "a frame is kept while a repaint is requested";
        if (!screen.memory.reset) return "a frame is kept before the renditions were reset";
        if (frame.columns != screen.columns || frame.rows != screen.rows) {
            return "a frame kept on a terminal of " + std::to_string(frame.columns) + "x" +
                   std::to_string(frame.rows) + " is still kept on one of " + std::to_string(screen.columns) +
                   "x" + std::to_string(screen.rows);
        }
        const ChangedRun& run = frame.key.run;
        // The stride is MaxGridColumns whatever the grid's present width, so a run at row 2,
        // column 5 has cell 2 * MaxGridColumns + 5.
        if (frame.cell != run.row * MaxGridColumns + run.start)
            return "a frame's cell is not its run's first";
        // Each glyph one byte: as many bytes between the marks as glyphs.
        const int count = run.end - run.start;
        // All glyphs but the last lie between `glyphs` and `save`, and the last lies between
        // `saveEnd` and `end`. A run of 3 one-byte glyphs therefore measures 2 and 1; a wider
        // glyph breaks one of the two equalities.
        const bool eachOneByte = frame.save - frame.glyphs == count - 1 && frame.end - frame.saveEnd == 1;
        // Common needs a single one-byte glyph that also leaves the slot as it was; a longer run
        // or a changed slot gives EachGlyphOneByte.
        const FrameShape expected = !eachOneByte ? FrameShape::WiderGlyphs
                                    : count == 1 && frame.slotAfter == frame.key.slot
                                        ? FrameShape::Common
                                        : FrameShape::EachGlyphOneByte;
        if (frame.shape != expected) {
            return "a frame's shape is not what its marks and slots give";
        }
    }
    return "";
}

}  // namespace

std::string ShowGridOnTerminal(Grid& grid, EmulatedTerminal& terminal) {
    if (terminal.pathsDiffer.empty()) terminal.pathsDiffer = CheckKeptFrames(terminal.device);
    // Both trial renders work on copies taken before the real render changes `device`, so all
    // three start from the same state and the same pending grid changes.
    TerminalScreen general = terminal.device;
    UpdateBytes generalBytes;
    RenderGeneral(grid, general, generalBytes);
    TerminalScreen memo = terminal.device;
    UpdateBytes memoBytes;
    const bool answered = RenderFromMemo(grid, memo, memoBytes);

    RenderGridUpdate(grid, terminal.device, terminal.update);
    const std::string_view bytes = View(terminal.update);
    if (answered) ++terminal.memoAnswers;
    // Only the first problem is kept, since later ones may merely follow from it. The memo's bytes
    // and state count only when it answered.
    if (terminal.pathsDiffer.empty()) {
        std::string problem;
        if (bytes != View(generalBytes)) {
            problem =
                "sent " + Visible(bytes) + " where the general path sends " + Visible(View(generalBytes));
        } else if (answered && bytes != View(memoBytes)) {
            problem = "sent " + Visible(bytes) + " where the counter memo sends " + Visible(View(memoBytes));
        } else {
            problem = CompareRenderState(terminal.device, general);
            if (problem.empty() && answered) problem = CompareRenderState(terminal.device, memo);
            if (problem.empty()) problem = CheckKeptFrames(terminal.device);
        }
        if (!problem.empty()) terminal.pathsDiffer = problem;
    }
    // The bytes are fed even after a mismatch, which keeps the emulator in step with `device` for
    // the next update.
    FeedTerminal(terminal, bytes);
    // Must come after all three renders, because each of them needs the grid's changes.
    GridForgetChanges(grid);
    // `bytes` is a view of `terminal.update`, which the next call renders into again, so the
    // caller gets a copy.
    return std::string(bytes);
}

// The low four bits are the foreground. 0x17 gives 7, which is expected as the terminal's default
// (-1); 0x1F gives 15 and goes through the colour table.
int ExpectedForegroundIndex(std::uint8_t attribute) {
    const int colour = attribute & 0x0F;
    if (colour == 7) return -1;
    return AnsiFromConsole(colour);
}

// Only 0 is the default here: 0x07 gives -1, while 0x70 gives 7, which must be set explicitly.
int ExpectedBackgroundIndex(std::uint8_t attribute) {
    const int colour = attribute >> 4;  // bit 3 of this is the bright-background bit 7
    if (colour == 0) return -1;
    return AnsiFromConsole(colour);
}

// Looks at colours alone; the cell's glyph and other renditions may be anything.
bool CellShowsColours(const EmulatedTerminal& terminal, int column, int row, std::uint8_t attribute) {
    const VTermScreenCell cell = CellOf(terminal, column, row);
    return ForegroundIs(cell.fg, ExpectedForegroundIndex(attribute)) &&
           BackgroundIs(cell.bg, ExpectedBackgroundIndex(attribute));
}

std::string CompareTerminalWithGrid(const EmulatedTerminal& terminal, const Grid& grid) {
    std::string report;
    int differences = 0;
    auto note = [&](const std::string& line) {
        // Counts each difference but writes out the first eight, so 11 differences give eight
        // lines and "3 more differences".
        if (++differences <= 8) report += line + "\n";
    };
    // A terminal made smaller than the grid shows the part that fits, and
    // the cursor waits at its edge.
    const int rows = std::min(grid.rows, terminal.rows);
    const int columns = std::min(grid.columns, terminal.columns);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const Cell& expected = grid.cells[row][column];
            const VTermScreenCell shown = CellOf(terminal, column, row);
            const char32_t glyph = ShownGlyph(expected.character, terminal.device.glyphs);
            // An erased cell has no code point and counts as a space, so the renderer may clear
            // cells instead of writing blanks.
            const char32_t first = shown.chars[0] == 0 ? U' ' : shown.chars[0];
            const int foreground = ExpectedForegroundIndex(expected.attribute);
            const int background = ExpectedBackgroundIndex(expected.attribute);
            if (first != glyph || shown.chars[1] != 0 || shown.width != 1 ||
                !ForegroundIs(shown.fg, foreground) || !BackgroundIs(shown.bg, background) ||
                !PlainRendition(shown.attrs)) {
                note("cell " + Where(column, row) + ": grid has byte " + Hex(expected.character) +
                     " attribute " + Hex(expected.attribute) + "; terminal shows U+" + Hex(first) +
                     (shown.chars[1] != 0 ? "+more" : "") + " width " + std::to_string(shown.width) + " fg " +
                     DescribeColour(shown.fg) + " bg " + DescribeColour(shown.bg) +
                     (PlainRendition(shown.attrs) ? "" : " with extra rendition"));
            }
        }
    }
    VTermPos cursor{};
    vterm_state_get_cursorpos(terminal.state, &cursor);
    // With the grid's cursor at column 79 on a terminal 40 wide, the expected column is 39.
    const int cursorColumn = std::min(grid.cursorColumn, terminal.columns - 1);
    const int cursorRow = std::min(grid.cursorRow, terminal.rows - 1);
    if (cursor.col != cursorColumn || cursor.row != cursorRow) {
        note("cursor: grid " + Where(grid.cursorColumn, grid.cursorRow) + ", terminal " +
             Where(cursor.col, cursor.row));
    }
    VTermValue foreground{};
    VTermValue background{};
    // The pen is checked as well as the cells: an update has to end in the default colours, or
    // whatever is written next would inherit the last cell's.
    vterm_state_get_penattr(terminal.state, VTERM_ATTR_FOREGROUND, &foreground);
    vterm_state_get_penattr(terminal.state, VTERM_ATTR_BACKGROUND, &background);
    if (!VTERM_COLOR_IS_DEFAULT_FG(&foreground.color) || !VTERM_COLOR_IS_DEFAULT_BG(&background.color)) {
        note("pen left in fg " + DescribeColour(foreground.color) + " bg " +
             DescribeColour(background.color));
    }
    if (differences > 8) report += std::to_string(differences - 8) + " more differences\n";
    return report;
}

TerminalPicture TakePicture(const EmulatedTerminal& terminal) {
    TerminalPicture picture;
    picture.columns = terminal.columns;
    picture.rows = terminal.rows;
    for (int row = 0; row < terminal.rows; ++row) {
        for (int column = 0; column < terminal.columns; ++column) {
            picture.cells.push_back(CellOf(terminal, column, row));
        }
    }
    return picture;
}

// Checks the cells the grid does not cover. With an 80x25 grid on a 100x30 terminal, columns 80-99
// of rows 0-24 lie beside it and the whole of rows 25-29 below it. `before` must have been taken
// at the terminal's present size, since its cells are looked up by the present rows and columns.
std::string CompareOutsideGrid(const EmulatedTerminal& terminal, const Grid& grid,
                               const TerminalPicture& before) {
    std::string report;
    int differences = 0;
    for (int row = 0; row < terminal.rows; ++row) {
        for (int column = 0; column < terminal.columns; ++column) {
            if (row < grid.rows && column < grid.columns) continue;
            const VTermScreenCell& was =
                before.cells[static_cast<std::size_t>(row * before.columns + column)];
            const VTermScreenCell now = CellOf(terminal, column, row);
            // Below the grid an unchanged cell is right whatever it holds. Beside the grid the
            // decision waits, because a cell recorded as blank must really be blank, changed or
            // not.
            if (row >= grid.rows && SameCell(was, now)) continue;
            const bool erased = (now.chars[0] == 0 || now.chars[0] == U' ') && now.chars[1] == 0 &&
                                VTERM_COLOR_IS_DEFAULT_FG(&now.fg) && VTERM_COLOR_IS_DEFAULT_BG(&now.bg) &&
                                PlainRendition(now.attrs);
            // Beside the grid an erased cell is accepted even if it held something before.
            if (row < grid.rows && erased) continue;
            // Below a grid that covered the terminal's height at the start,
            // a repaint erases what the terminal filled in.
            if (row >= grid.rows && erased && !terminal.device.keepsRowsBelowGrid) continue;
            // The renderer's record that this part holds blanks lets it
            // move the grid's rows with the terminal's own deletion.
            const bool recordedBlank = row < grid.rows && terminal.device.memory.besideGridBlank;
            // Without the blank record, leftover content beside the grid is fine as long as it did
            // not change.
            if (row < grid.rows && !recordedBlank && SameCell(was, now)) continue;
            if (++differences <= 8) {
                report +=
                    "outside cell " + Where(column, row) +
                    (recordedBlank ? " recorded blank beside the grid shows U+" + Hex(now.chars[0])
                                   : " changed from U+" + Hex(was.chars[0]) + " to U+" + Hex(now.chars[0])) +
                    " fg " + DescribeColour(now.fg) + " bg " + DescribeColour(now.bg) + "\n";
            }
        }
    }
    if (differences > 8) report += std::to_string(differences - 8) + " more differences\n";
    return report;
}

// Fills the terminal with underlined magenta letters on green, so untouched cells stand out from
// rendered ones. Each row is addressed on its own, so a full last column does not wrap or scroll.
void PrefillTerminal(EmulatedTerminal& terminal) {
    std::string bytes;
    for (int row = 1; row <= terminal.rows; ++row) {
        bytes += "\x1b[" + std::to_string(row) + ";1H\x1b[35;42;4m";
        for (int column = 1; column <= terminal.columns; ++column) {
            // The letter moves by 1 per column and 7 per row: row 1 starts with 'i', row 2 with
            // 'p'. Content shifted by one cell either way therefore shows as a change.
            bytes.push_back(static_cast<char>('a' + (row * 7 + column) % 26));
        }
    }
    // Restores the default rendition and homes the cursor, so the paint does not leak into the
    // first update.
    bytes += "\x1b[m\x1b[H";
    FeedTerminal(terminal, bytes);
}

// In the ASCII set, bytes outside 0x20-0x7E are expected as a question mark, 0xDB for example.
char32_t ShownGlyph(std::uint8_t byte, GlyphSet glyphs) {
    if (glyphs == GlyphSet::Cp437Utf8) return ExpectedCp437Glyph(byte);
    return byte >= 0x20 && byte <= 0x7E ? byte : U'?';
}

std::string CheckRenderedBytes(std::string_view bytes, GlyphSet glyphs) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto byte = static_cast<std::uint8_t>(bytes[at]);
        if (byte == 0x1B) {
            const std::size_t length = SequenceLength(bytes, at);
            if (length == 0)
                return "ESC at offset " + std::to_string(at) + " starts no sequence of the renderer's";
            at += length;
            continue;
        }
        // These are the only bare control bytes accepted; a carriage return or tab falls to the
        // next test and is reported.
        if (byte == '\n' || byte == '\b' || byte == '\a') {
            ++at;
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) {
            return "raw control byte " + Hex(byte) + " at offset " + std::to_string(at);
        }
        if (glyphs == GlyphSet::PrintableAscii && byte > 0x7E) {
            return "byte " + Hex(byte) + " above ASCII at offset " + std::to_string(at);
        }
        char32_t code = 0;
        const std::size_t length = DecodeUtf8(bytes, at, code);
        if (length == 0) return "invalid UTF-8 at offset " + std::to_string(at);
        // C2 9B is valid UTF-8 but decodes to U+009B, which a terminal can take as a control
        // instead of a glyph.
        if (code >= 0x80 && code <= 0x9F) {
            return "C1 control U+" + Hex(code) + " at offset " + std::to_string(at);
        }
        at += length;
    }
    return {};
}

std::vector<char32_t> GlyphsIn(std::string_view bytes) {
    std::vector<char32_t> glyphs;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Sequences are skipped first, so that their digits and final letters are not collected as
        // glyphs.
        const std::size_t sequence = SequenceLength(bytes, at);
        if (sequence > 0) {
            at += sequence;
            continue;
        }
        char32_t code = 0;
        const std::size_t length = DecodeUtf8(bytes, at, code);
        if (length == 0) {
            // Invalid input is stepped over one byte at a time, which lets decoding pick up again
            // at the next valid character; CheckRenderedBytes is the one that reports it.
            ++at;
            continue;
        }
        if (code >= 0x20) glyphs.push_back(code);
        at += length;
    }
    return glyphs;
}
