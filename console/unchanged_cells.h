#pragma once

#include <cstddef>
#include <cstdint>

#include "console/grid.h"

// Below this a byte may be a control byte; every control byte is.
constexpr std::uint8_t LowestPlainByte = 0x0E;

// How many of the first `count` bytes of `text` the cells from `cells` on
// already hold, each in `attribute`, counted from the first byte up to the
// first that differs or is below LowestPlainByte (such a byte stops the run
// and the caller looks at it). Writing that run would change nothing. Two
// definitions: unchanged_cells_sse2.cpp for x86-64, which always has SSE2,
// and unchanged_cells_portable.cpp for everything else.
std::size_t UnchangedCells(const std::uint8_t* text, const Cell* cells, std::size_t count,
                           std::uint8_t attribute);

// The same, one cell at a time from `index` on: what both definitions do
// with the bytes after their last whole step.
inline std::size_t UnchangedCellsFrom(std::size_t index, const std::uint8_t* text, const Cell* cells,
                                      std::size_t count, std::uint8_t attribute) {
    while (index < count && text[index] >= LowestPlainByte && cells[index] == Cell{text[index], attribute}) {
        ++index;
    }
    return index;
}
