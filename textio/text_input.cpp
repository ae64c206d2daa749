#include "textio/text_input.h"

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
    for (int examined = 0; examined < BoundedStringCapacity && NextByteReady(input); ++examined) {
        const std::uint8_t byte = NextByte(input);
        if (byte == LineFeed || byte == CtrlZ) return;
        ++input.blockPosition;
        if (byte != CarriageReturn) Append(line, static_cast<char>(byte));
    }
}

void SkipToNextLine(TextInput& input) {
    while (NextByteReady(input)) {
        const std::uint8_t byte = NextByte(input);
        if (byte == CtrlZ) return;
        ++input.blockPosition;
        if (byte == LineFeed) return;
        if (byte == CarriageReturn) {
            if (NextByteReady(input) && NextByte(input) == LineFeed) ++input.blockPosition;
            return;
        }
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
