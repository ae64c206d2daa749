#include <bit>
#include <cstddef>

#include "console/plain_cells.h"
#include "textio/little_endian.h"

namespace {

// Four text bytes (the first the lowest) as four cells in `attribute`, as
// Cell lies in memory read as a little-endian word: the character first,
// then the attribute.
std::uint64_t FourCells(std::uint32_t bytes, std::uint8_t attribute) {
    std::uint64_t cells = bytes;
    cells = (cells | cells << 16) & 0x0000FFFF0000FFFF;
    cells = (cells | cells << 8) & 0x00FF00FF00FF00FF;
    return cells | attribute * std::uint64_t{0x0100010001000100};
}

// Not 0 when a byte of `bytes` is below LowestPlainByte; the test holds for
// any bound up to 0x80.
static_assert(LowestPlainByte <= 0x80);
constexpr std::uint32_t HoldsLowByte(std::uint32_t bytes) {
    return (bytes - LowestPlainByte * 0x01010101u) & ~bytes & 0x80808080u;
}

}  // namespace

// Four cells at a time, as one little-endian 64-bit word; a step with a
// change stores all four.
PlainFill FillPlainCells(const std::uint8_t* text, Cell* cells, std::size_t count, std::uint8_t attribute) {
    static_assert(sizeof(Cell) == 2 && offsetof(Cell, character) == 0);
    Span changed;
    std::size_t index = 0;
    for (; index + 4 <= count; index += 4) {
        const auto four = LoadLittleEndian<std::uint32_t>(text + index);
        if (HoldsLowByte(four) != 0) break;
        const auto held = LoadLittleEndian<std::uint64_t>(cells + index);
        const std::uint64_t wanted = FourCells(four, attribute);
        const std::uint64_t differ = held ^ wanted;
        if (differ == 0) continue;
        StoreLittleEndian(cells + index, wanted);
        // 16 bits a cell: the lowest and highest differing bits name the cells.
        const int start = static_cast<int>(index);
        Expand(changed, start + std::countr_zero(differ) / 16,
               start + (static_cast<int>(std::bit_width(differ)) + 15) / 16);
    }
    return FillPlainCellsFrom(index, text, cells, count, attribute, changed);
}

// Eight bytes at a time, as little-endian words, from the front to the first
// difference, then from the back to the last; the last step of each way
// overlaps the one before.
Span DifferingBytes(const std::uint8_t* text, const std::uint8_t* kept, std::size_t count) {
    if (count < 8) return DifferingBytesOneByOne(text, kept, 0, static_cast<int>(count));
    const auto differ = [&](std::size_t at) {
        return LoadLittleEndian<std::uint64_t>(text + at) ^ LoadLittleEndian<std::uint64_t>(kept + at);
    };
    std::size_t front = 0;
    std::uint64_t bits = 0;
    for (;;) {
        bits = differ(front);
        if (bits != 0) break;
        if (front + 8 == count) return Span{};
        front = front + 16 <= count ? front + 8 : count - 8;
    }
    const int start = static_cast<int>(front) + std::countr_zero(bits) / 8;
    std::size_t back = count - 8;
    for (;;) {
        const std::uint64_t last = differ(back);
        if (last != 0)
            return Span{start, static_cast<int>(back) + (static_cast<int>(std::bit_width(last)) + 7) / 8};
        back = back >= front + 8 ? back - 8 : front;
    }
}
