#pragma once

#include <cstddef>
#include <cstdint>

#include "console/cell.h"

// Below this a byte may be a control byte; every control byte is.
constexpr std::uint8_t LowestPlainByte = 0x0E;

// What FillPlainCells did: it wrote the first `written` cells, and `changed`
// spans those of them that held something else before (empty when none did);
// its ends are cells that changed.
struct PlainFill {
    std::size_t written = 0;
    Span changed;
};

// Writes the first `count` bytes of `text` into the cells from `cells` on,
// each in `attribute`, up to the first byte below LowestPlainByte: such a
// byte stops it, and the caller looks at it. A text mostly written over
// itself (the progress line) costs a compare of many cells at a time. Two
// definitions: plain_cells_sse2.cpp for x86-64, which always has SSE2, and
// plain_cells_portable.cpp for everything else.
// Requires: `count` cells from `cells` on, and `count` bytes of `text`.
PlainFill FillPlainCells(const std::uint8_t* text, Cell* cells, std::size_t count, std::uint8_t attribute);

// The span from the first to the last index where `text` and `kept` differ
// (empty when they are the same), compared many bytes at a time: a text
// written again over itself is found the same, or its changed bytes, without
// a look at its cells. Two definitions, as for FillPlainCells.
// Requires: `count` bytes of each, count <= MaxGridColumns.
Span DifferingBytes(const std::uint8_t* text, const std::uint8_t* kept, std::size_t count);

// The same, one byte at a time from `start` to `end`: what both definitions
// do with a text shorter than their step.
inline Span DifferingBytesOneByOne(const std::uint8_t* text, const std::uint8_t* kept, int start, int end) {
    while (start < end && text[start] == kept[start]) ++start;
    while (end > start && text[end - 1] == kept[end - 1]) --end;
    return start < end ? Span{start, end} : Span{};
}

// The same, one cell at a time from `index` on, with the cells before it
// done already and `changed` what changed among them: what both definitions
// do with the bytes after their last whole step.
// Requires: as FillPlainCells.
inline PlainFill FillPlainCellsFrom(std::size_t index, const std::uint8_t* text, Cell* cells,
                                    std::size_t count, std::uint8_t attribute, Span changed) {
    for (; index < count && text[index] >= LowestPlainByte; ++index) {
        const Cell cell{text[index], attribute};
        if (cells[index] == cell) continue;
        cells[index] = cell;
        Expand(changed, static_cast<int>(index), static_cast<int>(index) + 1);
    }
    return PlainFill{index, changed};
}
