// The line reader where the block pass meets the lines: line bytes, and the
// bytes the pass marks that end nothing, at the edges of the 16-byte chunks
// and of the two halves of a block, at a block's end, past a short read, and
// around the 255th examined byte; each text read in whole blocks and in
// reads cut short at several places, step by step and as the scan reads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/expected_texts.h"
#include "tests/support/fake_file.h"
#include "tests/textio/read_all_lines.h"
#include "textio/io_error.h"
#include "textio/text_input.h"

namespace {

struct PlaceCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    std::vector<int> readLimits;  // empty: every read brings a whole block
};

std::string Plain(int count, int offset = 0) { return Pattern(count, offset); }

std::vector<PlaceCase> PlaceCases() {
    std::vector<PlaceCase> cases = {
        {"CR as the last byte of the first chunk",
         Plain(15) + "\r" + Plain(10, 15) + "\n",
         {Plain(15) + Plain(10, 15)},
         {}},
        {"CR as the first byte of the second chunk",
         Plain(16) + "\r" + Plain(10, 16) + "\n",
         {Plain(16) + Plain(10, 16)},
         {}},
        {"CR as the last byte of the first half",
         Plain(63) + "\r" + Plain(10, 63) + "\n",
         {Plain(63) + Plain(10, 63)},
         {}},
        {"CR as the first byte of the second half",
         Plain(64) + "\r" + Plain(10, 64) + "\n",
         {Plain(64) + Plain(10, 64)},
         {}},
        {"CR as the last byte of a block",
         Plain(127) + "\r" + Plain(10, 127) + "\n",
         {Plain(127) + Plain(10, 127)},
         {}},
        {"CR in every chunk of a line",
         [] {
             std::string text;
             for (int chunk = 0; chunk < 8; ++chunk) text += Plain(15, chunk) + "\r";
             return text + "\n";
         }(),
         {[] {
             std::string text;
             for (int chunk = 0; chunk < 8; ++chunk) text += Plain(15, chunk);
             return text;
         }()},
         {}},
        {"LF as the last byte of a chunk, then a line in the same chunk",
         Plain(15) + "\n" + "ab\ncd\n",
         {Plain(15), "ab", "cd"},
         {}},
        {"a line from the first half to an LF in the second",
         "ab\n" + Plain(90) + "\n",
         {"ab", Plain(90)},
         {}},
        {"a line from the first half to a Ctrl-Z in the second",
         "ab\n" + Plain(90) + "\x1a" + "cd\n",
         {"ab", Plain(90)},
         {}},
        {"a line from the first half to a CR in the second",
         "ab\n" + Plain(90) + "\r" + "cd\n",
         {"ab", Plain(90) + "cd"},
         {}},
        {"Ctrl-Z right after an LF in the same chunk",
         "ab\n\x1a"
         "cd\n",
         {"ab"},
         {}},
        {"Ctrl-Z right after an LF across the halves",
         Plain(63) + "\n\x1a"
                     "cd\n",
         {Plain(63)},
         {}},
        {"Ctrl-Z right after a CR LF in the same chunk",
         "ab\r\n\x1a"
         "cd\n",
         {"ab"},
         {}},
        {"Ctrl-Z as the first byte of the second block",
         Plain(127) + "\n\x1a"
                      "cd\n",
         {Plain(127)},
         {}},
        {"LF as the last byte of a block", Plain(127) + "\n" + "next\n", {Plain(127), "next"}, {}},
        {"LF as the first byte of the next block", Plain(128) + "\n" + "next\n", {Plain(128), "next"}, {}},
        {"no line byte in a whole block", Plain(200) + "\n", {Plain(200)}, {}},
        {"a line over a whole block to an LF in the second half of the next",
         "ab\n" + Plain(200) + "\n" + "next\n",
         {"ab", Plain(200), "next"},
         {}},
        {"a line over a whole block to a CR LF in the second half of the next",
         "ab\n" + Plain(200) + "\r\n" + "next\n",
         {"ab", Plain(200), "next"},
         {}},
        // The first read marks an LF at byte 100; the second brings 10 bytes,
        // and what lies past them is the first block's.
        {"an LF left past a short read",
         Plain(100) + "\n" + Plain(27) + Plain(10, 1) + "\n",
         {Plain(100), Plain(27) + Plain(10, 1)},
         {128, 10}},
        {"a CR left past a short read",
         Plain(100) + "\r" + Plain(27) + Plain(10, 1) + "\n" + "next\n",
         {Plain(100) + Plain(27) + Plain(10, 1), "next"},
         {128, 5}},
        {"CR as the 255th examined byte", Plain(254) + "\r" + "x\n" + "next\n", {Plain(254), "next"}, {}},
        {"CR as the 256th byte, first of the skipped part",
         Plain(255) + "\r" + "tail\n",
         {Plain(255), "tail"},
         {}},
        {"LF as the 256th byte", Plain(255) + "\n" + "next\n", {Plain(255), "next"}, {}},
        {"Ctrl-Z as the 256th byte", Plain(255) + "\x1a" + "next\n", {Plain(255)}, {}},
        {"CRs in the first 255 bytes and one in the skipped part",
         Plain(10) + "\r" + Plain(250, 10) + "\r" + "tail\n",
         {Plain(10) + Plain(244, 10), "tail"},
         {}},
        // CR LF, which the scan's step takes in place where both lie in the
        // block.
        {"CR LF in the first half, then a line", "ab\r\ncd\r\n", {"ab", "cd"}, {}},
        {"CR LF across the halves", Plain(63) + "\r\n" + "cd\r\n", {Plain(63), "cd"}, {}},
        {"CR LF as the last two bytes of a block",
         Plain(126) + "\r\n" + "next\r\n",
         {Plain(126), "next"},
         {}},
        {"CR LF across two blocks", Plain(127) + "\r\n" + "next\r\n", {Plain(127), "next"}, {}},
        {"a line over a whole block to a CR LF in the next",
         "ab\r\n" + Plain(150) + "\r\n" + "cd\r\n",
         {"ab", Plain(150), "cd"},
         {}},
        {"CR CR LF", "ab\r\r\ncd\r\n", {"ab", "cd"}, {}},
        {"CR LF CR", "ab\r\n\rcd\n", {"ab", "cd"}, {}},
        // The pass marks every byte from LF to Ctrl-Z; those between that are
        // not CR are plain text.
        {"marked bytes that end nothing, before an LF",
         "a\x0b"
         "b\x19"
         "c\n"
         "next\n",
         {"a\x0b"
          "b\x19"
          "c",
          "next"},
         {}},
        {"every marked byte that ends nothing, in one line",
         "\x0b\x0c\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\n" + Plain(5) + "\n",
         {"\x0b\x0c\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19", Plain(5)},
         {}},
        {"a marked byte that ends nothing, then a CR",
         Plain(20) + "\x0e\r" + "x\n",
         {Plain(20) + "\x0e" + "x"},
         {}},
        {"a marked byte that ends nothing, then a Ctrl-Z",
         "ab\x18\x1a"
         "cd\n",
         {"ab\x18"},
         {}},
        {"a marked byte that ends nothing as the last byte of a block",
         Plain(127) + "\x0c" + Plain(10, 127) + "\n" + "next\n",
         {Plain(127) + "\x0c" + Plain(10, 127), "next"},
         {}},
        {"a marked byte that ends nothing as the first byte of the next block",
         Plain(128) + "\x0b" + "x\n" + "next\n",
         {Plain(128) + "\x0b" + "x", "next"},
         {}},
        {"a line from the first half over marked bytes to an LF in the next block",
         "ab\n" + Plain(60) + "\x11" + Plain(100, 60) + "\x16" + "\n" + "next\n",
         {"ab", Plain(60) + "\x11" + Plain(100, 60) + "\x16", "next"},
         {}},
        {"a marked byte that ends nothing as the 255th examined byte",
         Plain(254) + "\x0b" + "tail\n" + "next\n",
         {Plain(254) + "\x0b", "next"},
         {}},
    };
    // Lines that run on into the next block take the buffer's places one
    // after the other, and at the last one start again at the first: lines
    // of 100 bytes over more than twice the places.
    PlaceCase overThePlaces{"lines over every place of the buffer and past the last", "", {}, {}};
    for (int line = 0; line < 3 * TextRingBlocks * TextBlockSize / 100; ++line) {
        overThePlaces.bytes += Plain(100, line) + "\n";
        overThePlaces.lines.push_back(Plain(100, line));
    }
    cases.push_back(overThePlaces);
    return cases;
}

