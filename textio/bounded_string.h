#pragma once

#include <cstdint>
#include <string_view>

// An 8-bit string of at most 255 bytes; any byte value may occur. Storing or
// appending past 255 bytes keeps the first 255 and drops the rest.
constexpr int BoundedStringCapacity = 255;

struct BoundedString {
    std::uint8_t length = 0;
    char bytes[BoundedStringCapacity] = {};
};

inline std::string_view View(const BoundedString& text) { return std::string_view(text.bytes, text.length); }

inline void Append(BoundedString& text, std::string_view more) {
    for (char byte : more) {
        if (text.length == BoundedStringCapacity) return;
        text.bytes[text.length++] = byte;
    }
}

inline void Append(BoundedString& text, char byte) {
    if (text.length < BoundedStringCapacity) text.bytes[text.length++] = byte;
}

inline void Assign(BoundedString& text, std::string_view value) {
    text.length = 0;
    Append(text, value);
}

inline BoundedString MakeBounded(std::string_view value) {
    BoundedString text;
    Append(text, value);
    return text;
}
