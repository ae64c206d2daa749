// The block pass in plain 64-bit arithmetic: eight bytes per step, without
// a branch per byte or word.

#include "textio/line_bytes.h"
#include "textio/little_endian.h"

namespace {

static_assert(LineByteBlockSize % 64 == 0);

constexpr std::uint64_t EveryByte = 0x0101010101010101;
constexpr std::uint64_t LowSevenBits = EveryByte * 0x7F;
constexpr std::uint64_t TopBits = EveryByte * 0x80;

// One bit per byte of `word`, bit i for byte i, set for the bytes from
// FirstMarkedByte to LastMarkedByte. On the low seven bits of each byte
// (no sum or difference crosses into the next byte) the difference's top
// bit says "not above the range", the sum's "not below it"; a byte with its
// own top bit set is above it.
constexpr std::uint64_t LineByteBits(std::uint64_t word) {
    const std::uint64_t low = word & LowSevenBits;
    const std::uint64_t notAbove = EveryByte * (0x80 + LastMarkedByte) - low;
    const std::uint64_t notBelow = low + EveryByte * (0x80 - FirstMarkedByte);
    const std::uint64_t found = notAbove & notBelow & ~word & TopBits;
    // Gathers the eight top bits into the top byte; no two products meet.
    return ((found >> 7) * 0x0102040810204080) >> 56;
}

}  // namespace

LineByteMask MarkLineBytes(const std::uint8_t* block) {
    LineByteMask mask;
    for (std::size_t word = 0; word < LineByteBlockSize / 64; ++word) {
        std::uint64_t bits = 0;
        for (std::size_t part = 0; part < 8; ++part) {
            bits |= LineByteBits(LoadLittleEndian<std::uint64_t>(block + word * 64 + part * 8)) << (part * 8);
        }
        mask.bits[word] = bits;
    }
    return mask;
}
