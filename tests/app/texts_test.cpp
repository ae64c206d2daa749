/*
 * Pins the exact bytes of the texts the program shows: upper-cased names, the progress line, the
 * report, decimal numbers and escaped error lines. The tests compare each result with an expected
 * string, often from a table whose loop names the failing row. The progress text is checked on two
 * paths: built afresh, and counted up in place, where one string is carried from step to step and
 * compared with Progress after each one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "app/texts.h"
#include "tests/support/expected_texts.h"

namespace {

TEST(UpperCased, ChangesOnlyLowerCaseLetters) {
    // The rows put the bytes next to both letter ranges to the test: '@' and '[' around the
    // capitals, '`' and '{' around the small letters. Bytes from 0x80 up stay as they are, and the
    // explicit length 4 keeps the zero byte inside the string instead of ending it.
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

TEST(ProgressText, NamesTheLineAndTheFile) {
    std::string progress = std::string(400, '#');  // reused: nothing of the old text stays
    BuildProgressText(progress, 1, "NOTES.TXT");
    EXPECT_EQ(progress, "Processing line #1 of NOTES.TXT...");
    // 3000000000 is above 2147483647, so a line number held in 32 signed bits would fail here.
    BuildProgressText(progress, 3000000000LL, "A.TXT");
    EXPECT_EQ(progress, "Processing line #3000000000 of A.TXT...");
}

TEST(ProgressText, IsNeverCut) {
    const std::string name(255, 'N');
    std::string progress;
    BuildProgressText(progress, 1234567890, name);
    EXPECT_EQ(progress, "Processing line #1234567890 of " + name + "...");
    // 17 bytes up to the '#', 10 digits, 4 for " of ", 255 for the name and 3 dots make 289.
    EXPECT_EQ(progress.size(), 289u);
}

// Counted up in place, the text must be the one built for the next line,
// across every carry and the digit it adds, whatever digits and blanks the
// name holds.
TEST(ProgressText, CountedUpIsTheTextOfTheNextLine) {
    // Each start runs 25 lines on, so 99 soon gains a digit at 100, 2147483646 passes the 32-bit
    // limit, and the last start grows from 18 digits to 19.
    const std::int64_t starts[] = {1, 8, 9, 98, 99, 199, 999, 10009, 99999, 2147483646, 999999999999999990};
    // Digits and blanks in a name would mislead a search for the number; the name's length tells
    // where the number ends.
    const std::string names[] = {"A.TXT", "9 99.TXT", " 1", std::string(255, '9')};
    for (const std::string& name : names) {
        for (const std::int64_t start : starts) {
            std::string progress;
            BuildProgressText(progress, start, name);
            for (std::int64_t line = start + 1; line <= start + 25; ++line) {
                CountUpProgressText(progress, name.size());
                // Stops at the first mismatch, since every later text is made from this one.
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

TEST(ReportText, IsTheQuotedWordAndTheWholeCount) {
    EXPECT_EQ(ReportText("apple", 2), "\"apple\" count: 2");
    EXPECT_EQ(ReportText("two words", 0), "\"two words\" count: 0");

    const std::string word244(244, 'w');
    // Two quotes, 244 letters, 8 bytes of " count: " and 2 digits give 256 bytes, one more than an
    // 8-bit length can hold.
    EXPECT_EQ(ReportText(word244, 10), "\"" + word244 + "\" count: 10");

    const std::string word255 = Pattern(255);
    EXPECT_EQ(ReportText(word255, 123), "\"" + word255 + "\" count: 123");

    EXPECT_EQ(ReportText("apple", 2147483648LL), "\"apple\" count: 2147483648");
}

TEST(AppendDecimal, PlainDigitsWithASignWhenNegative) {
    // The smallest value has no positive counterpart in 64 bits, so its digits cannot come from
    // simply negating it.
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
        // The leading '#' shows that the digits are appended and that earlier text stays.
        std::string shown = "#";
        AppendDecimal(shown, value);
        EXPECT_EQ(shown, "#" + std::string(text)) << value;
    }
}

TEST(EscapedLine, EscapesEveryByteOutsidePrintableAscii) {
    // A backslash is doubled, so a typed \x1B stays distinct from a real ESC byte. A line feed
    // inside the text becomes \x0A, leaving the final one as the only line end. The literal is
    // split after \x1b because the following b would be read as another hex digit.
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
        // Traces the escaped line, not the input, which may hold raw control bytes.
        SCOPED_TRACE(line);
        EXPECT_EQ(EscapedLine(text), line);
    }
}

// A line for standard error has the usual form of a command's message: the
// program's name, then the sentence from its first letter in lower case,
// escaped as any line there.
TEST(StandardErrorLine, NamesTheProgramAndStartsInLowerCase) {
    // Only the first byte can change case: "Input/output" keeps its capital, and so does "Cannot"
    // after an ESC.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Cannot open notes.txt: No such file or directory",
         "zorvik: cannot open notes.txt: No such file or directory\n"},
        {"Cannot write to the terminal: Input/output error",
         "zorvik: cannot write to the terminal: Input/output error\n"},
        {"Cannot open \x1b[2J.txt: Is a directory", "zorvik: cannot open \\x1B[2J.txt: Is a directory\n"},
        {"\x1b"
         "Cannot",
         "zorvik: \\x1BCannot\n"},  // only a letter in the first place changes
        {"", "zorvik: \n"},
    };
    for (const auto& [sentence, line] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(StandardErrorLine(sentence), line);
    }
}

}  // namespace
