#include <emmintrin.h>

#include <bit>

#include "console/unchanged_cells.h"

// Sixteen bytes at a time: each is paired with the attribute into the two
// bytes of its cell and compared with what the cells hold.
std::size_t UnchangedCells(const std::uint8_t* text, const Cell* cells, std::size_t count,
                           std::uint8_t attribute) {
    static_assert(sizeof(Cell) == 2 && std::endian::native == std::endian::little);
    const __m128i attributes = _mm_set1_epi8(static_cast<char>(attribute));
    const __m128i highestLow = _mm_set1_epi8(LowestPlainByte - 1);
    std::size_t index = 0;
    for (; index + 16 <= count; index += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + index));
        const __m128i held0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + index));
        const __m128i held1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + index + 8));
        // A cell is the same where both its bytes are: one 16-bit lane each,
        // packed to one byte each, in the order of the text's bytes.
        const __m128i same = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_unpacklo_epi8(bytes, attributes), held0),
                                             _mm_cmpeq_epi16(_mm_unpackhi_epi8(bytes, attributes), held1));
        // A byte is below LowestPlainByte where its unsigned minimum with the
        // byte just below that is the byte itself.
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, highestLow), bytes);
        const unsigned unchanged = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(low, same)));
        if (unchanged != 0xFFFFu) return index + static_cast<std::size_t>(std::countr_one(unchanged));
    }
    return UnchangedCellsFrom(index, text, cells, count, attribute);
}
