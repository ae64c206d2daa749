#pragma once

#include <cstddef>
#include <cstdint>

// The line reader's pass over a block: which of its bytes may end or
// interrupt a run of plain line text. It marks every byte from LF (0x0A) to
// Ctrl-Z (0x1A), CR among them, in one range test per byte; the reader
// passes over the rare control bytes between them that end nothing. Tabs
// and NULs lie below the range, ESC above it. The build links one of two
// definitions: line_bytes_sse2.cpp on x86-64, where SSE2 is always there,
// and line_bytes_portable.cpp, plain 64-bit arithmetic, everywhere else
// (and in a test of its own).

constexpr std::size_t LineByteBlockSize = 128;

constexpr std::uint8_t FirstMarkedByte = 0x0A;  // LF
constexpr std::uint8_t LastMarkedByte = 0x1A;   // Ctrl-Z

// Bit i % 64 of bits[i / 64] stands for byte i of the block.
struct LineByteMask {
    std::uint64_t bits[LineByteBlockSize / 64] = {};
};

// Marks every byte from FirstMarkedByte to LastMarkedByte among the
// LineByteBlockSize bytes at `block`. Requires: all of them readable (bytes
// past the data that were read into it mean nothing, and the caller clears
// their bits).
LineByteMask MarkLineBytes(const std::uint8_t* block);
