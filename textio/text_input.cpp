#include "textio/text_input.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "textio/io_error.h"

namespace {

constexpr std::uint8_t LineFeed = 0x0A;
constexpr std::uint8_t CarriageReturn = 0x0D;
constexpr std::uint8_t CtrlZ = 0x1A;

// Makes the next byte available, reading a block when the buffer is used up.
// False at the end of the data, on a failed read, or while an error is pending.
bool NextByteReady(TextInput& input) {
    if (PendingIoError != 0) return false;
    if (input.blockPosition < input.blockLength) return true;
    if (!input.isOpen || input.atFileEnd) return false;
    int count = 0;
    const FileResult result = ReadInputFile(input.handle, input.block, TextBlockSize, count);
    input.blockPosition = 0;
    input.blockLength = 0;
    if (!result.ok) {
        PendingIoError = result.error;
        return false;
    }
    if (count == 0) {
        input.atFileEnd = true;
        return false;
    }
    input.blockLength = count;
    return true;
}

std::uint8_t NextByte(const TextInput& input) { return input.block[input.blockPosition]; }

// The bytes that end a line, end the text, or are dropped from it.
constexpr std::array<bool, 256> LineBytes = [] {
    std::array<bool, 256> table{};
    table[LineFeed] = table[CarriageReturn] = table[CtrlZ] = true;
    return table;
}();

constexpr std::uint64_t EveryByte = 0x0101010101010101;

// The top bit of every byte of `word` that is 0; above the lowest such byte
// a byte may be flagged wrongly, the lowest flag is always right.
constexpr std::uint64_t ZeroBytes(std::uint64_t word) {
    return (word - EveryByte) & ~word & (EveryByte << 7);
}

// The position of the first LF, CR or Ctrl-Z in the block from the read
// position on, before `limit`; `limit` when there is none. Eight bytes are
// tested at a time, the last few one by one.
int PlainRunEnd(const TextInput& input, int limit) {
    static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
    int position = input.blockPosition;
    for (; position + 8 <= limit; position += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, input.block + position, sizeof word);
        const std::uint64_t found = ZeroBytes(word ^ (EveryByte * LineFeed)) |
                                    ZeroBytes(word ^ (EveryByte * CarriageReturn)) |
                                    ZeroBytes(word ^ (EveryByte * CtrlZ));
        if (found != 0) return position + std::countr_zero(found) / 8;
    }
    while (position < limit && !LineBytes[input.block[position]]) ++position;
    return position;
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
}

bool AtEndOfText(TextInput& input) {
    if (!NextByteReady(input)) return true;
    return NextByte(input) == CtrlZ;
}

void ReadLineText(TextInput& input, BoundedString& line) {
    line.length = 0;
    int examined = 0;
    while (examined < BoundedStringCapacity && NextByteReady(input)) {
        const int start = input.blockPosition;
        const int limit = std::min(input.blockLength, start + (BoundedStringCapacity - examined));
        const int end = PlainRunEnd(input, limit);
        // Nothing in the run ends the line or is dropped: it is stored whole.
        std::memcpy(line.bytes + line.length, input.block + start, static_cast<std::size_t>(end - start));
        line.length = static_cast<std::uint8_t>(line.length + (end - start));
        examined += end - start;
        input.blockPosition = end;
        if (end == limit) continue;  // the block is used up, or 255 bytes were examined
        if (NextByte(input) != CarriageReturn) return;  // LF or Ctrl-Z: stop before it
        ++input.blockPosition;
        ++examined;
    }
}

void SkipToNextLine(TextInput& input) {
    while (NextByteReady(input)) {
        input.blockPosition = PlainRunEnd(input, input.blockLength);
        if (input.blockPosition == input.blockLength) continue;
        const std::uint8_t byte = NextByte(input);
        if (byte == CtrlZ) return;
        ++input.blockPosition;
        if (byte == CarriageReturn && NextByteReady(input) && NextByte(input) == LineFeed) {
            ++input.blockPosition;
        }
        return;
    }
}

void CloseText(TextInput& input) {
    if (!input.isOpen) {
        PendingIoError = StreamNotOpenError;
        return;
    }
    const FileResult result = CloseInputFile(input.handle);
    input.isOpen = false;
    input.blockPosition = input.blockLength = 0;
    if (!result.ok) PendingIoError = result.error;
}

std::string IoErrorText(int code) {
    if (code == StreamNotOpenError) return "file not open";
    return SystemErrorText(code);
}
