#pragma once

#include <cstdint>

// The glyph of the classic PC console character set (code page 437) for each
// byte, as a Unicode code point. Control bytes map to their printable glyphs,
// so no byte can reach a terminal as a control character.
extern const char32_t Cp437Glyph[256];
