#include "textio/text_input.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <string>

#include "textio/io_error.h"

namespace {

constexpr std::uint8_t LineFeed = 0x0A;
constexpr std::uint8_t CarriageReturn = 0x0D;
constexpr std::uint8_t CtrlZ = 0x1A;

constexpr std::size_t BlockBytes = TextBlockSize;
constexpr std::size_t MaskWords = BlockBytes / 64;
constexpr std::size_t ExaminedBytes = LineExaminedBytes;

// The low `count` bits, for a count from 0 to 64.
constexpr std::uint64_t LowBits(std::size_t count) {
    return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// Reads the next block into the used-up buffer and marks its line bytes;
// false at the end of the data or on a failed read, with no mark left.
// Kept out of line, so that the test for a byte left in the buffer, made
// several times per line, stays a few instructions.
[[gnu::noinline]] bool ReadNextBlock(TextInput& input) {
    assert(PendingIoError == 0 && input.blockPosition == input.blockLength);
    input.lineBytes = LineByteMask{};
    if (!input.moreToRead) return false;
    int count = 0;
    input.blockPosition = 0;
    input.blockLength = 0;
    FileResult result = ReadInputFile(input.handle, Block(input), TextBlockSize, count);
    while (result.interrupted) {
        if (WhileCallWaits != nullptr) WhileCallWaits(false);
        if (PendingIoError != 0) return false;
        result = ReadInputFile(input.handle, Block(input), TextBlockSize, count);
    }
    if (!result.ok) {
        PendingIoError = result.error;
        return false;
    }
    assert(count >= 0 && count <= TextBlockSize);
    if (count == 0) {
        input.moreToRead = false;
        return false;
    }
    input.blockLength = static_cast<std::size_t>(count);
    input.lineBytes = MarkLineBytes(Block(input));
    if (count == TextBlockSize) return true;
    // Past a short read the buffer still holds an earlier block's bytes.
    for (std::size_t word = 0; word < MaskWords; ++word) {
        const std::size_t before = word * 64;
        input.lineBytes.bits[word] &= LowBits(input.blockLength - std::min(input.blockLength, before));
    }
    return true;
}

// Makes the next byte available, reading a block when the buffer is used up;
// false at the end of the data or on a failed read. The caller has made sure
// that no error was pending when it began: only a read made since, which
// then answered false, can have left one.
bool ByteReady(TextInput& input) { return input.blockPosition < input.blockLength || ReadNextBlock(input); }

std::uint8_t NextByte(const TextInput& input) {
    assert(input.blockPosition < input.blockLength);
    return Block(input)[input.blockPosition];
}

bool IsLineByte(std::uint8_t byte) { return byte == LineFeed || byte == CarriageReturn || byte == CtrlZ; }

// Moves the read position on to `position`, letting go of the marks before
// it, so that none is left before the read position.
void MoveReadPosition(TextInput& input, std::size_t position) {
    assert(position >= input.blockPosition && position <= input.blockLength);
    input.blockPosition = position;
    for (std::size_t word = 0; word < MaskWords; ++word) {
        const std::size_t first = word * 64;
        if (position >= first + 64) {
            input.lineBytes.bits[word] = 0;
        } else if (position > first) {
            input.lineBytes.bits[word] &= ~std::uint64_t{0} << (position - first);
        }
    }
}

// The position of the first byte the block pass marked from the read
// position on; the block's length when there is none. No mark is left
// before the read position: the first one left is the one.
std::size_t NextMarkedByte(const TextInput& input) {
    for (std::size_t word = 0; word < MaskWords; ++word) {
        const std::uint64_t bits = input.lineBytes.bits[word];
        if (bits != 0) return word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
    }
    return input.blockLength;
}

// The position of the first byte the block pass marked from `position` on;
// the block's length when there is none.
std::size_t MarkedByteFrom(const TextInput& input, std::size_t position) {
    assert(position < input.blockLength);
    const std::size_t word = position / 64;
    const std::uint64_t bits = input.lineBytes.bits[word] >> (position % 64);
    if (bits != 0) return position + static_cast<std::size_t>(std::countr_zero(bits));
    for (std::size_t next = word + 1; next < MaskWords; ++next) {
        const std::uint64_t later = input.lineBytes.bits[next];
        if (later != 0) return next * 64 + static_cast<std::size_t>(std::countr_zero(later));
    }
    return input.blockLength;
}

// NextLineByte past a marked byte that ends nothing, at `found`: the rare
// case, out of line.
[[gnu::noinline]] std::size_t NextLineByteAfter(const TextInput& input, std::size_t found) {
    while (found < input.blockLength && !IsLineByte(Block(input)[found])) {
        found = found + 1 < input.blockLength ? MarkedByteFrom(input, found + 1) : input.blockLength;
    }
    return found;
}

// The position of the first LF, CR or Ctrl-Z from the read position on; the
// block's length when there is none. The other bytes the pass marks are
// plain text, passed over.
std::size_t NextLineByte(const TextInput& input) {
    assert(input.blockPosition < input.blockLength);
    const std::size_t found = NextMarkedByte(input);
    assert(found >= input.blockPosition);
    if (found == input.blockLength || IsLineByte(Block(input)[found])) [[likely]]
        return found;
    return NextLineByteAfter(input, found);
}

}  // namespace

void OpenForReading(TextInput& input, std::string_view name) {
    input = TextInput{};
    const std::string terminatedName(name);
    const FileResult result = OpenInputFile(terminatedName.c_str(), input.handle);
    if (!result.ok) {
        PendingIoError = result.error;
        return;
    }
    input.isOpen = true;
    input.moreToRead = true;
}

bool AtEndOfText(TextInput& input) {
    if (PendingIoError != 0 || !ByteReady(input)) return true;
    return NextByte(input) == CtrlZ;
}

namespace {

// Copies the rest of the line into `line`, after the `stored` bytes of it
// already there (none of them a CR), run by run over as many blocks as it
// takes. Kept out of line: most lines are given in place.
// Requires: stored <= ExaminedBytes, and past the block the buffer's last
// third, which a whole block's copy from anywhere in the block runs into.
[[gnu::noinline]] std::string_view ReadLineCopied(TextInput& input, BoundedString& line, std::size_t stored) {
    std::size_t examined = stored;
    while (examined < ExaminedBytes && ByteReady(input)) {
        const std::uint8_t* const block = Block(input);
        const std::size_t start = input.blockPosition;
        const std::size_t end = std::min(NextLineByte(input), start + (ExaminedBytes - examined));
        // Nothing before `end` ends the line or is dropped: it is stored whole.
        const std::size_t run = end - start;
        assert(stored + run <= BoundedStringCapacity);
        if (stored == 0) {
            // A whole block's length, whatever the run's: the copy then has no
            // branch on it. The bytes past the run stay unused; the buffer's
            // tail keeps the copy inside it.
            static_assert(BlockBytes <= BoundedStringCapacity &&
                          (TextRingBlocks + 2) * BlockBytes <= sizeof input.buffer);
            std::memcpy(line.bytes, block + start, BlockBytes);
        } else {
            std::memcpy(line.bytes + stored, block + start, run);
        }
        stored += run;
        examined += run;
        // The block is used up, or the last byte to examine was taken, or an
        // LF or Ctrl-Z is next: stop before it. A CR is passed over.
        const bool passesCarriageReturn =
            end < input.blockLength && examined < ExaminedBytes && block[end] == CarriageReturn;
        MoveReadPosition(input, passesCarriageReturn ? end + 1 : end);
        if (passesCarriageReturn) {
            ++examined;
        } else if (end < input.blockLength && examined < ExaminedBytes) {
            break;
        }
    }
    line.length = static_cast<std::uint8_t>(stored);
    return View(line);
}

std::string_view Text(const std::uint8_t* start, std::size_t length) {
    return std::string_view(reinterpret_cast<const char*>(start), length);
}

// For a line from a whole block's byte on to its end with no byte marked
// there: gives the block's bytes, and lets the next block be read right after
// them (after they are moved to the buffer's start, when they lie at the last
// place), so that the line stays one run of bytes.
// Requires: blockLength == BlockBytes (the bytes before the next block are
// then the ones read before it).
const std::uint8_t* MoveToNextPlace(TextInput& input) {
    if (input.blockOffset == TextRingBlocks * BlockBytes) {
        std::memcpy(input.buffer, Block(input), BlockBytes);
        input.blockOffset = 0;
    }
    const std::uint8_t* const block = Block(input);
    input.blockOffset += BlockBytes;
    // Used up; the marks left, if any, are of bytes that end nothing, and
    // the read lets them go.
    input.blockPosition = input.blockLength;
    return block;
}

// The rest of a line whose first `carried` bytes, at `text`, lie right
// before the block just read: taken in place where it ends in this block
// before a CR, else copied.
std::string_view EndLineOverBlocks(TextInput& input, BoundedString& line, const std::uint8_t* text,
                                   std::size_t carried) {
    // An end in this block is never past the bytes a line may examine.
    static_assert(2 * BlockBytes - 1 <= ExaminedBytes);
    const std::size_t end = NextLineByte(input);
    if (end < input.blockLength && Block(input)[end] != CarriageReturn) {
        MoveReadPosition(input, end);
        return Text(text, carried + end);
    }
    std::memcpy(line.bytes, text, carried);
    return ReadLineCopied(input, line, carried);
}

// The line from `start` of a whole block on, which holds no LF, CR or
// Ctrl-Z from there to the block's end, over the next block.
// Requires: blockLength == BlockBytes.
std::string_view ReadLineOverBlocks(TextInput& input, BoundedString& line, std::size_t start) {
    const std::uint8_t* const text = MoveToNextPlace(input) + start;
    const std::size_t carried = BlockBytes - start;
    // At the end of the data, or after a failed read, the line is what came.
    if (!ReadNextBlock(input)) return Text(text, carried);
    return EndLineOverBlocks(input, line, text, carried);
}

// The scan's step for a line that does not end at the first mark left, an
// LF's, as ReadLineInPlace and SkipToNextLine take it.
bool ReadOtherLine(TextInput& input, BoundedString& line, std::string_view& text) {
    if (!ByteReady(input)) return false;
    if (NextByte(input) == CtrlZ) return false;
    text = ReadLineInPlace(input, line);
    SkipToNextLine(input);
    return true;
}

// Where the mark at `end` is a CR's and an LF follows it in the block, the
// line given in place, `length` bytes up to that CR from `start`, and the
// read position past the LF: as ReadLineInPlace and SkipToNextLine take
// such a line (they copy it, but the bytes are the same), as long as no
// mark lay before the CR. False for any other line end.
bool TakeLineBeforeCarriageReturn(TextInput& input, std::string_view& text, const std::uint8_t* start,
                                  std::size_t length, std::size_t end) {
    const std::uint8_t* const block = Block(input);
    if (block[end] != CarriageReturn || end + 1 == input.blockLength || block[end + 1] != LineFeed)
        return false;
    text = Text(start, length);
    MoveReadPosition(input, end + 2);
    return true;
}

// The scan's step where the first mark left, at `end`, is not an LF's.
bool ReadToOtherMark(TextInput& input, BoundedString& line, std::string_view& text, std::size_t end) {
    const std::size_t start = input.blockPosition;
    if (TakeLineBeforeCarriageReturn(input, text, Block(input) + start, end - start, end)) return true;
    return ReadOtherLine(input, line, text);
}

// The read position past the LF at `end`, the first mark left, which is in
// word `word` of the marks, `marks`: that mark let go of.
[[gnu::always_inline]] inline void PassFirstMark(TextInput& input, std::size_t word, std::uint64_t marks,
                                                 std::size_t end) {
    input.blockPosition = end + 1;
    input.lineBytes.bits[word] = marks & (marks - 1);
}

// Where the first mark left is in word `word` of the marks and is an LF's,
// the line from `start`, `carried` bytes of it before the block, given in
// place up to that LF, and the read position past it. False for any other.
[[gnu::always_inline]] inline bool TakeLineAtLineFeed(TextInput& input, std::string_view& text,
                                                      const std::uint8_t* start, std::size_t carried,
                                                      std::size_t word) {
    const std::uint64_t marks = input.lineBytes.bits[word];
    const std::size_t end = word * 64 + static_cast<std::size_t>(std::countr_zero(marks));
    if (marks == 0 || Block(input)[end] != LineFeed) return false;
    text = Text(start, carried + end);
    PassFirstMark(input, word, marks, end);
    return true;
}

// The scan's step with no mark left. Where bytes are left in a whole block,
// the line runs on into the next, the other common line; the next block is
// read, and a first mark there that is an LF's ends it at once.
bool ReadLineOnward(TextInput& input, BoundedString& line, std::string_view& text) {
    const std::size_t start = input.blockPosition;
    if (start == input.blockLength || input.blockLength != BlockBytes)
        return ReadOtherLine(input, line, text);
    const std::uint8_t* const lineStart = MoveToNextPlace(input) + start;
    const std::size_t carried = BlockBytes - start;
    // At the end of the data, or after a failed read, the line is what came,
    // and there is nothing to skip.
    if (!ReadNextBlock(input)) {
        text = Text(lineStart, carried);
        return true;
    }
    static_assert(MaskWords == 2);
    if (TakeLineAtLineFeed(input, text, lineStart, carried, 0) ||
        (input.lineBytes.bits[0] == 0 && TakeLineAtLineFeed(input, text, lineStart, carried, 1))) [[likely]]
        return true;
    const std::size_t end = NextMarkedByte(input);
    if (end < input.blockLength && TakeLineBeforeCarriageReturn(input, text, lineStart, carried + end, end))
        return true;
    text = EndLineOverBlocks(input, line, lineStart, carried);
    SkipToNextLine(input);
    return true;
}

// The scan's step where `marks`, word `word` of the marks, holds the first
// mark left: the line up to it, when it is an LF's.
[[gnu::always_inline]] inline bool ReadToMark(TextInput& input, BoundedString& line, std::string_view& text,
                                              std::size_t word, std::uint64_t marks) {
    const std::size_t end = word * 64 + static_cast<std::size_t>(std::countr_zero(marks));
    const std::uint8_t* const block = Block(input);
    if (block[end] != LineFeed) return ReadToOtherMark(input, line, text, end);
    text = Text(block + input.blockPosition, end - input.blockPosition);
    PassFirstMark(input, word, marks, end);
    return true;
}

}  // namespace

std::string_view ReadLineInPlace(TextInput& input, BoundedString& line) {
    if (PendingIoError != 0 || !ByteReady(input)) {
        line.length = 0;
        return View(line);
    }
    const std::size_t start = input.blockPosition;
    const std::size_t end = NextLineByte(input);
    // Ends at an LF or a Ctrl-Z in this block: every byte before it is
    // plain text, fewer than the examined bytes a line may take.
    static_assert(BlockBytes <= ExaminedBytes);
    if (end < input.blockLength) {
        if (Block(input)[end] == CarriageReturn) return ReadLineCopied(input, line, 0);
        MoveReadPosition(input, end);
        return Text(Block(input) + start, end - start);
    }
    // Runs on into the next block. After a short read the bytes before the
    // block are not the ones read before it.
    if (input.blockLength == BlockBytes) return ReadLineOverBlocks(input, line, start);
    return ReadLineCopied(input, line, 0);
}

void SkipToNextLine(TextInput& input) {
    if (PendingIoError != 0) return;
    while (ByteReady(input)) {
        // After a line read to its end, its LF is the next byte: no search.
        if (NextByte(input) != LineFeed) {
            MoveReadPosition(input, NextLineByte(input));
            if (input.blockPosition == input.blockLength) continue;
        }
        const std::uint8_t byte = NextByte(input);
        if (byte == CtrlZ) return;
        MoveReadPosition(input, input.blockPosition + 1);
        if (byte == CarriageReturn && ByteReady(input) && NextByte(input) == LineFeed) {
            MoveReadPosition(input, input.blockPosition + 1);
        }
        return;
    }
}

bool ReadNextLine(TextInput& input, BoundedString& line, std::string_view& text) {
    if (PendingIoError != 0) return false;
    // The first mark left, when it is an LF's. A mark stands for a byte read:
    // no test of the byte ready is needed.
    static_assert(MaskWords == 2);
    const std::uint64_t firstMarks = input.lineBytes.bits[0];
    if (firstMarks != 0) [[likely]]
        return ReadToMark(input, line, text, 0, firstMarks);
    const std::uint64_t secondMarks = input.lineBytes.bits[1];
    if (secondMarks != 0) return ReadToMark(input, line, text, 1, secondMarks);
    return ReadLineOnward(input, line, text);
}

void CloseText(TextInput& input) {
    if (!input.isOpen) {
        PendingIoError = StreamNotOpenError;
        return;
    }
    const FileResult result = CloseInputFile(input.handle);
    input.isOpen = false;
    input.moreToRead = false;
    input.blockPosition = input.blockLength = 0;
    input.lineBytes = LineByteMask{};
    if (!result.ok) PendingIoError = result.error;
}

std::string IoErrorText(int code) {
    if (code == StreamNotOpenError) return "file not open";
    return SystemErrorText(code);
}
