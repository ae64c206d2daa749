// The line reader over a file layer held in memory: when it reads, how much
// it asks for, and what a failing open, read or close leaves behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/expected_texts.h"
#include "tests/support/fake_file.h"
#include "tests/support/line_rules_model.h"
#include "tests/support/test_seed.h"
#include "tests/textio/read_all_lines.h"
#include "textio/io_error.h"
#include "textio/text_input.h"

namespace {

int Reads() { return static_cast<int>(FakeFile.readCapacities.size()); }

// A line that still holds an earlier line's text.
BoundedString StaleLine() {
    BoundedString line;
    const std::string_view text = "stale";
    text.copy(line.bytes, text.size());
    line.length = static_cast<std::uint8_t>(text.size());
    return line;
}

// Seeded random texts of mostly plain bytes ("ab "), with a share of
// `special` bytes, for the random tests below.
struct RandomTexts {
    std::uint64_t state;
    std::uint32_t Next() {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::uint32_t>(state >> 33);
    }
    // Up to `longest` - 1 bytes, a share of 1 to `mostShare` per cent of them
    // special.
    std::string Text(std::string_view special, int mostShare, int longest) {
        const std::string_view plain = "ab ";
        const int share = 1 + static_cast<int>(Next() % static_cast<std::uint32_t>(mostShare));
        std::string bytes;
        const int size = static_cast<int>(Next() % static_cast<std::uint32_t>(longest));
        for (int index = 0; index < size; ++index) {
            const bool isSpecial = static_cast<int>(Next() % 100) < share;
            bytes.push_back(isSpecial ? special[Next() % special.size()] : plain[Next() % plain.size()]);
        }
        return bytes;
    }
};

class TextInputBlocks : public testing::Test {
protected:
    void SetUp() override {
        PendingIoError = 0;
        ResetFakeFile("");
    }
    void TearDown() override { PendingIoError = 0; }

    void Open(const std::string& content) {
        ResetFakeFile(content);
        OpenForReading(input_, "notes.txt");
        ASSERT_EQ(PendingIoError, 0);
    }

