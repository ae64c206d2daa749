#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "textio/bounded_string.h"
#include "textio/file.h"
#include "textio/line_bytes.h"

// A text file read line by line through a 128-byte block buffer, strictly in
// sequence. A block is read only when a byte is needed. Failures become the
// PendingIoError; while one is pending, reads yield nothing.
constexpr int TextBlockSize = 128;
static_assert(TextBlockSize == LineByteBlockSize, "the block pass covers exactly one block");
// The places a block may take in the buffer, one after the other.
constexpr int TextRingBlocks = 32;

// A line's text is taken from at most this many bytes, CRs counted among
// them though they are not stored; every byte stored fits in the line.
constexpr int LineExaminedBytes = 255;
static_assert(LineExaminedBytes <= BoundedStringCapacity, "a line of plain bytes fits whole");

struct TextInput {
    bool isOpen = false;
    bool moreToRead = false;  // open, and no read has found the end yet
    FileHandle handle = 0;
    std::size_t blockLength = 0;    // bytes the last read brought
    std::size_t blockPosition = 0;  // the next byte to consume
    // Where the block lies in the buffer: TextBlockSize times 1 to
    // TextRingBlocks. A line that runs on into the next block has that block
    // read right after its own, so that the line is still one run of bytes;
    // only at the last place is its block first moved to the buffer's start,
    // before the first place. Past the last place is room for copying a
    // block's length from any place in it.
    std::size_t blockOffset = TextBlockSize;
    // On a cache-line boundary: a block then spans two lines, not three, for
    // the system's copy into it and for the pass over it.
    alignas(64) std::uint8_t buffer[(TextRingBlocks + 2) * TextBlockSize] = {};
    // The block's LFs, CRs and Ctrl-Zs, and the bytes between LF and Ctrl-Z,
    // marked once when it is read (MarkLineBytes), and let go of as the read
    // position passes them: the bits set are those of the marked bytes from
    // blockPosition to blockLength, no other.
    LineByteMask lineBytes;
};

// The block the last read filled, blockLength bytes of it.
inline std::uint8_t* Block(TextInput& input) { return input.buffer + input.blockOffset; }
inline const std::uint8_t* Block(const TextInput& input) { return input.buffer + input.blockOffset; }

// Opens the file by its whole name, byte for byte.
void OpenForReading(TextInput& input, std::string_view name);

// True while an error is pending, at the end of the data, or when the next
// byte is Ctrl-Z. Consumes nothing.
bool AtEndOfText(TextInput& input);

// The line at the read position: its bytes up to an LF or a Ctrl-Z, the end
// of the data, or LineExaminedBytes examined bytes, its CRs examined but
// dropped; empty while an error is pending or at the end of the data. The
// read position is left on the LF or Ctrl-Z that ended the line, else past
// the last byte examined. A line with no CR before its end that ends in the
// block, or in the next one after a whole block, is given as the buffer's
// own bytes, and `line` is left as it was; any other is copied into `line`,
// and the answer is View(line). Either way the answer stays valid through
// the SkipToNextLine after it (a line given in place is followed by its LF
// or Ctrl-Z in the same block, so that the skip reads no block) up to the
// next read of a line.
std::string_view ReadLineInPlace(TextInput& input, BoundedString& line);

// Moves past the end of the current line: an LF, a CR (with the LF right
// after it), or the end of the data; stops before a Ctrl-Z.
void SkipToNextLine(TextInput& input);

// The scan's step: false where AtEndOfText is true; else `text` holds the
// bytes of the line ReadLineInPlace gives and the read position is past its
// end, as after SkipToNextLine. A line that ends with an LF in the block, the
// common one, takes one test of the pending error and the first mark left;
// one that runs on from a whole block to an LF in the next has that block
// read and its first mark taken. A line that ends at a CR LF in the block,
// with no CR before, is given in place, where ReadLineInPlace copies it.
bool ReadNextLine(TextInput& input, BoundedString& line, std::string_view& text);

void CloseText(TextInput& input);

// Words for a pending code: the system's, or the stream layer's own.
std::string IoErrorText(int code);
