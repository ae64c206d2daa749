// Filling cells with a text's plain bytes, against a cell-by-cell model of
// it: every length up to past two 16-byte steps with a difference at every
// place, and random rows at any alignment. Each run checks what was written,
// where it stopped, the span of changed cells to the cell, and that no cell
// past the text was touched. Then the differing bytes of a text written
// again, against a byte-by-byte model of them.

#include "console/plain_cells.h"
#include "console/grid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/test_seed.h"

namespace {

PlainFill ModelFill(const std::uint8_t* text, Cell* cells, std::size_t count, std::uint8_t attribute) {
    PlainFill fill;
    for (; fill.written < count && text[fill.written] >= 0x0E; ++fill.written) {
        const Cell cell{text[fill.written], attribute};
        if (cells[fill.written] == cell) continue;
        cells[fill.written] = cell;
        const int index = static_cast<int>(fill.written);
        if (IsEmpty(fill.changed)) fill.changed.start = index;
        fill.changed.end = index + 1;
    }
    return fill;
}

// Fills a copy of `cells` (from `offset` on) both ways and compares.
void ExpectFillAsModel(const std::vector<std::uint8_t>& text, const std::vector<Cell>& cells,
                       std::size_t offset, std::size_t count, std::uint8_t attribute) {
    std::vector<Cell> filled = cells;
    std::vector<Cell> expected = cells;
    const PlainFill fill = FillPlainCells(text.data() + offset, filled.data() + offset, count, attribute);
    const PlainFill model = ModelFill(text.data() + offset, expected.data() + offset, count, attribute);
    ASSERT_EQ(fill.written, model.written) << "count " << count << " at " << offset;
    ASSERT_EQ(fill.changed, model.changed)
        << "count " << count << " at " << offset << ": changed [" << fill.changed.start << ", "
        << fill.changed.end << ") instead of [" << model.changed.start << ", " << model.changed.end << ")";
    ASSERT_EQ(filled, expected) << "count " << count << " at " << offset;
}

TEST(PlainCells, StopsAtTheFirstLowByteAndSpansEveryChange) {
    constexpr std::size_t Longest = 40;
    std::vector<std::uint8_t> text(Longest + 8);
    std::vector<Cell> cells(Longest + 8);
    const std::uint8_t attribute = 0xC4;
    for (std::size_t count = 0; count <= Longest; ++count) {
        for (std::size_t place = 0; place <= count; ++place) {
            // What is at `place`: another character, another attribute, a
            // byte below 0x0E that the cell already holds, or two changes
            // from there to the last cell.
            for (int kind = 0; kind < 4; ++kind) {
                for (std::size_t index = 0; index < text.size(); ++index) {
                    text[index] = static_cast<std::uint8_t>(0x0E + (index * 37) % 0xF2);
                    cells[index] = Cell{text[index], attribute};
                }
                if (place < count) {
                    if (kind == 0) cells[place].character ^= 0x40;
                    if (kind == 1) cells[place].attribute ^= 0x01;
                    if (kind == 2)
                        cells[place].character = text[place] = static_cast<std::uint8_t>(place % 0x0E);
                    if (kind == 3) {
                        cells[place].character ^= 0x01;
                        cells[count - 1].attribute ^= 0x80;
                    }
                }
                // Cells past the text that the fill must leave as they are.
                cells[count].character ^= 0x20;
                ExpectFillAsModel(text, cells, 0, count, attribute);
                if (HasFatalFailure()) return;
            }
        }
    }
}

TEST(PlainCells, AgreesWithTheModelOnRandomRows) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(TestSeed(0x5EED0C31u)));
    std::vector<std::uint8_t> text(256 + 16);
    std::vector<Cell> cells(256 + 16);
    for (int round = 0; round < 20000; ++round) {
        const auto attribute = static_cast<std::uint8_t>(random());
        const std::size_t offset = random() % 16;  // any alignment
        const std::size_t count = random() % 257;
        for (std::size_t index = 0; index < text.size(); ++index) {
            // Mostly the same cells, now and then a change or a low byte.
            text[index] = static_cast<std::uint8_t>(0x0E + random() % 0xF2);
            if (random() % 64 == 0) text[index] = static_cast<std::uint8_t>(random() % 0x0E);
            cells[index] = Cell{text[index], attribute};
            if (random() % 48 == 0) cells[index].attribute ^= static_cast<std::uint8_t>(1u << (random() % 8));
            if (random() % 48 == 0) cells[index].character ^= static_cast<std::uint8_t>(1u << (random() % 8));
        }
        ExpectFillAsModel(text, cells, offset, count, attribute);
        if (HasFatalFailure()) return;
    }
}

// The span from the first to the last differing byte, a byte at a time.
Span ModelDifference(const std::uint8_t* text, const std::uint8_t* kept, std::size_t count) {
    Span differ;
    for (std::size_t index = 0; index < count; ++index) {
        if (text[index] != kept[index]) Expand(differ, static_cast<int>(index), static_cast<int>(index) + 1);
    }
    return differ;
}

// Every length up to past four 16-byte steps, with no difference, one at
// every place, and two at every pair of places: both ends of the span are
// found whichever step, or the overlap of the last two steps, holds them.
TEST(DifferingBytes, FindTheFirstAndLastDifferenceAtEveryPlace) {
    constexpr std::size_t Longest = 80;
    std::vector<std::uint8_t> text(Longest);
    std::vector<std::uint8_t> kept(Longest);
    for (std::size_t index = 0; index < Longest; ++index)
        text[index] = static_cast<std::uint8_t>(0x30 + index);
    for (std::size_t count = 0; count <= Longest; ++count) {
        kept = text;
        EXPECT_EQ(DifferingBytes(text.data(), kept.data(), count), Span{}) << "count " << count;
        for (std::size_t first = 0; first < count; ++first) {
            for (std::size_t last = first; last < count; ++last) {
                kept = text;
                kept[first] ^= 0x01;
                kept[last] ^= 0x80;
                const Span expected{static_cast<int>(first), static_cast<int>(last) + 1};
                const Span found = DifferingBytes(text.data(), kept.data(), count);
                ASSERT_EQ(found, expected) << "count " << count << ", differences at " << first << " and "
                                           << last << ": [" << found.start << ", " << found.end << ")";
            }
        }
    }
}

TEST(DifferingBytes, AgreeWithTheModelOnRandomTexts) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(TestSeed(0x5EED0C32u)));
    std::vector<std::uint8_t> text(MaxGridColumns + 16);
    std::vector<std::uint8_t> kept(MaxGridColumns + 16);
    for (int round = 0; round < 20000; ++round) {
        const std::size_t offset = random() % 16;  // any alignment
        const std::size_t count = random() % (MaxGridColumns + 1);
        // Mostly the same bytes; a few differences anywhere, or none.
        const unsigned rate = 1 + random() % 64;
        for (std::size_t index = 0; index < text.size(); ++index) {
            text[index] = static_cast<std::uint8_t>(random());
            kept[index] = random() % (rate * 4) == 0 ? static_cast<std::uint8_t>(random()) : text[index];
        }
        const Span expected = ModelDifference(text.data() + offset, kept.data() + offset, count);
        const Span found = DifferingBytes(text.data() + offset, kept.data() + offset, count);
        ASSERT_EQ(found, expected) << "count " << count << " at " << offset << ": [" << found.start << ", "
                                   << found.end << ") instead of [" << expected.start << ", " << expected.end
                                   << ")";
    }
}

}  // namespace
