#pragma once

// Console colours 0-15 and the ANSI palette indices 0-15 a terminal shows
// them with: the console's colour bits are blue, green, red, the ANSI
// palette's red, green, blue; bit 3 (bright) is the same in both. The swap
// of bits 0 and 2 is its own inverse.
constexpr int AnsiFromConsole(int colour) {
    return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2) | (colour & 8);
}
constexpr int ConsoleFromAnsi(int index) { return AnsiFromConsole(index); }

static_assert(AnsiFromConsole(1) == 4 && AnsiFromConsole(6) == 3 && AnsiFromConsole(12) == 9);
