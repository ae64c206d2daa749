#pragma once

#include <cstdint>
#include <string_view>

// An 8-bit string of at most 255 bytes, any byte value among them: a line
// the reader had to copy.
constexpr int BoundedStringCapacity = 255;

struct BoundedString {
    std::uint8_t length = 0;
    char bytes[BoundedStringCapacity] = {};
};

inline std::string_view View(const BoundedString& text) { return std::string_view(text.bytes, text.length); }
