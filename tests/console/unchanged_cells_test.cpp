// The run of cells a text would leave as they are, against a cell-by-cell
// reading of it: every length and start up to past two 16-byte steps, with
// the first difference at every place, and control-like bytes anywhere.

#include "console/unchanged_cells.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

std::size_t ExpectedRun(const std::uint8_t* text, const Cell* cells, std::size_t count,
                        std::uint8_t attribute) {
    std::size_t index = 0;
    while (index < count && text[index] >= 0x0E && cells[index] == Cell{text[index], attribute}) ++index;
    return index;
}

TEST(UnchangedCells, StopsAtTheFirstChangedOrLowByte) {
    constexpr std::size_t Longest = 40;
    std::vector<std::uint8_t> text(Longest);
    std::vector<Cell> cells(Longest);
    const std::uint8_t attribute = 0xC4;
    for (std::size_t count = 0; count <= Longest; ++count) {
        for (std::size_t stop = 0; stop <= count; ++stop) {
            // What differs at `stop`: the character, the attribute, or a byte
            // below 0x0E that the cell already holds.
            for (int kind = 0; kind < 3; ++kind) {
                for (std::size_t index = 0; index < Longest; ++index) {
                    text[index] = static_cast<std::uint8_t>(0x0E + (index * 37) % 0xF2);
                    cells[index] = Cell{text[index], attribute};
                }
                if (stop < count) {
                    if (kind == 0) cells[stop].character ^= 0x40;
                    if (kind == 1) cells[stop].attribute ^= 0x01;
                    if (kind == 2)
                        cells[stop].character = text[stop] = static_cast<std::uint8_t>(stop % 0x0E);
                }
                ASSERT_EQ(UnchangedCells(text.data(), cells.data(), count, attribute), stop)
                    << "count " << count << ", difference " << kind << " at " << stop;
            }
        }
    }
}

TEST(UnchangedCells, AgreesWithACellByCellReadingOnRandomRows) {
    std::mt19937 random(0x5EED0C31u);
    std::vector<std::uint8_t> text(256);
    std::vector<Cell> cells(256);
    for (int round = 0; round < 20000; ++round) {
        const auto attribute = static_cast<std::uint8_t>(random());
        const std::size_t count = random() % 257;
        const std::size_t offset = random() % 16;  // any alignment
        const std::size_t length = count - std::min(count, offset);
        for (std::size_t index = 0; index < 256; ++index) {
            // Mostly the same cells, now and then a change or a low byte.
            text[index] = static_cast<std::uint8_t>(0x0E + random() % 0xF2);
            if (random() % 64 == 0) text[index] = static_cast<std::uint8_t>(random() % 0x0E);
            cells[index] = Cell{text[index], attribute};
            if (random() % 48 == 0) cells[index].attribute ^= static_cast<std::uint8_t>(1u << (random() % 8));
            if (random() % 48 == 0) cells[index].character ^= static_cast<std::uint8_t>(1u << (random() % 8));
        }
        ASSERT_EQ(UnchangedCells(text.data() + offset, cells.data() + offset, length, attribute),
                  ExpectedRun(text.data() + offset, cells.data() + offset, length, attribute))
            << "round " << round;
    }
}

}  // namespace
