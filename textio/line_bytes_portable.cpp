// The block pass in plain 64-bit arithmetic: eight bytes per step, without
// a branch per byte or word.

#include "textio/line_bytes.h"
#include "textio/little_endian.h"

namespace {

static_assert(LineByteBlockSize % 64 == 0);

constexpr std::uint64_t EveryByte = 0x0101010101010101;
constexpr std::uint64_t LowSevenBits = EveryByte * 0x7F;

// The top bit of every byte of `word` that is 0, and of no other: no carry
// crosses from one byte into the next.
constexpr std::uint64_t ZeroBytes(std::uint64_t word) {
    return ~(((word & LowSevenBits) + LowSevenBits) | word | LowSevenBits);
}

// One bit per byte of `word`, bit i for byte i, set for LF, CR and Ctrl-Z.
constexpr std::uint64_t LineByteBits(std::uint64_t word) {
    // LF (0x0A) and Ctrl-Z (0x1A) differ only in bit 4: with that bit set
    // both read 0x1A, and no other byte does.
    const std::uint64_t found =
        ZeroBytes((word | (EveryByte * 0x10)) ^ (EveryByte * 0x1A)) | ZeroBytes(word ^ (EveryByte * 0x0D));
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
