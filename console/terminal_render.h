#pragma once

#include <string>

#include "console/grid.h"

// Turns the grid's recorded changes into the ANSI/VT bytes that bring a
// terminal from the grid as last shown to the grid now. The terminal is
// `terminalColumns` x `terminalRows`, at least as large as the grid, whose
// top-left cell is the terminal's; rows below the grid are never touched.
//
// Every update starts and ends in the same state: the terminal's default
// colours and its cursor on the program cursor. Attribute 7 (light grey on
// black) stands for the terminal's default colours; foreground 7 and
// background 0 each show as the terminal's default.
void RenderGridUpdate(const Grid& grid, int terminalColumns, int terminalRows, std::string& out);

// Appends the UTF-8 form of the glyph that shows `byte`.
void AppendGlyph(std::string& out, std::uint8_t byte);
