#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Words of memory in little-endian order on every machine: byte i at `bytes`
// is bits 8i to 8i + 7 of the word. The steps that take many bytes at a time
// number the bytes so; on a little-endian machine each of these is one load
// or store, on a big-endian one the bytes are reversed as well.

template <typename Word>
constexpr Word ReversedBytes(Word word) {
    Word reversed = 0;
    for (std::size_t byte = 0; byte < sizeof word; ++byte) {
        reversed = static_cast<Word>(reversed << 8 | (word & 0xFF));
        word = static_cast<Word>(word >> 8);
    }
    return reversed;
}

template <typename Word>
Word LoadLittleEndian(const void* bytes) {
    Word word = 0;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = ReversedBytes(word);
    return word;
}

template <typename Word>
void StoreLittleEndian(void* bytes, Word word) {
    if constexpr (std::endian::native == std::endian::big) word = ReversedBytes(word);
    std::memcpy(bytes, &word, sizeof word);
}
