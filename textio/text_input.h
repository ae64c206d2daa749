#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "textio/bounded_string.h"
#include "textio/file.h"

// A text file read line by line through a 128-byte block buffer, strictly in
// sequence. A block is read only when a byte is needed. Failures become the
// PendingIoError; while one is pending, reads yield nothing.
constexpr int TextBlockSize = 128;

struct TextInput {
    bool isOpen = false;
    bool atFileEnd = false;
    FileHandle handle = 0;
    int blockLength = 0;
    int blockPosition = 0;
    // On a cache-line boundary: the block then spans two lines, not three,
    // for the system's copy into it and for every search in it.
    alignas(64) std::uint8_t block[TextBlockSize] = {};
    // True when the block holds no CR and no Ctrl-Z, as most text does: then
    // only LFs end runs of plain bytes, and a plain search for LF finds them.
    bool onlyLineFeeds = false;
    // Otherwise bit i is set when block[i] is an LF, a CR or a Ctrl-Z (bits
    // past the block's length mean nothing).
    std::uint64_t lineBytes[TextBlockSize / 64] = {};
};

// Opens the file by its whole name, byte for byte.
void OpenForReading(TextInput& input, std::string_view name);

// True while an error is pending, at the end of the data, or when the next
// byte is Ctrl-Z. Consumes nothing.
bool AtEndOfText(TextInput& input);

// Fills `line` with the line at the read position: up to an LF or a Ctrl-Z,
// the end of the data, or 255 examined bytes; CRs are examined but dropped.
void ReadLineText(TextInput& input, BoundedString& line);

// Moves past the end of the current line: an LF, a CR (with the LF right
// after it), or the end of the data; stops before a Ctrl-Z.
void SkipToNextLine(TextInput& input);

void CloseText(TextInput& input);

// Words for a pending code: the system's, or the stream layer's own.
std::string IoErrorText(int code);
