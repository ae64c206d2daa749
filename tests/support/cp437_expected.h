#pragma once

// What a terminal must show for each byte of a cell: code page 437 as the PC
// console draws it, typed here from the published chart, one row of sixteen
// bytes a line, so that a wrong entry in the program's own table shows.
//
// Bytes 0x01-0x1F and 0x7F have their graphic forms, not their control
// meanings; 0x00 shows as a blank, as on the console, and 0xFF is the
// no-break space.

#include <cstdint>
#include <string_view>

inline constexpr std::u32string_view Cp437Expected =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"        // 0x00
    U"►◄↕‼¶§▬↨↑↓→←∟↔▲▼"        // 0x10
    U" !\"#$%&'()*+,-./"       // 0x20
    U"0123456789:;<=>?"        // 0x30
    U"@ABCDEFGHIJKLMNO"        // 0x40
    U"PQRSTUVWXYZ[\\]^_"       // 0x50
    U"`abcdefghijklmno"        // 0x60
    U"pqrstuvwxyz{|}~⌂"        // 0x70
    U"ÇüéâäàåçêëèïîìÄÅ"        // 0x80
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"        // 0x90
    U"áíóúñÑªº¿⌐¬½¼¡«»"        // 0xA0
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"        // 0xB0
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"        // 0xC0
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"        // 0xD0
    U"αßΓπΣσµτΦΘΩδ∞φε∩"        // 0xE0
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";  // 0xF0

static_assert(Cp437Expected.size() == 256, "one glyph for every byte");

inline char32_t ExpectedCp437Glyph(std::uint8_t byte) { return Cp437Expected[byte]; }
