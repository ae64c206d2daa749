#include "textio/text_input.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "textio/io_error.h"

namespace {

constexpr std::uint8_t LineFeed = 0x0A;
constexpr std::uint8_t CarriageReturn = 0x0D;
constexpr std::uint8_t CtrlZ = 0x1A;

constexpr std::uint64_t EveryByte = 0x0101010101010101;
constexpr std::uint64_t LowBits = EveryByte * 0x7F;

// The top bit of every byte of `word` that is 0, and of no other: no carry
// crosses from one byte into the next.
constexpr std::uint64_t ZeroBytes(std::uint64_t word) {
    return ~(((word & LowBits) + LowBits) | word | LowBits);
}

// One bit per byte of `word`, bit i for byte i (the first byte is the
// lowest), set for LF, CR and Ctrl-Z.
constexpr std::uint64_t LineByteBits(std::uint64_t word) {
    const std::uint64_t found = ZeroBytes(word ^ (EveryByte * LineFeed)) |
                                ZeroBytes(word ^ (EveryByte * CarriageReturn)) |
                                ZeroBytes(word ^ (EveryByte * CtrlZ));
    // Gathers the eight top bits into the top byte; no two products meet.
    return ((found >> 7) * 0x0102040810204080) >> 56;
}

// Marks the LFs, CRs and Ctrl-Zs of the block just read, without a branch
// per byte or word. Bits past the block's length may be set; every search
// stops at the length.
void MarkLineBytes(TextInput& input) {
    static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
    static_assert(TextBlockSize % 64 == 0);
    for (int half = 0; half < TextBlockSize / 64; ++half) {
        std::uint64_t bits = 0;
        for (int word = 0; word < 8; ++word) {
            std::uint64_t bytes = 0;
            std::memcpy(&bytes, input.block + static_cast<std::size_t>(half * 64 + word * 8), sizeof bytes);
            bits |= LineByteBits(bytes) << (word * 8);
        }
        input.lineBytes[half] = bits;
    }
}

// True when one of the first `count` bytes is a CR or a Ctrl-Z. A full block
// is tested in one pass without a branch per word; a short one, which comes
// at most once at the end of a file read from disk, byte range by byte range.
bool HoldsCarriageReturnOrCtrlZ(const std::uint8_t* block, int count) {
    if (count < TextBlockSize) {
        const auto length = static_cast<std::size_t>(count);
        return std::memchr(block, CarriageReturn, length) != nullptr || std::memchr(block, CtrlZ, length) != nullptr;
    }
    std::uint64_t found = 0;
    for (int word = 0; word < TextBlockSize / 8; ++word) {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, block + static_cast<std::size_t>(word * 8), sizeof bytes);
        found |= ZeroBytes(bytes ^ (EveryByte * CarriageReturn)) | ZeroBytes(bytes ^ (EveryByte * CtrlZ));
    }
    return found != 0;
}

// Reads the next block into the used-up buffer; false at the end of the data
// or on a failed read. Kept out of line, so that the test for a byte left in
// the buffer, made several times per line, stays a few instructions.
[[gnu::noinline]] bool ReadNextBlock(TextInput& input) {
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
    input.onlyLineFeeds = !HoldsCarriageReturnOrCtrlZ(input.block, count);
    if (!input.onlyLineFeeds) MarkLineBytes(input);
    return true;
}

// Makes the next byte available, reading a block when the buffer is used up.
// False at the end of the data, on a failed read, or while an error is pending.
bool NextByteReady(TextInput& input) {
    if (PendingIoError != 0) return false;
    if (input.blockPosition < input.blockLength) return true;
    return ReadNextBlock(input);
}

std::uint8_t NextByte(const TextInput& input) { return input.block[input.blockPosition]; }

// The position of the first LF, CR or Ctrl-Z in the block from the read
// position on, before `limit`; `limit` when there is none.
int PlainRunEnd(const TextInput& input, int limit) {
    const int position = input.blockPosition;
    if (input.onlyLineFeeds) {
        const void* found = std::memchr(input.block + position, LineFeed, static_cast<std::size_t>(limit - position));
        return found == nullptr ? limit : static_cast<int>(static_cast<const std::uint8_t*>(found) - input.block);
    }
    int half = position / 64;
    std::uint64_t bits = input.lineBytes[half] & (~std::uint64_t{0} << (position % 64));
    while (bits == 0 && ++half < TextBlockSize / 64) bits = input.lineBytes[half];
    if (bits == 0) return limit;
    return std::min(half * 64 + std::countr_zero(bits), limit);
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
        // After a line read to its end, its LF is the next byte: no search.
        if (NextByte(input) != LineFeed) {
            input.blockPosition = PlainRunEnd(input, input.blockLength);
            if (input.blockPosition == input.blockLength) continue;
        }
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