// Where a Ctrl-Z stops the text, else its length.
std::size_t StopsAt(const std::string& bytes) {
    const std::size_t ctrlZ = bytes.find('\x1a');
    return ctrlZ == std::string::npos ? bytes.size() : ctrlZ;
}

TEST(TextInputPlaces, LineBytesAtTheEdgesOfChunksBlocksAndLines) {
    // Read limits that move every place to other offsets in the block.
    const std::vector<std::vector<int>> otherLimits = {{1}, {15, 16, 17}, {127, 128, 1}, {64}, {3, 125}};
    for (const PlaceCase& test : PlaceCases()) {
        std::vector<std::vector<int>> limitSets = {test.readLimits};
        if (test.readLimits.empty())
            limitSets.insert(limitSets.end(), otherLimits.begin(), otherLimits.end());
        for (const std::vector<int>& limits : limitSets) {
            SCOPED_TRACE(testing::Message() << test.name << ", " << limits.size() << " read limits from "
                                            << (limits.empty() ? 128 : limits.front()));
            for (const bool asTheScan : {false, true}) {
                SCOPED_TRACE(asTheScan ? "as the scan reads" : "step by step");
                PendingIoError = 0;
                ResetFakeFile(test.bytes);
                FakeFile.readLimits = limits;
                TextInput input;
                OpenForReading(input, "places.txt");
                ASSERT_EQ(PendingIoError, 0);
                EXPECT_EQ(asTheScan ? ReadAllLinesAsTheScan(input) : ReadAllLines(input), test.lines);
                EXPECT_EQ(PendingIoError, 0);
                // Nothing past a Ctrl-Z is consumed; it stays the next byte.
                EXPECT_EQ(FakeFile.position - (input.blockLength - input.blockPosition), StopsAt(test.bytes));
                CloseText(input);
            }
        }
    }
    PendingIoError = 0;
}

}  // namespace
