// The plain lines of a terminal that cannot place its cursor: the rate of
// the rewrites, the line held back, and the bytes each text becomes. The
// times are the test's own, in milliseconds.

#include "console/plain_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// What one call hands the terminal, and the wake it asks for.
struct Step {
    enum Kind { Text, WhenDue, LineEnd } kind;
    std::int64_t now;
    std::string text;   // of Text and LineEnd
    std::string bytes;  // what goes out
    int wake = 0;       // asked by Text
};

void RunSteps(const std::vector<Step>& steps) {
    PlainLines lines;
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const Step& step = steps[index];
        SCOPED_TRACE(testing::Message() << "step " << index << " at " << step.now << " ms");
        std::string bytes;
        int wake = 0;
        if (step.kind == Step::Text) wake = PlainText(lines, step.text, step.now, bytes);
        if (step.kind == Step::WhenDue) wake = PlainLineWhenDue(lines, step.now, bytes);
        if (step.kind == Step::LineEnd) PlainLineEnd(lines, step.text, bytes);
        EXPECT_EQ(bytes, step.bytes);
        EXPECT_EQ(wake, step.wake);
    }
}

// At most one rewrite every 250 ms: the first text at once, the texts that
// follow within the quarter held back (the wake asked once, for the moment
// the next rewrite is due), the latest of them once that moment comes,
// whether another text comes then or the program waits.
TEST(PlainLines, RewriteAtMostFourTimesASecondWithTheLatestText) {
    RunSteps({
        {Step::Text, 1000, "#1", "\r#1"},
        {Step::Text, 1010, "#2", "", 240},
        {Step::Text, 1100, "#3", ""},
        {Step::WhenDue, 1249, "", "", 1},
        {Step::Text, 1249, "#4", ""},
        {Step::Text, 1250, "#5", "\r#5"},
        {Step::Text, 1251, "#6", "", 249},
        {Step::Text, 1300, "#7", ""},
        {Step::WhenDue, 1499, "", "", 1},
        {Step::WhenDue, 1500, "", "\r#7"},
        {Step::WhenDue, 1900, "", ""},
        {Step::Text, 1900, "#8", "\r#8"},
    });
}

// A line end writes the line held back as it stands, then the text and CR
// LF; a line already shown is not written again, and a line end is no
// rewrite: the next text waits for the quarter all the same.
TEST(PlainLines, LineEndWritesTheLineHeldBackFirst) {
    RunSteps({
        {Step::Text, 0, "#1", "\r#1"},
        {Step::LineEnd, 10, "", "\r\n"},
        {Step::Text, 20, "#2", "", 230},
        {Step::Text, 30, "#3", ""},
        {Step::LineEnd, 40, "done", "\r#3done\r\n"},
        {Step::WhenDue, 300, "", ""},
    });
}

// Printable ASCII, '~' the last of it, and the four bytes the screen acts on
// go as they are; every other byte, DEL, ESC and the high ones among them,
// as '?'.
TEST(PlainLines, BytesOutsidePrintableAsciiBecomeQuestionMarks) {
    std::string all;
    std::string expected;
    for (int code = 1; code < 256; ++code) {
        all.push_back(static_cast<char>(code));
        const bool kept =
            (code >= 0x20 && code <= 0x7E) || code == '\r' || code == '\n' || code == '\b' || code == '\a';
        expected.push_back(kept ? static_cast<char>(code) : '?');
    }
    EXPECT_EQ(expected.substr(0x7D - 1, 3), "}~?") << "the table itself";
    PlainLines lines;
    std::string bytes;
    PlainLineEnd(lines, all, bytes);
    EXPECT_EQ(bytes, expected + "\r\n");
    bytes.clear();
    EXPECT_EQ(PlainText(lines, all, 0, bytes), 0);
    EXPECT_EQ(bytes, "\r" + expected);
}

}  // namespace
