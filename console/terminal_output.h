#pragma once

// The renderer's output buffer: both paths write an update straight into the
// storage of its UpdateBytes, since a store into a std::string, or an append
// of a few bytes, costs a reload of its size or a call. Every step of an
// update makes room for its few bytes first. Inline here, as the counter
// memo's update is written through these alone.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/cell.h"
#include "console/terminal_render.h"
#include "console/terminal_sequences.h"
#include "textio/little_endian.h"

struct Output {
    UpdateBytes& target;
    char* at = nullptr;  // the next byte
    char* limit = nullptr;
};

inline Output StartOutput(UpdateBytes& target) {
    char* storage = target.storage.data();
    return Output{target, storage, storage + target.storage.size()};
}

inline std::size_t Offset(const Output& out) {
    return static_cast<std::size_t>(out.at - out.target.storage.data());
}

inline void EndOutput(Output& out) {
    out.target.start = out.target.storage.data();
    out.target.length = Offset(out);
}

// Out of line, so that the test for room stays a compare in every step: only
// the first update and a repaint grow the storage.
[[gnu::noinline, gnu::cold]] void GrowOutput(Output& out, int count);

inline void MakeRoom(Output& out, int count) {
    if (out.limit - out.at < count) GrowOutput(out, count);
}

inline void Append(Output& out, char byte) {
    MakeRoom(out, 1);
    *out.at++ = byte;
}

// A sequence goes as one copy of its whole array: a copy of a fixed size
// takes a store or two, one of a varying size a call.
// Requires: room for the whole array.
template <typename Bytes>
void AppendWithRoom(Output& out, const Bytes& sequence) {
    std::memcpy(out.at, sequence.bytes, sizeof sequence.bytes);
    out.at += sequence.length;
}

inline void Append(Output& out, const Sequence& sequence) {
    MakeRoom(out, static_cast<int>(sizeof sequence.bytes));
    AppendWithRoom(out, sequence);
}

// The bytes of a glyph other than printable ASCII. Requires: room for 3 bytes.
[[gnu::noinline]] void AppendOtherGlyph(Output& out, std::uint8_t byte, GlyphSet glyphs);

// Four cells as a little-endian word, as Cell lies in memory: their
// characters in the low byte of each 16-bit lane. True when each of the four
// is printable ASCII (0x20-0x7E): one more than it has no bit from 0x80 up,
// and 0x60 more has the bit 0x80 (no lane carries into the next).
constexpr bool FourPrintable(std::uint64_t characters) {
    return ((characters + 0x0001000100010001) & 0xFF80FF80FF80FF80) == 0 &&
           ((characters + 0x0060006000600060) & 0x0080008000800080) == 0x0080008000800080;
}

// The four characters of the lanes, side by side in the low 32 bits.
constexpr std::uint32_t FourBytes(std::uint64_t characters) {
    characters = (characters | characters >> 8) & 0x0000FFFF0000FFFF;
    return static_cast<std::uint32_t>(characters | characters >> 16);
}

// The glyphs of `count` cells side by side. Printable ASCII is itself in
// both glyph sets: code page 437 has ASCII's glyphs there, four cells of it
// at a time. The cells' characters are read here and nowhere else in the
// renderer: no other byte of an update depends on them.
// Requires: room for 3 bytes a cell.
inline void AppendGlyphsWithRoom(Output& out, const Cell* cells, int count, GlyphSet glyphs) {
    static_assert(sizeof(Cell) == 2 && offsetof(Cell, character) == 0);
    int index = 0;
    while (index < count) {
        if (index + 4 <= count) {
            const std::uint64_t characters =
                LoadLittleEndian<std::uint64_t>(cells + index) & 0x00FF00FF00FF00FF;
            if (FourPrintable(characters)) {
                StoreLittleEndian(out.at, FourBytes(characters));
                out.at += 4;
                index += 4;
                continue;
            }
        }
        const std::uint8_t byte = cells[index].character;
        if (byte >= 0x20 && byte <= 0x7E) {
            *out.at++ = static_cast<char>(byte);
        } else {
            AppendOtherGlyph(out, byte, glyphs);
        }
        ++index;
    }
}

inline void AppendGlyphs(Output& out, const Cell* cells, int count, GlyphSet glyphs) {
    MakeRoom(out, 3 * count);
    AppendGlyphsWithRoom(out, cells, count, glyphs);
}
