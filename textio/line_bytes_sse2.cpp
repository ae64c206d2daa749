// The block pass with SSE2: sixteen bytes per add and compare.

#include <emmintrin.h>

#include "textio/line_bytes.h"

static_assert(LineByteBlockSize % 64 == 0);

LineByteMask MarkLineBytes(const std::uint8_t* block) {
    // The add takes the range to the top of the signed bytes, Ctrl-Z to
    // 0x7F and LF to 0x6F; every byte above the range wraps round below
    // them, every byte under it stays under. One signed compare then tells.
    const __m128i toTop = _mm_set1_epi8(static_cast<char>(0x7F - LastMarkedByte));
    const __m128i belowRange = _mm_set1_epi8(static_cast<char>(0x7F - LastMarkedByte + FirstMarkedByte - 1));
    LineByteMask mask;
    for (std::size_t word = 0; word < LineByteBlockSize / 64; ++word) {
        std::uint64_t bits = 0;
        for (std::size_t chunk = 0; chunk < 4; ++chunk) {
            const std::size_t offset = word * 64 + chunk * 16;
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + offset));
            const __m128i found = _mm_cmpgt_epi8(_mm_add_epi8(bytes, toTop), belowRange);
            const auto chunkBits = static_cast<std::uint32_t>(_mm_movemask_epi8(found));
            bits |= std::uint64_t{chunkBits} << (chunk * 16);
        }
        mask.bits[word] = bits;
    }
    return mask;
}
