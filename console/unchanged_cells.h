#pragma once

#include <cstddef>
#include <cstdint>

#include "console/grid.h"

// How many of the first `count` bytes of `text` the cells from `cells` on
// already hold, each in `attribute`, counted from the first byte up to the
// first that differs or is below 0x0E (every control byte is, so such a byte
// stops the run and the caller looks at it). Writing that run would change
// nothing. Two definitions: unchanged_cells_sse2.cpp for x86-64, which always
// has SSE2, and unchanged_cells_portable.cpp for everything else.
std::size_t UnchangedCells(const std::uint8_t* text, const Cell* cells, std::size_t count,
                           std::uint8_t attribute);
