/*
 * Handles the rarer steps of writing an update through raw pointers: enlarging the storage, and
 * encoding a byte outside printable ASCII.
 */
#include "console/terminal_output.h"

#include <algorithm>
#include <string>

#include "console/cp437.h"

void GrowOutput(Output& out, int count) {
    std::string& storage = out.target.storage;
    // Taken before the resize, which may move the bytes and leave `at` dangling.
    const std::size_t used = Offset(out);
    // Empty storage doubles to 0, so the second term ensures room: a count of 3 gives 1027 bytes.
    storage.resize(std::max(2 * storage.size(), used + static_cast<std::size_t>(count) + 1024));
    out.at = storage.data() + used;
    out.limit = storage.data() + storage.size();
}

void AppendOtherGlyph(Output& out, std::uint8_t byte, GlyphSet glyphs) {
    if (glyphs == GlyphSet::PrintableAscii) {
        *out.at++ = '?';
        return;
    }
    const char32_t code = Cp437Glyph[byte];
    char* at = out.at;
    // UTF-8 by size, at most 3 bytes here: 0x2588 becomes E2 96 88.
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
