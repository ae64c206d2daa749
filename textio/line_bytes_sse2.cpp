// The block pass with SSE2: sixteen bytes per compare.

#include <emmintrin.h>

#include "textio/line_bytes.h"

static_assert(LineByteBlockSize % 64 == 0);

LineByteMask MarkLineBytes(const std::uint8_t* block) {
    // LF (0x0A) and Ctrl-Z (0x1A) differ only in bit 4: with that bit set
    // both read 0x1A, and no other byte does. CR needs a compare of its own.
    const __m128i bit4 = _mm_set1_epi8(0x10);
    const __m128i ctrlZ = _mm_set1_epi8(0x1A);
    const __m128i carriageReturn = _mm_set1_epi8(0x0D);
    LineByteMask mask;
    for (std::size_t word = 0; word < LineByteBlockSize / 64; ++word) {
        std::uint64_t bits = 0;
        for (std::size_t chunk = 0; chunk < 4; ++chunk) {
            const std::size_t offset = word * 64 + chunk * 16;
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + offset));
            const __m128i found = _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(bytes, bit4), ctrlZ),
                                               _mm_cmpeq_epi8(bytes, carriageReturn));
            const auto chunkBits = static_cast<std::uint32_t>(_mm_movemask_epi8(found));
            bits |= std::uint64_t{chunkBits} << (chunk * 16);
        }
        mask.bits[word] = bits;
    }
    return mask;
}
