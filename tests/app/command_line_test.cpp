/*
 * Checks how a command line becomes at most two arguments, either split from one raw string or
 * taken from a ready list of C strings. Both routes end in the same structure, and both table
 * tests read it back through ArgumentText, which has a test of its own on a structure filled by
 * hand. The raw line is parsed for a program name, separators and quotes, while list entries are
 * taken byte for byte. Either way, empty arguments are dropped and do not count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "tests/support/expected_texts.h"

namespace {

// One raw line and what should come out of it. The count stops at 2 however many arguments the
// line has, and an expected text past the count is empty.
struct SplitCase {
    const char* name;
    std::string line;
    int count;
    std::string first;
    std::string second;
};

// Q in the names stands for a double quote.
std::vector<SplitCase> SplitCases() {
    // A quote switches quoting on or off and is itself dropped: in the case with three quotes
    // before x y, the first two cancel out and the third opens the section, so the blank in x y is
    // kept. Outside quotes, bytes 0x01 to 0x20 separate, but 0x7F, 0x85 and 0xA0 do not. Some
    // literals are cut in two after a hex escape because \x takes every hex digit that follows:
    // written in one piece, \x01file.txt would begin with the single byte 0x1F.
    return {
        {"empty command line", "", 0, "", ""},
        {"program name only", "zorvik", 0, "", ""},
        {"program name and a blank", "zorvik ", 0, "", ""},
        {"quoted program name only", "\"zorvik.exe\"", 0, "", ""},
        {"one argument", "zorvik notes.txt", 1, "notes.txt", ""},
        {"two arguments", "zorvik notes.txt apple", 2, "notes.txt", "apple"},
        {"program QQ word", "program \"\" word", 1, "word", ""},
        {"program file.txt QQ", "program file.txt \"\"", 1, "file.txt", ""},
        {"several QQ pairs between arguments", "program \"\"\"\" \"\" word", 1, "word", ""},
        {"QQ pair, then a quoted section", "program \"\"\"x y\" z", 2, "x y", "z"},
        {"third and later arguments ignored", "program a b c \"d", 2, "a", "b"},
        {"program Qmy notes.txtQ word", "program \"my notes.txt\" word", 2, "my notes.txt", "word"},
        {"program aQb cQd word", "program a\"b c\"d word", 2, "ab cd", "word"},
        {"program file.txt Qtwo wordsQ", "program file.txt \"two words\"", 2, "file.txt", "two words"},
        {"unclosed Qword", "program file.txt \"word", 2, "file.txt", "word"},
        {"unclosed section keeps its blanks", "program \"my notes.txt apple", 1, "my notes.txt apple", ""},
        {"300-character argument stays whole", "program " + Pattern(300) + " word", 2, Pattern(300), "word"},
        {"300-character quoted argument stays whole",
         "program a \"" + Pattern(150) + " " + Pattern(149) + "\"", 2, "a",
         Pattern(150) + " " + Pattern(149)},
        {"100,000-character arguments stay whole",
         "program " + Pattern(100000) + " \"" + Pattern(99999) + "\"", 2, Pattern(100000), Pattern(99999)},
        {"TABs as separators", "program\tfile.txt\t\tword", 2, "file.txt", "word"},
        {"several blanks", "program   file.txt    word   ", 2, "file.txt", "word"},
        {"other control bytes 0x01-0x20 as separators",
         "program\x01"
         "file.txt\x1f\x0b\x0d\x0a\x20word\x7f",
         2, "file.txt", "word\x7f"},
        {"bytes 0x80-0xFF are ordinary", "program \x80\xa0\xff w\xe9rd", 2, "\x80\xa0\xff", "w\xe9rd"},
        {"NBSP and 0x85 do not separate",
         "program a\xa0"
         "b\x85"
         "c d",
         2,
         "a\xa0"
         "b\x85"
         "c",
         "d"},
        {"backslash is ordinary", "program C:\\dir\\ a\\\"b c\"\\", 2, "C:\\dir\\", "a\\b c\\"},
        {"backslash before a quote escapes nothing", "program \\\"x\\\" y", 2, "\\x\\", "y"},
        {"QQ inside a token adds nothing", "program ab\"\"cd w\"\"", 2, "abcd", "w"},
        {"lone Q at the very end ends the list", "program file.txt \"", 1, "file.txt", ""},
        {"lone Q as the only argument", "program \"", 0, "", ""},
        {"Q then blank opens a section to the end", "program \" word", 1, " word", ""},
        {"leading blank: no program name", " file.txt word", 2, "file.txt", "word"},
        {"leading TAB: no program name", "\tfile.txt word", 2, "file.txt", "word"},
        {"leading byte 0x01: no program name", "\x01zorvik file.txt", 2, "zorvik", "file.txt"},
        {"leading blanks: only one is skipped, the rest separate", "   file.txt word", 2, "file.txt", "word"},
        {"leading blank before a program name makes it argument 1", " zorvik notes.txt apple", 2, "zorvik",
         "notes.txt"},
        {"quoted program name with blanks", "\"C:\\My Tools\\zorvik.exe\" notes.txt apple", 2, "notes.txt",
         "apple"},
        {"quoted program name goes on after its closing Q", "\"my\"tool notes.txt apple", 2, "notes.txt",
         "apple"},
        {"unclosed quoted program name swallows the line", "\"C:\\My Tools\\zorvik.exe notes.txt apple", 0,
         "", ""},
        {"program name with a QQ in it", "zorvik\"\" notes.txt", 1, "notes.txt", ""},
        {"program name ends the line after a quoted part", "zorvik\"a b\"", 0, "", ""},
    };
}

TEST(SplitCommandLine, SplitsRawCommandLines) {
    // The returned vector lives until the loop ends, since the range-for binds it directly, so the
    // reference to each case stays valid.
    for (const SplitCase& test : SplitCases()) {
        SCOPED_TRACE(test.name);
        const CommandLineArguments arguments = SplitCommandLine(test.line);
        EXPECT_EQ(arguments.count, test.count);
        // Both arguments are read whatever the count, so a line with one argument also proves that
        // the second reads as empty.
        EXPECT_EQ(ArgumentText(arguments, 1), test.first);
        EXPECT_EQ(ArgumentText(arguments, 2), test.second);
    }
}

// The list holds no program name, so its first non-empty entry is argument 1. With five entries,
// the first and third of them empty, the count is 2 and the fifth is left out.
TEST(ArgumentsFromList, DropsEmptyArgumentsAndKeepsTheFirstTwo) {
    // These are named variables because the table keeps only their c_str() pointers, which would
    // dangle if taken from temporaries.
    const std::string longArgument = Pattern(300);
    const std::string hugeArgument = Pattern(100000);
    struct ListCase {
        const char* name;
        std::vector<const char*> list;
        int count;
        std::string first;
        std::string second;
    };
    const std::vector<ListCase> cases = {
        {"none", {}, 0, "", ""},
        {"only empty ones", {"", ""}, 0, "", ""},
        {"one", {"notes.txt"}, 1, "notes.txt", ""},
        {"empty one first", {"", "apple"}, 1, "apple", ""},
        {"empty ones between", {"", "notes.txt", "", "apple", "third"}, 2, "notes.txt", "apple"},
        {"bytes kept as they are", {"my \"notes\".txt", "\xe9\t\\"}, 2, "my \"notes\".txt", "\xe9\t\\"},
        {"300 bytes stay whole", {longArgument.c_str(), longArgument.c_str()}, 2, longArgument, longArgument},
        {"100,000 bytes stay whole", {hugeArgument.c_str(), "w"}, 2, hugeArgument, "w"},
    };
    for (const ListCase& test : cases) {
        SCOPED_TRACE(test.name);
        // For the empty list data() may be null, so with a length of 0 no entry may be read.
        const CommandLineArguments arguments =
            ArgumentsFromList(static_cast<int>(test.list.size()), test.list.data());
        EXPECT_EQ(arguments.count, test.count);
        EXPECT_EQ(ArgumentText(arguments, 1), test.first);
        EXPECT_EQ(ArgumentText(arguments, 2), test.second);
    }
}

// The count alone decides what can be read, whatever a slot beyond it still holds.
TEST(ArgumentText, IsEmptyPastTheCount) {
    CommandLineArguments arguments;
    arguments.count = 1;
    // Slots are numbered from 0 and arguments from 1, so this is argument 1.
    arguments.items[0] = "notes.txt";
    arguments.items[1] = "stale";
    EXPECT_EQ(ArgumentText(arguments, 1), "notes.txt");
    EXPECT_EQ(ArgumentText(arguments, 2).size(), 0u);
    EXPECT_EQ(ArgumentText(arguments, 3).size(), 0u);
    EXPECT_EQ(ArgumentText(arguments, 0).size(), 0u);

    // Once the count covers it, the same slot reads as its text, so the empty result above came
    // from the count.
    arguments.count = 2;
    EXPECT_EQ(ArgumentText(arguments, 2), "stale");
    EXPECT_EQ(ArgumentText(arguments, 3).size(), 0u);
}

}  // namespace