    TextInput input_;
};

TEST_F(TextInputBlocks, EveryReadAsksForOneBlock) {
    Open(std::string(300, 'x') + "\n" + std::string(200, 'y') + "\n");
    ReadAllLines(input_);
    // 502 bytes: three full blocks, a short one, and the read that finds the end.
    EXPECT_EQ(FakeFile.readCapacities, std::vector<int>(5, 128));
    CloseText(input_);
    EXPECT_EQ(FakeFile.misuses, 0);
}

TEST_F(TextInputBlocks, ReadsABlockOnlyWhenAByteIsNeeded) {
    Open(std::string(127, 'a') + "\n");
    EXPECT_EQ(Reads(), 0) << "opening reads nothing";

    EXPECT_FALSE(AtEndOfText(input_));
    EXPECT_EQ(Reads(), 1) << "the first end test reads the first block";
    EXPECT_FALSE(AtEndOfText(input_));
    EXPECT_EQ(Reads(), 1);

    BoundedString line;
    const std::string_view text = ReadLineInPlace(input_, line);
    SkipToNextLine(input_);
    EXPECT_EQ(text, std::string(127, 'a'));
    EXPECT_EQ(Reads(), 1) << "the block is used up, but no byte was needed yet";

    EXPECT_TRUE(AtEndOfText(input_));
    EXPECT_EQ(Reads(), 2) << "the end test needs the next byte";
    EXPECT_TRUE(AtEndOfText(input_));
    EXPECT_EQ(ReadLineInPlace(input_, line), "");
    SkipToNextLine(input_);
    EXPECT_EQ(Reads(), 2) << "nothing is read past the end";
    EXPECT_EQ(line.length, 0);

    CloseText(input_);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(FakeFile.closeCalls, 1);
    EXPECT_EQ(FakeFile.misuses, 0);
}

TEST_F(TextInputBlocks, CarriageReturnAtABlockEndLooksIntoTheNextBlock) {
    // The CR lies in the skipped part of the line: only the skip can pair it
    // with the LF that starts the fourth block.
    Open(std::string(383, 'a') + "\r\nnext\n");
    BoundedString line;
    ASSERT_FALSE(AtEndOfText(input_));
    ReadLineInPlace(input_, line);
    EXPECT_EQ(Reads(), 2);
    SkipToNextLine(input_);
    EXPECT_EQ(Reads(), 4);
    ASSERT_FALSE(AtEndOfText(input_));
    EXPECT_EQ(ReadLineInPlace(input_, line), "next");
}

TEST_F(TextInputBlocks, ShortReadsMakeNoDifferenceToTheLines) {
    const std::string text = "apple pie\r\n" + std::string(300, 'b') +
                             "\r\r\nab\rcd\n\x1a"
                             "ignored\n";
    const std::vector<std::string> expected = {"apple pie", std::string(255, 'b'), "", "abcd"};
    for (int bytesPerRead : {1, 2, 7, 127}) {
        SCOPED_TRACE(bytesPerRead);
        Open(text);
        FakeFile.bytesPerRead = bytesPerRead;
        EXPECT_EQ(ReadAllLines(input_), expected);
        EXPECT_EQ(PendingIoError, 0);
    }
}

// Random texts in which LF, CR and Ctrl-Z stand at every place in a block and
// beside the bytes that resemble them (the same low bits, the bytes just
// above and below), read in whole and in short blocks, against the lines the
// rules give one byte at a time, step by step and as the scan reads.
TEST_F(TextInputBlocks, RandomTextsSplitAsTheRulesSay) {
    const std::string special("\n\r\x1a\x0b\x0c\x0e\x19\x1b\x09\x00\x1f\x8a\x8d\x9a\xff", 15);
    RandomTexts random{TestSeed(0x5EED0003u)};
    for (int text = 0; text < 400; ++text) {
        // Mostly plain bytes, so that lines run long, with a share of the rest.
        std::string bytes = random.Text(special, 40, 700);
        // Ctrl-Z ends everything; keep some texts free of it so that later
        // blocks are reached too.
        if (text % 2 == 0) std::replace(bytes.begin(), bytes.end(), '\x1a', 'a');
        const std::vector<std::string> expected = LineRules::LineTexts(bytes);
        for (int bytesPerRead : {0, 5, 61}) {
            SCOPED_TRACE(testing::Message() << "text " << text << ", bytes per read " << bytesPerRead);
            Open(bytes);
            FakeFile.bytesPerRead = bytesPerRead;
            ASSERT_EQ(ReadAllLines(input_), expected);
            Open(bytes);
            FakeFile.bytesPerRead = bytesPerRead;
            ASSERT_EQ(ReadAllLinesAsTheScan(input_), expected) << "as the scan reads";
        }
    }
}

// The marks the reader keeps, as a string of '1' and '.' over the block, and
// the same recomputed from the block's bytes: every byte from LF to Ctrl-Z
// from the read position to the block's length, and nothing else.
std::string MarksKept(const TextInput& input) {
    std::string marks;
    for (std::size_t index = 0; index < TextBlockSize; ++index) {
        marks.push_back((input.lineBytes.bits[index / 64] >> (index % 64) & 1) != 0 ? '1' : '.');
    }
    return marks;
}

std::string MarksRecomputed(const TextInput& input) {
    std::string marks(TextBlockSize, '.');
    for (std::size_t index = input.blockPosition; index < input.blockLength; ++index) {
        const std::uint8_t byte = Block(input)[index];
        if (byte >= 0x0A && byte <= 0x1A) marks[index] = '1';
    }
    return marks;
}

// After every step of the reader, either way a line is read, and after a
// failing read: the marks let go of as the read position passes them are
// the ones the fast steps skip by.
TEST_F(TextInputBlocks, MarksKeptAreTheMarkedBytesAhead) {
    const std::string special("\n\r\x1a\x0b\x0e\x19\x09\x00\x1b", 9);
    RandomTexts random{TestSeed(0x5EED0004u)};
    for (int text = 0; text < 300; ++text) {
        std::string bytes = random.Text(special, 30, 900);
        if (text % 4 != 0) std::replace(bytes.begin(), bytes.end(), '\x1a', 'a');
        const bool asTheScan = text % 2 == 0;
        const int failingRead = text % 3 == 0 ? 1 + static_cast<int>(random.Next() % 8) : 0;
        for (int bytesPerRead : {0, 5, 61}) {
            SCOPED_TRACE(testing::Message() << "text " << text << ", bytes per read " << bytesPerRead
                                            << (asTheScan ? ", as the scan reads" : ", step by step")
                                            << ", failing read " << failingRead);
            PendingIoError = 0;
            Open(bytes);
            FakeFile.bytesPerRead = bytesPerRead;
            FakeFile.failingRead = failingRead;
            FakeFile.readError = EIO;
            BoundedString line;
            std::string_view lineText;
            for (int step = 0; step < 2000; ++step) {
                bool more = false;
                if (asTheScan) {
                    more = ReadNextLine(input_, line, lineText);
                } else {
                    more = !AtEndOfText(input_);
                    ASSERT_EQ(MarksKept(input_), MarksRecomputed(input_))
                        << "step " << step << ", at the end test";
                    if (more) {
                        ReadLineInPlace(input_, line);
                        ASSERT_EQ(MarksKept(input_), MarksRecomputed(input_)) << "step " << step << ", read";
                        SkipToNextLine(input_);
                    }
                }
                ASSERT_EQ(MarksKept(input_), MarksRecomputed(input_)) << "step " << step;
                if (!more) break;
            }
        }
    }
}

struct InPlaceCase {
    const char* name;
    std::string content;
    int bytesPerRead;  // 0: whole blocks
    int failingRead;   // 0: none
    // Per line, as the scan's loop meets them: given in the buffer's own
    // bytes, or copied into the line.
    std::vector<bool> inPlace;
};

// Where ReadLineInPlace may leave a line in the buffer, and where it must
// copy it: every text equals the rules' line (or the part of it read before
// a failed read), still after the skip that follows it, as the scan matches
// it then.
TEST_F(TextInputBlocks, LinesInPlaceWhereTheyLieWhole) {
    const std::string line101 = Pattern(100) + "\n";
    const std::vector<InPlaceCase> cases = {
        {"lines that end in their block", "apple\n\nbanana\x1a", 0, 0, {true, true, true}},
        {"over a whole block into the next", line101 + Pattern(60) + "\n", 0, 0, {true, true}},
        {"over two blocks, 254 bytes", Pattern(254) + "\n" + "next\n", 0, 0, {true, true}},
        {"over two blocks, 255 bytes", Pattern(255) + "\nnext\n", 0, 0, {true, true}},
        {"over two blocks to a Ctrl-Z", line101 + Pattern(60) + "\x1a" + "after\n", 0, 0, {true, true}},
        // The end of the data is seen only by the read after a short block.
        {"over two blocks to the end of the data", line101 + Pattern(60), 0, 0, {true, false}},
        {"into a third block", line101 + Pattern(200) + "\nnext\n", 0, 0, {true, false, true}},
        {"longer than 255 bytes", Pattern(300) + "\nnext\n", 0, 0, {false, true}},
        {"a CR in its block", "ab\rcd\nnext\n", 0, 0, {false, true}},
        {"a CR LF ends it in its block", "ab\r\nnext\n", 0, 0, {false, true}},
        {"a CR in the next block", line101 + Pattern(50) + "\r" + Pattern(10) + "\n", 0, 0, {true, false}},
        {"over a short read", line101 + Pattern(60) + "\n", 61, 0, {false, false}},
        {"the next block's read fails", line101 + Pattern(60) + "\n", 0, 2, {true, true}},
    };
    for (const InPlaceCase& test : cases) {
        SCOPED_TRACE(test.name);
        PendingIoError = 0;
        Open(test.content);
        FakeFile.bytesPerRead = test.bytesPerRead;
        FakeFile.failingRead = test.failingRead;
        FakeFile.readError = EIO;
        // What the file hands over before a failed read: one block.
        const std::string delivered = test.failingRead > 0 ? test.content.substr(0, 128) : test.content;
        const std::vector<std::string> expected = LineRules::LineTexts(delivered);
        std::vector<std::string> lines;
        std::vector<bool> inPlace;
        BoundedString line;
        while (!AtEndOfText(input_) && lines.size() <= expected.size()) {
            const std::string_view text = ReadLineInPlace(input_, line);
            SkipToNextLine(input_);
            lines.emplace_back(text);
            inPlace.push_back(text.data() != line.bytes);
        }
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(inPlace, test.inPlace);
        EXPECT_EQ(PendingIoError, test.failingRead > 0 ? EIO : 0);
    }
}

TEST_F(TextInputBlocks, PassesTheNameOnUnchanged) {
    const std::string name = std::string("My Notes \xe9\x01.txt ") + std::string(200, 'n');
    OpenForReading(input_, name);
    EXPECT_EQ(FakeFile.openCalls, 1);
    EXPECT_EQ(FakeFile.openedName, name);
}

struct FailingReadCase {
    const char* name;
    std::string content;
    int failingRead;
    std::vector<std::string> lines;  // as the scan's loop sees them
};

TEST_F(TextInputBlocks, FailingReadEndsTheText) {
    // append, not +: in a Release build (-O3, link-time optimisation) g++ 12
    // takes the moved result of a long string + a literal for a short string
    // and warns of a read past its end (-Wstringop-overread).
    const std::vector<FailingReadCase> cases = {
        {"first read", "apple\n", 1, {}},
        {"inside the end test", std::string(127, 'a').append("\nnext\n"), 2, {std::string(127, 'a')}},
        // The part read before the failure stays in the line.
        {"inside the line", std::string(200, 'a').append("\nnext\n"), 2, {std::string(128, 'a')}},
        {"inside the skip", std::string(300, 'a').append("\nnext\n"), 3, {std::string(255, 'a')}},
        {"looking past a skipped CR at a block end",
         std::string(383, 'a').append("\r\nnext\n"),
         4,
         {std::string(255, 'a')}},
    };
    for (const FailingReadCase& test : cases) {
        SCOPED_TRACE(test.name);
        PendingIoError = 0;
        Open(test.content);
        FakeFile.failingRead = test.failingRead;
        FakeFile.readError = EIO;
        EXPECT_EQ(ReadAllLines(input_), test.lines);
        EXPECT_EQ(PendingIoError, EIO);
        EXPECT_EQ(Reads(), test.failingRead) << "no read after the failure";
    }
}

TEST_F(TextInputBlocks, PendingCodeStopsEveryRead) {
    Open("apple\nbanana\n");
    BoundedString line = StaleLine();
    PendingIoError = EIO;
    EXPECT_TRUE(AtEndOfText(input_));
    EXPECT_EQ(ReadLineInPlace(input_, line), "") << "a read yields an empty line";
    SkipToNextLine(input_);
    EXPECT_EQ(Reads(), 0);
    EXPECT_EQ(PendingIoError, EIO);

    // The same once a block is in the buffer.
    PendingIoError = 0;
    ASSERT_FALSE(AtEndOfText(input_));
    PendingIoError = EIO;
    EXPECT_TRUE(AtEndOfText(input_));
    line = StaleLine();
    EXPECT_EQ(ReadLineInPlace(input_, line), "");
    PendingIoError = 0;
    ASSERT_FALSE(AtEndOfText(input_));
    EXPECT_EQ(ReadLineInPlace(input_, line), "apple") << "nothing was consumed while the code was pending";
}

TEST_F(TextInputBlocks, OpenAndCloseActWhileACodeIsPending) {
    ResetFakeFile("apple\n");
    PendingIoError = EIO;
    OpenForReading(input_, "notes.txt");
    EXPECT_EQ(FakeFile.openCalls, 1);
    EXPECT_TRUE(FakeFile.isOpen);
    EXPECT_EQ(PendingIoError, EIO) << "a successful open leaves the code";
    CloseText(input_);
    EXPECT_EQ(FakeFile.closeCalls, 1);
    EXPECT_FALSE(FakeFile.isOpen);
    EXPECT_EQ(PendingIoError, EIO);

    // A new failure replaces the code.
    FakeFile.openError = ENOENT;
    OpenForReading(input_, "other.txt");
    EXPECT_EQ(FakeFile.openCalls, 2);
    EXPECT_EQ(PendingIoError, ENOENT);
    EXPECT_EQ(FakeFile.misuses, 0);
}

TEST_F(TextInputBlocks, FailedOpenLeavesTheStreamClosed) {
    ResetFakeFile("apple\n");
    FakeFile.openError = EACCES;
    OpenForReading(input_, "notes.txt");
    EXPECT_EQ(PendingIoError, EACCES);
    EXPECT_TRUE(AtEndOfText(input_));
    PendingIoError = 0;
    EXPECT_TRUE(AtEndOfText(input_)) << "a stream that never opened has no text";
    EXPECT_EQ(Reads(), 0);
    CloseText(input_);
    EXPECT_EQ(PendingIoError, StreamNotOpenError);
    EXPECT_EQ(FakeFile.closeCalls, 0);
}

TEST_F(TextInputBlocks, ClosingAStreamThatNeverOpenedRecordsTheStreamsOwnCode) {
    TextInput never;
    CloseText(never);
    EXPECT_EQ(PendingIoError, StreamNotOpenError);
    EXPECT_EQ(FakeFile.closeCalls, 0);

    // Closed once already: the file layer is not asked again.
    PendingIoError = 0;
    Open("apple\n");
    CloseText(input_);
    ASSERT_EQ(PendingIoError, 0);
    CloseText(input_);
    EXPECT_EQ(PendingIoError, StreamNotOpenError);
    EXPECT_EQ(FakeFile.closeCalls, 1);
}

TEST_F(TextInputBlocks, FailingCloseRecordsTheSystemsCode) {
    Open("apple\n");
    ReadAllLines(input_);
    FakeFile.closeError = EIO;
    CloseText(input_);
    EXPECT_EQ(FakeFile.closeCalls, 1);
    EXPECT_EQ(PendingIoError, EIO);
    EXPECT_EQ(IoErrorText(PendingIoError), "Input/output error");
}

}  // namespace
