#pragma once

// Plays the terminal renderer's output into libvterm and compares the
// emulated screen with the grid. The renderer tests drive it step by step;
// anything else that wants to check the renderer against the grid (a fuzzer)
// can use the same calls. Columns and rows count from 0 here, in what the
// calls take and in what their reports say, as in the grid and the renderer.

#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/grid.h"
#include "console/terminal_render.h"
#include "tests/support/counting_terminal.h"

// An emulated terminal of `columns` x `rows` cells, in UTF-8 mode for
// Cp437Utf8 and as an 8-bit terminal for PrintableAscii, with the renderer's
// view of it.
struct EmulatedTerminal {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    VTermState* state = nullptr;
    int columns = 0;
    int rows = 0;
    TerminalCounts counts;
    TerminalScreen device;
    // Kept from one update to the next, as the device keeps its own.
    UpdateBytes update;
    // Every update is also rendered from copies of the same state by the
    // general path alone (RenderGeneral) and by the counter memo alone
    // (RenderFromMemo): the updates the memo answered, and, where what
    // RenderGridUpdate sent or left differs from either, the first such
    // update's description.
    int memoAnswers = 0;
    std::string pathsDiffer;

    EmulatedTerminal(int columns, int rows, GlyphSet glyphs = GlyphSet::Cp437Utf8);
    ~EmulatedTerminal();
    EmulatedTerminal(const EmulatedTerminal&) = delete;
    EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;
};

void FeedTerminal(EmulatedTerminal& terminal, std::string_view bytes);

// The terminal resized, as a device sees it: the emulator takes the new size
// and the renderer is asked to repaint.
void ResizeTerminal(EmulatedTerminal& terminal, int columns, int rows);

// Bytes with ESC shown as \e and every other control byte as \xNN.
std::string Visible(std::string_view bytes);

// Renders the grid's recorded changes, plays them into the terminal and
// forgets them, as a backend does after every operation. Returns the bytes.
std::string ShowGridOnTerminal(Grid& grid, EmulatedTerminal& terminal);

// Empty when the terminal shows exactly the grid: every cell's glyph and
// colours, no other rendition, the cursor on the program cursor and the pen
// back in the default colours. Otherwise a description of what differs. A
// terminal smaller than the grid must show the part of it that fits, with
// the cursor on the nearest cell to the program cursor.
std::string CompareTerminalWithGrid(const EmulatedTerminal& terminal, const Grid& grid);

// Every cell of the terminal, to check later that the part outside the grid
// was never touched.
struct TerminalPicture {
    int columns = 0;
    int rows = 0;
    std::vector<VTermScreenCell> cells;
};
TerminalPicture TakePicture(const EmulatedTerminal& terminal);

// Empty when the rows below the grid still show what `before` holds there,
// and every cell right of the grid on its rows either does too or is an
// erased cell in the default colours: a repaint erases the grid's rows
// whole, and the terminal's deletion of rows moves those blanks. Once the
// renderer records that part as blank (`besideGridBlank`), it must be.
std::string CompareOutsideGrid(const EmulatedTerminal& terminal, const Grid& grid,
                               const TerminalPicture& before);

// Fills every terminal cell with a letter pattern in a colour the renderer
// never uses for the grid (magenta on green, underlined), then resets the pen
// and homes the cursor.
void PrefillTerminal(EmulatedTerminal& terminal);

// Empty when the bytes hold nothing that a terminal would act on except the
// renderer's own CSI sequences, the cursor save and restore (ESC 7, ESC 8),
// LF (a scroll), BS (a step left) and BEL, and are valid UTF-8 without C1
// controls (for PrintableAscii: hold no byte above 0x7E at all); otherwise
// the first offending place.
std::string CheckRenderedBytes(std::string_view bytes, GlyphSet glyphs = GlyphSet::Cp437Utf8);

// The character a terminal must show for a cell holding `byte`.
char32_t ShownGlyph(std::uint8_t byte, GlyphSet glyphs);

// The printed glyphs in the bytes (UTF-8 code points outside control
// sequences, LF and BEL).
std::vector<char32_t> GlyphsIn(std::string_view bytes);

// True when the cell shows `attribute`'s colours.
bool CellShowsColours(const EmulatedTerminal& terminal, int column, int row, std::uint8_t attribute);

// The terminal colour an attribute's foreground / background must show in:
// -1 for the terminal's default, else the ANSI palette index 0-15.
int ExpectedForegroundIndex(std::uint8_t attribute);
int ExpectedBackgroundIndex(std::uint8_t attribute);
