#include <emmintrin.h>

#include <bit>

#include "console/plain_cells.h"

namespace {

// A bit for each of the sixteen bytes below LowestPlainByte: where its
// unsigned minimum with the byte just below that is the byte itself.
unsigned LowBytes(__m128i bytes) {
    const __m128i highestLow = _mm_set1_epi8(LowestPlainByte - 1);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, highestLow), bytes)));
}

// The cells of eight bytes from `at` on, as a step of sixteen below does
// them, in the low half of the registers. False, with nothing written, when
// one of the bytes is below LowestPlainByte.
bool FillEight(const std::uint8_t* text, Cell* cells, std::size_t at, __m128i attributes, Span& changed) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + at));
    if ((LowBytes(bytes) & 0xFFu) != 0) return false;
    auto* held = reinterpret_cast<__m128i*>(cells + at);
    const __m128i wanted = _mm_unpacklo_epi8(bytes, attributes);
    const __m128i same = _mm_cmpeq_epi16(wanted, _mm_loadu_si128(held));
    const unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(same, same))) & 0xFFu;
    if (differ != 0) {
        _mm_storeu_si128(held, wanted);
        const int start = static_cast<int>(at);
        Expand(changed, start + std::countr_zero(differ), start + static_cast<int>(std::bit_width(differ)));
    }
    return true;
}

// A text of 8 to 15 bytes (the end of one that wrapped): two steps of eight,
// the second ending at the text's end, over cells of the first that hold
// their bytes by then. A step with a byte below LowestPlainByte leaves the
// cells from where the steps stood to the one-at-a-time fill.
[[gnu::noinline]] PlainFill FillEightAtATime(const std::uint8_t* text, Cell* cells, std::size_t count,
                                             __m128i attributes, std::uint8_t attribute) {
    Span changed;
    std::size_t index = 0;
    if (FillEight(text, cells, 0, attributes, changed)) {
        index = 8;
        if (FillEight(text, cells, count - 8, attributes, changed)) return PlainFill{count, changed};
    }
    return FillPlainCellsFrom(index, text, cells, count, attribute, changed);
}

}  // namespace

// Sixteen bytes at a time: each is paired with the attribute into the two
// bytes of its cell and compared with what the cells hold; a step with a
// change stores all sixteen cells.
PlainFill FillPlainCells(const std::uint8_t* text, Cell* cells, std::size_t count, std::uint8_t attribute) {
    static_assert(sizeof(Cell) == 2 && std::endian::native == std::endian::little);
    const __m128i attributes = _mm_set1_epi8(static_cast<char>(attribute));
    Span changed;
    std::size_t index = 0;
    while (index < count && count >= 16) {
        // The last step of a text of 16 bytes or more ends at its end and
        // takes again cells of the step before: they hold their bytes by then.
        const std::size_t at = index + 16 <= count ? index : count - 16;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        // A byte below LowestPlainByte: the cells from this step on go one at
        // a time.
        if (LowBytes(bytes) != 0) break;
        auto* held = reinterpret_cast<__m128i*>(cells + at);
        const __m128i low = _mm_unpacklo_epi8(bytes, attributes);
        const __m128i high = _mm_unpackhi_epi8(bytes, attributes);
        // A cell is the same where both its bytes are: one 16-bit lane each,
        // packed to one byte each, in the order of the text's bytes.
        const __m128i same = _mm_packs_epi16(_mm_cmpeq_epi16(low, _mm_loadu_si128(held)),
                                             _mm_cmpeq_epi16(high, _mm_loadu_si128(held + 1)));
        const unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(same)) & 0xFFFFu;
        if (differ != 0) {
            _mm_storeu_si128(held, low);
            _mm_storeu_si128(held + 1, high);
            const int start = static_cast<int>(at);
            Expand(changed, start + std::countr_zero(differ),
                   start + static_cast<int>(std::bit_width(differ)));
        }
        index = at + 16;
    }
    if (count >= 8 && count < 16) return FillEightAtATime(text, cells, count, attributes, attribute);
    return FillPlainCellsFrom(index, text, cells, count, attribute, changed);
}

namespace {

// A bit for each of the sixteen bytes from `at` on that differ.
unsigned DifferingMask(const std::uint8_t* text, const std::uint8_t* kept, std::size_t at) {
    const __m128i one = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    const __m128i other = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept + at));
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(one, other))) & 0xFFFFu;
}

}  // namespace

// A text of up to 64 bytes, the common one: its steps' bits in one word, so
// that the two ends are a count of zeros each. A longer one: sixteen bytes
// at a time from the front to the first difference, then from the back to
// the last. The last step overlaps the one before.
Span DifferingBytes(const std::uint8_t* text, const std::uint8_t* kept, std::size_t count) {
    if (count < 16) return DifferingBytesOneByOne(text, kept, 0, static_cast<int>(count));
    if (count <= 64) {
        std::uint64_t bits = std::uint64_t{DifferingMask(text, kept, count - 16)} << (count - 16);
        for (std::size_t at = 0; at + 16 < count; at += 16)
            bits |= std::uint64_t{DifferingMask(text, kept, at)} << at;
        if (bits == 0) return Span{};
        return Span{std::countr_zero(bits), static_cast<int>(std::bit_width(bits))};
    }
    std::size_t front = 0;
    unsigned mask = 0;
    for (;;) {
        mask = DifferingMask(text, kept, front);
        if (mask != 0) break;
        if (front + 16 == count) return Span{};
        front = front + 32 <= count ? front + 16 : count - 16;
    }
    const int start = static_cast<int>(front) + std::countr_zero(mask);
    std::size_t back = count - 16;
    for (;;) {
        const unsigned last = DifferingMask(text, kept, back);
        if (last != 0) return Span{start, static_cast<int>(back) + static_cast<int>(std::bit_width(last))};
        back = back >= front + 16 ? back - 16 : front;
    }
}
