// The line reader's block pass, whichever definition this test is linked
// with: every byte value at every place of a block, and random blocks dense
// in the line bytes, the ends of the marked range and the bytes that resemble
// them, against a plain reading of the bytes one at a time.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_seed.h"
#include "textio/line_bytes.h"

namespace {

constexpr std::size_t BlockSize = LineByteBlockSize;

// LF to Ctrl-Z, CR among them.
bool IsMarked(std::uint8_t byte) { return byte >= 0x0A && byte <= 0x1A; }

// The bytes the pass should have marked, as a string of '1' and '.', and
// the ones it did, so that a failure shows where they differ.
std::string Expected(const std::vector<std::uint8_t>& block) {
    std::string marks;
    for (const std::uint8_t byte : block) marks.push_back(IsMarked(byte) ? '1' : '.');
    return marks;
}

std::string Marked(const LineByteMask& mask) {
    std::string marks;
    for (std::size_t index = 0; index < BlockSize; ++index) {
        marks.push_back((mask.bits[index / 64] >> (index % 64) & 1) != 0 ? '1' : '.');
    }
    return marks;
}

// The block on the heap, exactly BlockSize bytes long, so that the
// sanitizer build sees a read past its end.
LineByteMask Mark(const std::vector<std::uint8_t>& block) { return MarkLineBytes(block.data()); }

TEST(LineBytes, EveryByteValueAtEveryPlace) {
    // Backgrounds: plain text, and bytes next to the marked ones, so that a
    // compare that leaks into a neighbouring byte shows.
    for (const std::uint8_t background : {std::uint8_t{'a'}, std::uint8_t{0x00}, std::uint8_t{0xFF},
                                          std::uint8_t{0x1B}, std::uint8_t{0x0B}}) {
        for (int value = 0; value < 256; ++value) {
            for (std::size_t place = 0; place < BlockSize; ++place) {
                std::vector<std::uint8_t> block(BlockSize, background);
                block[place] = static_cast<std::uint8_t>(value);
                const std::string marked = Marked(Mark(block));
                if (marked != Expected(block)) {
                    FAIL() << "byte 0x" << std::hex << value << " at " << std::dec << place << " on 0x"
                           << std::hex << int{background} << ":\n  marked   " << marked << "\n  expected "
                           << Expected(block);
                }
            }
        }
    }
}

TEST(LineBytes, RandomBlocksDenseInLineBytesAndLookAlikes) {
    // The marked bytes, their neighbours in value, the bytes that share their
    // low bits or differ in one bit, and plain letters.
    const std::vector<std::uint8_t> alphabet = {0x0A, 0x0D, 0x1A, 0x09, 0x0B, 0x0C, 0x0E, 0x19, 0x1B,
                                                0x1D, 0x2A, 0x4A, 0x8A, 0x8D, 0x9A, 0x00, 0x7F, 0x80,
                                                0xFF, 0x10, 0x89, 0x9B, 0x65, 0x64, 'a',  'b'};
    std::uint64_t state = TestSeed(0x5EED0128u);
    auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::uint32_t>(state >> 33);
    };
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::uint8_t> block(BlockSize);
        for (std::uint8_t& byte : block) byte = alphabet[next() % alphabet.size()];
        const std::string marked = Marked(Mark(block));
        ASSERT_EQ(marked, Expected(block)) << "round " << round;
    }
}

TEST(LineBytes, EveryByteMarked) {
    for (int byte = 0x0A; byte <= 0x1A; ++byte) {
        const std::vector<std::uint8_t> block(BlockSize, static_cast<std::uint8_t>(byte));
        const LineByteMask mask = Mark(block);
        for (const std::uint64_t word : mask.bits) EXPECT_EQ(word, ~std::uint64_t{0}) << byte;
    }
}

}  // namespace
