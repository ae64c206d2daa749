/*
 * Checks that ContainsWord finds a prepared word in a line by exact bytes, with no case folding
 * and no special meaning for NUL. A table of chosen pairs fixes the edge cases, and a second test
 * compares the answers on generated lines with those of std::string::find. In both, the word goes
 * through PrepareWord before a line is searched.
 */
#include "app/match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "tests/support/expected_texts.h"
#include "tests/support/test_seed.h"
#include "textio/bounded_string.h"

namespace {

// A 300-byte line of dots with `word` starting at character `position`
// (1-based), kept as the reader stores a line: its first 255 characters.
std::string StoredLine(const std::string& word, int position) {
    std::string raw(300, '.');
    // For apple at 251 the word fills indexes 250 to 254 and survives the cut; at 253 it fills 252
    // to 256 and only app is left. The position must be at least 1, or the subtraction wraps
    // round.
    raw.replace(static_cast<std::size_t>(position - 1), word.size(), word);
    return raw.substr(0, BoundedStringCapacity);
}

TEST(ContainsWord, MatchesExactBytes) {
    const std::string word255 = Pattern(255);
    std::string nearly255 = word255;
    // This relies on Pattern(255) not ending in Z; otherwise both strings would be equal.
    nearly255.back() = 'Z';
    struct MatchCase {
        const char* name;
        std::string line;
        std::string word;
        bool matches;
    };
    // Texts with a NUL are built with an explicit length, since the constructor from a plain
    // literal stops at the first NUL.
    const std::vector<MatchCase> cases = {
        {"at the start", "apple pie", "apple", true},
        {"at the end", "pie apple", "apple", true},
        {"inside another word", "pineapples", "apple", true},
        {"whole line", "apple", "apple", true},
        {"twice", "apple apple", "apple", true},
        {"capital letter", "Apple pie", "apple", false},
        {"all capitals", "APPLE", "apple", false},
        {"word in capitals", "apple", "APPLE", false},
        {"only a prefix present", "appl", "apple", false},
        {"word longer than the line", "app", "apple", false},
        {"empty line", "", "a", false},
        {"broken up", "ap ple", "apple", false},
        {"word ends at character 255", StoredLine("apple", 251), "apple", true},
        {"word crosses character 255", StoredLine("apple", 253), "apple", false},
        {"word beyond character 255", StoredLine("apple", 260), "apple", false},
        {"255-byte word, same line", word255, word255, true},
        {"255-byte word, last byte differs", nearly255, word255, false},
        {"255-byte word, shorter line", word255.substr(0, 254), word255, false},
        {"NUL inside the line", std::string("ab\0cd", 5), "cd", true},
        {"NUL in the word", std::string("ab\0cd", 5), std::string("b\0c", 3), true},
        {"NUL is not the end of the word", std::string("ab\0cd", 5), std::string("ab\0x", 4), false},
        {"NUL is no wildcard", "ab cd", std::string("b\0c", 3), false},
        {"high bytes", "caf\xe9 cr\xe8me", "\xe9 cr\xe8", true},
        {"high bytes are not case-folded", "CAF\xc9", "CAF\xe9", false},
    };
    for (const MatchCase& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(ContainsWord(test.line, PrepareWord(test.word)), test.matches);
    }
}

// Random lines of a few byte values (so that partial matches are common),
// NUL among them, against find on the same bytes; each word is also planted
// at the line's start, at its end and across it, with its first, last or
// ninth byte changed. The word is prepared once and used for many lines, as
// the scan does.
TEST(ContainsWord, AgreesWithFindOnRandomLines) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(TestSeed(20261220)));
    // The length 4 keeps the NUL and the byte after it in the alphabet.
    const std::string alphabet("ab\0\xe9", 4);
    const auto randomText = [&](std::size_t length) {
        std::string text(length, 'a');
        for (char& byte : text) byte = alphabet[random() % alphabet.size()];
        return text;
    };
    // The last length exceeds the longest line, 255 bytes, so that word can never be found.
    const std::size_t wordLengths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 40, 254, 255, 256};
    for (const std::size_t wordLength : wordLengths) {
        for (int round = 0; round < 40; ++round) {
            const std::string word = randomText(wordLength);
            const WordToFind prepared = PrepareWord(word);
            for (int turn = 0; turn < 40; ++turn) {
                std::string line = randomText(random() % (BoundedStringCapacity + 1));
                // Every fourth turn leaves the line purely random. The size check also keeps the
                // unsigned subtractions below from wrapping.
                if (turn % 4 != 0 && word.size() <= line.size()) {
                    // Start, end and a random place; the + 1 allows the last place and avoids a
                    // modulo by zero when word and line are equally long.
                    const std::size_t places[] = {0, line.size() - word.size(),
                                                  random() % (line.size() - word.size() + 1)};
                    line.replace(places[turn % 3], word.size(), word);
                    if (turn % 8 >= 4) {
                        // Words shorter than nine bytes fall back to their last byte, so the
                        // offset stays inside the word.
                        const std::size_t changed[] = {0, word.size() - 1,
                                                       std::min<std::size_t>(8, word.size() - 1)};
                        // Flipping the lowest bit turns each of the four alphabet bytes into one
                        // outside the alphabet (a to 0x60, NUL to 0x01), so the planted copy is
                        // surely broken.
                        line[places[turn % 3] + changed[random() % 3]] ^= 1;
                    }
                }
                // Asked of the finished line, because the word may still occur elsewhere by
                // chance, above all a short one.
                const bool wanted = line.find(word) != std::string::npos;
                SCOPED_TRACE("word length " + std::to_string(word.size()) + ", line length " +
                             std::to_string(line.size()));
                // ASSERT ends the test at the first mismatch instead of reporting up to 20,800
                // lines (13 lengths, 40 rounds, 40 turns).
                ASSERT_EQ(ContainsWord(line, prepared), wanted);
            }
        }
    }
}

}  // namespace
