#pragma once

#include <cstddef>
#include <cstdint>

// The line reader's pass over a block: which of its bytes end or interrupt a
// run of plain line text (LF, CR and Ctrl-Z). The build links one of two
// definitions: line_bytes_sse2.cpp on x86-64, where SSE2 is always there,
// and line_bytes_portable.cpp, plain 64-bit arithmetic, everywhere else
// (and in a test of its own).

constexpr std::size_t LineByteBlockSize = 128;

// Bit i % 64 of bits[i / 64] stands for byte i of the block.
struct LineByteMask {
    std::uint64_t bits[LineByteBlockSize / 64] = {};
};

// Marks every LF, CR and Ctrl-Z among the LineByteBlockSize bytes at
// `block`. Requires: all of them readable (bytes past the data that were
// read into it mean nothing, and the caller clears their bits).
LineByteMask MarkLineBytes(const std::uint8_t* block);
