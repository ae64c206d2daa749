// The line reader on any file content, through its real 128-byte block path
// over the in-memory file layer, with reads that hand back short counts and
// now and then a read that fails. The lines, and where each one ends, must
// equal those of the byte-by-byte model of the line rules, and each block
// must be read only once a byte of it is needed.
//
// Each line is read as the scan reads it, in place where it may be, and
// after the skip that follows it its text and its match with a word must
// equal the model's line and a plain search of it.
//
// Input: a flag byte (bit 0-1 == 3: a read fails; bits 2-4: the word is the
// content's first 1-8 bytes; bit 5: each line read by AtEndOfText,
// ReadLineInPlace and SkipToNextLine, not by the scan's ReadNextLine), the failing read's number, four read
// limits (1-128 bytes each, used in turn), then the file's content.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/match.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_file.h"
#include "tests/support/line_rules_model.h"
#include "textio/io_error.h"
#include "textio/text_input.h"

namespace {

// What read `read` (1-based) hands over at most: a block, cut to its limit.
std::size_t ReadGives(const std::vector<int>& limits, std::size_t read) {
    const auto limit = static_cast<std::size_t>(limits[(read - 1) % limits.size()]);
    return std::min<std::size_t>(TextBlockSize, limit);
}

// The reads it takes when a block is read only once a byte of it is needed:
// as many as hand over every byte up to `needed`, and with `findsEnd` the
// read that finds no more.
std::size_t ReadsFor(const std::vector<int>& limits, std::size_t size, std::size_t needed, bool findsEnd) {
    std::size_t reads = 0;
    std::size_t delivered = 0;
    while (delivered < needed) {
        ++reads;
        delivered = std::min(size, delivered + ReadGives(limits, reads));
    }
    return findsEnd ? reads + 1 : reads;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes input{data, size};
    const std::uint8_t flags = input.Byte();
    const int failingRead = (flags & 3) == 3 ? 1 + input.Byte() % 40 : (input.Byte(), 0);
    std::vector<int> limits;
    for (int index = 0; index < 4; ++index) limits.push_back(1 + input.Byte() % 128);
    const std::string content(input.Rest());
    const std::string word = content.substr(0, 1 + (flags >> 2 & 7));
    // Made ready once, as the scan does, and used for every line.
    const WordToFind wordToFind = PrepareWord(word);

    // What the file layer hands over before the failing read.
    std::size_t delivered = content.size();
    if (failingRead > 0) {
        delivered = 0;
        for (int read = 1; read < failingRead; ++read) {
            const std::size_t gives = ReadGives(limits, static_cast<std::size_t>(read));
            delivered = std::min(content.size(), delivered + gives);
        }
    }
    const std::vector<LineRules::Line> expected =
        LineRules::Lines(std::string_view(content).substr(0, delivered));
    const std::size_t ctrlZ = content.find(LineRules::CtrlZ);

    PendingIoError = 0;
    ResetFakeFile(content);
    FakeFile.readLimits = limits;
    FakeFile.failingRead = failingRead;
    FakeFile.readError = EIO;
    TextInput reader;
    OpenForReading(reader, "fuzz.txt");
    FUZZ_CHECK(PendingIoError == 0, "the open failed");

    auto consumed = [&] {
        return FakeFile.position - static_cast<std::size_t>(reader.blockLength - reader.blockPosition);
    };
    std::size_t turns = 0;
    BoundedString line;
    // The scan's one call, or its three parts (flag bit 5).
    const bool stepByStep = (flags & 0x20) != 0;
    const auto nextLine = [&](std::string_view& text) {
        if (!stepByStep) return ReadNextLine(reader, line, text);
        if (AtEndOfText(reader)) return false;
        text = ReadLineInPlace(reader, line);
        SkipToNextLine(reader);
        return true;
    };
    std::string_view text;
    while (nextLine(text)) {
        FUZZ_CHECK(turns < expected.size(), "more lines than the model's " + std::to_string(expected.size()));
        const LineRules::Line& wanted = expected[turns];
        FUZZ_CHECK(text == wanted.text, "line " + std::to_string(turns + 1) + " is \"" + Printable(text) +
                                            "\", the model's \"" + Printable(wanted.text) + "\"");
        FUZZ_CHECK(ContainsWord(text, wordToFind) == (wanted.text.find(word) != std::string::npos),
                   "line " + std::to_string(turns + 1) + " and the word \"" + Printable(word) + "\"");
        // Also where a read failed: the model's data ends where the file's
        // bytes stopped coming.
        FUZZ_CHECK(consumed() == wanted.end, "line " + std::to_string(turns + 1) + " ends at byte " +
                                                 std::to_string(consumed()) + ", the model's at " +
                                                 std::to_string(wanted.end));
        // No block was read before a byte of it was needed: only those
        // that hand over the bytes the rules looked at, and with the end
        // seen, the read that finds it.
        const std::size_t mostReads = ReadsFor(limits, content.size(), std::min(wanted.seen, content.size()),
                                               wanted.seen > content.size());
        FUZZ_CHECK(FakeFile.readCapacities.size() <= mostReads,
                   "line " + std::to_string(turns + 1) + " took " +
                       std::to_string(FakeFile.readCapacities.size()) + " reads, where " +
                       std::to_string(mostReads) + " hand over what the rules looked at");
        ++turns;
    }
    FUZZ_CHECK(turns == expected.size(),
               std::to_string(turns) + " lines, the model's " + std::to_string(expected.size()));

    const bool failed = failingRead > 0 && static_cast<int>(FakeFile.readCapacities.size()) >= failingRead;
    if (failed) {
        FUZZ_CHECK(PendingIoError == EIO, "the failed read left code " + std::to_string(PendingIoError));
        FUZZ_CHECK(static_cast<int>(FakeFile.readCapacities.size()) == failingRead,
                   "a read after the failure");
    } else {
        FUZZ_CHECK(PendingIoError == 0, "code " + std::to_string(PendingIoError) + " with no failed read");
        if (ctrlZ != std::string::npos) {
            // Stopped on the first Ctrl-Z, which stays unread in the buffer.
            FUZZ_CHECK(consumed() == ctrlZ, "stopped at byte " + std::to_string(consumed()) +
                                                ", the first Ctrl-Z is at " + std::to_string(ctrlZ));
            FUZZ_CHECK(reader.blockPosition < reader.blockLength &&
                           Block(reader)[reader.blockPosition] == LineRules::CtrlZ,
                       "the Ctrl-Z is not the next byte");
        } else {
            FUZZ_CHECK(consumed() == content.size(), "the whole file was not read");
        }
        // The Ctrl-Z itself is looked at; without one, the end is.
        const std::size_t needed = ctrlZ != std::string::npos ? ctrlZ + 1 : content.size();
        const std::size_t neededReads = ReadsFor(limits, content.size(), needed, ctrlZ == std::string::npos);
        FUZZ_CHECK(FakeFile.readCapacities.size() == neededReads,
                   std::to_string(FakeFile.readCapacities.size()) + " reads, where " +
                       std::to_string(neededReads) + " hand over every byte needed");
    }
    for (const int capacity : FakeFile.readCapacities) {
        FUZZ_CHECK(capacity == TextBlockSize, "a read asked for " + std::to_string(capacity) + " bytes");
    }
    // Nothing is read again once the data has ended, a Ctrl-Z stopped it or
    // a read failed.
    const std::size_t reads = FakeFile.readCapacities.size();
    FUZZ_CHECK(AtEndOfText(reader), "the end did not last");
    FUZZ_CHECK(FakeFile.readCapacities.size() == reads, "an end test at the end read again");

    PendingIoError = 0;
    CloseText(reader);
    FUZZ_CHECK(PendingIoError == 0 && FakeFile.closeCalls == 1 && FakeFile.misuses == 0,
               "the close went wrong");
    PendingIoError = 0;
    return 0;
}
