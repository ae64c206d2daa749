#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "app/texts.h"
#include "tests/support/expected_texts.h"
#include "textio/bounded_string.h"

namespace {

// A 300-byte line of dots with `word` starting at character `position`
// (1-based), kept as the reader stores a line: its first 255 characters.
std::string StoredLine(const std::string& word, int position) {
    std::string raw(300, '.');
    raw.replace(static_cast<std::size_t>(position - 1), word.size(), word);
    return std::string(View(MakeBounded(raw)));
}

TEST(ContainsWordTest, MatchesExactBytes) {
    const std::string word255 = Pattern(255);
    std::string nearly255 = word255;
    nearly255.back() = 'Z';
    struct MatchCase {
        const char* name;
        std::string line;
        std::string word;
        bool matches;
    };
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
TEST(ContainsWordTest, AgreesWithFindOnRandomLines) {
    std::mt19937 random(20261220);
    const std::string alphabet("ab\0\xe9", 4);
    const auto randomText = [&](std::size_t length) {
        std::string text(length, 'a');
        for (char& byte : text) byte = alphabet[random() % alphabet.size()];
        return text;
    };
    const std::size_t wordLengths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 40, 254, 255, 256};
    for (const std::size_t wordLength : wordLengths) {
        for (int round = 0; round < 40; ++round) {
            const std::string word = randomText(wordLength);
            const WordToFind prepared = PrepareWord(word);
            for (int turn = 0; turn < 40; ++turn) {
                std::string line = randomText(random() % (BoundedStringCapacity + 1));
                if (turn % 4 != 0 && word.size() <= line.size()) {
                    const std::size_t places[] = {0, line.size() - word.size(),
                                                  random() % (line.size() - word.size() + 1)};
                    line.replace(places[turn % 3], word.size(), word);
                    if (turn % 8 >= 4) {
                        const std::size_t changed[] = {0, word.size() - 1,
                                                       std::min<std::size_t>(8, word.size() - 1)};
                        line[places[turn % 3] + changed[random() % 3]] ^= 1;
                    }
                }
                const bool wanted = line.find(word) != std::string::npos;
                SCOPED_TRACE("word length " + std::to_string(word.size()) + ", line length " +
                             std::to_string(line.size()));
                ASSERT_EQ(ContainsWord(line, prepared), wanted);
            }
        }
    }
}

TEST(UpperCasedTest, ChangesOnlyLowerCaseLetters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"notes.txt", "NOTES.TXT"},
        {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"ALREADY Upper", "ALREADY UPPER"},
        {"0123456789 @[`{~", "0123456789 @[`{~"},
        {"caf\xe9\xe0\xff\x80", "CAF\xe9\xe0\xff\x80"},
        {std::string("a\0b\x1b", 4), std::string("A\0B\x1b", 4)},
        {"", ""},
    };
    for (const auto& [text, upper] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(UpperCased(text), upper);
    }
}

TEST(ProgressTextTest, NamesTheLineAndTheFile) {
    std::string progress = std::string(400, '#');  // reused: nothing of the old text stays
    BuildProgressText(progress, 1, "NOTES.TXT");
    EXPECT_EQ(progress, "Processing line #1 of NOTES.TXT...");
    BuildProgressText(progress, 3000000000LL, "A.TXT");
    EXPECT_EQ(progress, "Processing line #3000000000 of A.TXT...");
}

TEST(ProgressTextTest, IsNeverCut) {
    const std::string name(255, 'N');
    std::string progress;
    BuildProgressText(progress, 1234567890, name);
    EXPECT_EQ(progress, "Processing line #1234567890 of " + name + "...");
    EXPECT_EQ(progress.size(), 289u);
}

// Counted up in place, the text must be the one built for the next line,
// across every carry and the digit it adds, whatever digits and blanks the
// name holds.
TEST(ProgressTextTest, CountedUpIsTheTextOfTheNextLine) {
    const std::int64_t starts[] = {1, 8, 9, 98, 99, 199, 999, 10009, 99999, 2147483646, 999999999999999990};
    const std::string names[] = {"A.TXT", "9 99.TXT", " 1", std::string(255, '9')};
    for (const std::string& name : names) {
        for (const std::int64_t start : starts) {
            std::string progress;
            BuildProgressText(progress, start, name);
            for (std::int64_t line = start + 1; line <= start + 25; ++line) {
                CountUpProgressText(progress, name.size());
                ASSERT_EQ(progress, Progress(line, name)) << "from " << start;
            }
        }
    }
    std::string progress;
    BuildProgressText(progress, 1, "N");
    for (std::int64_t line = 2; line <= 200000; ++line) {
        CountUpProgressText(progress, 1);
        ASSERT_EQ(progress, Progress(line, "N"));
    }
}

TEST(ReportTextTest, IsTheQuotedWordAndTheWholeCount) {
    EXPECT_EQ(ReportText("apple", 2), "\"apple\" count: 2");
    EXPECT_EQ(ReportText("two words", 0), "\"two words\" count: 0");

    const std::string word244(244, 'w');
    EXPECT_EQ(ReportText(word244, 10), "\"" + word244 + "\" count: 10");

    const std::string word255 = Pattern(255);
    EXPECT_EQ(ReportText(word255, 123), "\"" + word255 + "\" count: 123");

    EXPECT_EQ(ReportText("apple", 2147483648LL), "\"apple\" count: 2147483648");
}

TEST(AppendDecimalTest, PlainDigitsWithASignWhenNegative) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0"},
        {7, "7"},
        {10, "10"},
        {100, "100"},
        {-1, "-1"},
        {-205, "-205"},
        {2147483647, "2147483647"},
        {2147483648LL, "2147483648"},
        {4294967296LL, "4294967296"},
        {-2147483649LL, "-2147483649"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const auto& [value, text] : cases) {
        std::string shown = "#";
        AppendDecimal(shown, value);
        EXPECT_EQ(shown, "#" + std::string(text)) << value;
    }
}

TEST(EscapedLineTest, EscapesEveryByteOutsidePrintableAscii) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Cannot open notes.txt: No such file or directory",
         "Cannot open notes.txt: No such file or directory\n"},
        {" ~!\"", " ~!\"\n"},
        {"C:\\dir\\", "C:\\\\dir\\\\\n"},
        {"a\\x1Bb", "a\\\\x1Bb\n"},  // apart from the ESC byte below
        {"a\x1b"
         "b",
         "a\\x1Bb\n"},
        {"\x1b[2J", "\\x1B[2J\n"},
        {std::string("\0\x01\x1f\x7f", 4), "\\x00\\x01\\x1F\\x7F\n"},
        {"a\nb\rc\td", "a\\x0Ab\\x0Dc\\x09d\n"},
        {"\x80\xe9\xff", "\\x80\\xE9\\xFF\n"},
        {"", "\n"},
    };
    for (const auto& [text, line] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(EscapedLine(text), line);
    }
}

}  // namespace
