#pragma once

#include <cstdint>
#include <string_view>

// The word match of the scan: which lines contain the word.

// A word made ready once for matching against many lines: its first
// (up to) eight bytes as one number, to be compared in one go. `bytes`
// must outlive it.
struct WordToFind {
    std::string_view bytes;
    std::uint64_t head = 0;
    std::uint64_t headMask = 0;  // 0xFF in each byte the word fills
};
WordToFind PrepareWord(std::string_view word);

// True when `word` occurs in `line`: exact bytes, case-sensitive.
bool ContainsWord(std::string_view line, const WordToFind& word);
