// The line reader on any file content, through its real 128-byte block path
// over the in-memory file layer, with reads that hand back short counts and
// now and then a read that fails. The lines, and where each one ends, must
// equal those of the plain byte-by-byte model below.
//
// Input: a flag byte (bit 0-1 == 3: a read fails), the failing read's number,
// four read limits (1-128 bytes each, used in turn), then the file's content.

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tests/textio/fake_file.h"
#include "textio/io_error.h"
#include "textio/text_input.h"

namespace {

constexpr char LineFeed = 0x0A;
constexpr char CarriageReturn = 0x0D;
constexpr char CtrlZ = 0x1A;
constexpr std::size_t Examined = 255;

struct ModelLine {
    std::string text;
    std::size_t end;  // bytes consumed once the line and its line end are read
};

// The line rules read straight off the bytes, with no buffer: a line takes
// up to 255 examined bytes, stopping before an LF or a Ctrl-Z, dropping CRs;
// its end is an LF, a CR with the LF right after it, or the end of the data,
// and never a Ctrl-Z, which stops everything.
std::vector<ModelLine> ModelLines(std::string_view data) {
    std::vector<ModelLine> lines;
    std::size_t at = 0;
    while (at < data.size() && data[at] != CtrlZ) {
        ModelLine line;
        for (std::size_t examined = 0; examined < Examined && at < data.size(); ++examined) {
            if (data[at] == LineFeed || data[at] == CtrlZ) break;
            if (data[at] != CarriageReturn) line.text.push_back(data[at]);
            ++at;
        }
        while (at < data.size() && data[at] != CtrlZ) {
            const char byte = data[at++];
            if (byte == LineFeed) break;
            if (byte == CarriageReturn) {
                if (at < data.size() && data[at] == LineFeed) ++at;
                break;
            }
        }
        line.end = at;
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes input{data, size};
    const std::uint8_t flags = input.Byte();
    const int failingRead = (flags & 3) == 3 ? 1 + input.Byte() % 40 : (input.Byte(), 0);
    std::vector<int> limits;
    for (int index = 0; index < 4; ++index) limits.push_back(1 + input.Byte() % 128);
    const std::string content(input.Rest());

    // What the file layer hands over before the failing read: each read asks
    // for a block and gets at most its limit.
    std::size_t delivered = content.size();
    if (failingRead > 0) {
        delivered = 0;
        for (int read = 1; read < failingRead; ++read) {
            const std::size_t give = std::min<std::size_t>(128, static_cast<std::size_t>(limits[(read - 1) % 4]));
            delivered = std::min(content.size(), delivered + give);
        }
    }
    const std::vector<ModelLine> expected = ModelLines(std::string_view(content).substr(0, delivered));
    const std::size_t ctrlZ = content.find(CtrlZ);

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
    std::size_t before = 0;
    BoundedString line;
    while (!AtEndOfText(reader)) {
        FUZZ_CHECK(turns < expected.size(), "more lines than the model's " + std::to_string(expected.size()));
        ReadLineText(reader, line);
        SkipToNextLine(reader);
        const ModelLine& wanted = expected[turns];
        FUZZ_CHECK(View(line) == wanted.text, "line " + std::to_string(turns + 1) + " is \"" +
                                                  Printable(View(line)) + "\", the model's \"" +
                                                  Printable(wanted.text) + "\"");
        // Also where a read failed: the model's data ends where the file's
        // bytes stopped coming.
        FUZZ_CHECK(consumed() == wanted.end, "line " + std::to_string(turns + 1) + " ends at byte " +
                                                 std::to_string(consumed()) + ", the model's at " +
                                                 std::to_string(wanted.end));
        FUZZ_CHECK(consumed() > before, "line " + std::to_string(turns + 1) + " consumed nothing");
        before = consumed();
        ++turns;
    }
    FUZZ_CHECK(turns == expected.size(),
               std::to_string(turns) + " lines, the model's " + std::to_string(expected.size()));

    const bool failed = failingRead > 0 && static_cast<int>(FakeFile.readCapacities.size()) >= failingRead;
    if (failed) {
        FUZZ_CHECK(PendingIoError == EIO, "the failed read left code " + std::to_string(PendingIoError));
        FUZZ_CHECK(static_cast<int>(FakeFile.readCapacities.size()) == failingRead, "a read after the failure");
    } else {
        FUZZ_CHECK(PendingIoError == 0, "code " + std::to_string(PendingIoError) + " with no failed read");
        if (ctrlZ != std::string::npos) {
            // Stopped on the first Ctrl-Z, which stays unread in the buffer.
            FUZZ_CHECK(consumed() == ctrlZ, "stopped at byte " + std::to_string(consumed()) +
                                                ", the first Ctrl-Z is at " + std::to_string(ctrlZ));
            FUZZ_CHECK(reader.blockPosition < reader.blockLength && reader.block[reader.blockPosition] == CtrlZ,
                       "the Ctrl-Z is not the next byte");
        } else {
            FUZZ_CHECK(consumed() == content.size(), "the whole file was not read");
        }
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
