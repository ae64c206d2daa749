// The line reader over the real POSIX file layer, on fixture files written
// into a fresh temporary directory.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/expected_texts.h"
#include "tests/support/temp_directory.h"
#include "tests/textio/read_all_lines.h"
#include "textio/file.h"
#include "textio/io_error.h"
#include "textio/text_input.h"

namespace {

// The count is cast to size_t, so it must not be negative: -1 would ask for a string of enormous
// length.
std::string Repeat(char byte, int count) { return std::string(static_cast<std::size_t>(count), byte); }

// PendingIoError is global and outlives a test, so it is cleared on both sides: before, so that a
// check for 0 sees this test's errors alone, and after, because some tests here leave ENOENT or
// EISDIR in it on purpose.
class TextInputOnDisk : public testing::Test {
protected:
    void SetUp() override {
        PendingIoError = 0;
        // A fatal failure in SetUp makes gtest skip the test body, so no fixture is written to a
        // path built from an empty directory name.
        ASSERT_FALSE(directory_.Path().empty()) << "mkdtemp failed";
    }

    void TearDown() override { PendingIoError = 0; }

    std::string WriteFixture(const std::string& name, const std::string& bytes) {
        directory_.WriteFile(name, bytes);
        return directory_.Join(name);
    }

    // gtest builds a new fixture object for each test, so tests do not see each other's files.
    TempDirectory directory_;
};

struct LineCase {
    const char* name;
    // A std::string rather than a C string, so that a case can hold NUL bytes, provided it is
    // built with an explicit length.
    std::string bytes;
    // What ReadAllLines must return. An empty list means no line at all, while {""} means one
    // empty line.
    std::vector<std::string> lines;
};

// The long cases turn on two numbers: 255 examined bytes per line and 128-byte blocks. A dropped
// CR counts as examined: 100 bytes, a CR and 154 more make 255, so the last 46 of that line's 300
// characters are skipped. With 383 characters, the CR is byte 384, the last of the third block,
// and its LF opens the fourth. Past the 255th byte a lone CR ends the line, so CR CR LF there
// gives an extra empty line where CR LF gives none.
std::vector<LineCase> LineCases() {
    // 24 characters more than a line keeps: they are skipped up to the CR, which ends the line, so
    // last20 comes out as a line of its own.
    const std::string first279 = Pattern(279);
    const std::string last20 = Pattern(20, 7);
    return {
        {"empty file", "", {}},
        {"one CR LF", "\r\n", {""}},
        {"one LF", "\n", {""}},
        {"lone CR as the whole file", "\r", {""}},
        {"LF, CR LF and CR CR LF end a line; none follows the last",
         "one\ntwo\r\nthree\r\r\nfour\n",
         {"one", "two", "three", "four"}},
        {"an empty line between two line ends", "one\n\n", {"one", ""}},
        {"last line without line end", "one\ntwo", {"one", "two"}},
        {"lone CR inside the first 255 bytes is dropped", "ab\rcd\nef\n", {"abcd", "ef"}},
        {"CR just before the end of the data", "ab\r", {"ab"}},
        {"CR LF split across two blocks", Repeat('a', 127) + "\r\nnext\n", {Repeat('a', 127), "next"}},
        {"line spans blocks", Pattern(200) + "\n" + Pattern(100, 3) + "\n", {Pattern(200), Pattern(100, 3)}},
        {"many short lines over several blocks",
         [] {
             std::string text;
             // Nine lines of 8 bytes and 51 of 9 make 531 bytes, so the text reaches into a fifth
             // block and line ends fall at varying places in the blocks.
             for (int line = 1; line <= 60; ++line) text += "line " + std::to_string(line) + "\r\n";
             return text;
         }(),
         [] {
             std::vector<std::string> lines;
             for (int line = 1; line <= 60; ++line) lines.push_back("line " + std::to_string(line));
             return lines;
         }()},
        {"exactly 255 bytes", Pattern(255) + "\nnext\n", {Pattern(255), "next"}},
        {"exactly 255 bytes and no line end", Pattern(255), {Pattern(255)}},
        {"256 bytes keep the first 255", Pattern(256) + "\nnext\n", {Pattern(255), "next"}},
        {"255 bytes then CR LF across blocks two and three",
         Pattern(255) + "\r\nnext",
         {Pattern(255), "next"}},
        {"skipped CR at the end of a block, LF in the next",
         Pattern(383) + "\r\nnext\n",
         {Pattern(255), "next"}},
        {"lone CR in the skipped part ends the line", Pattern(260) + "\rtail\n", {Pattern(255), "tail"}},
        {"279 characters, CR, 20 characters, LF", first279 + "\r" + last20 + "\n", {Pattern(255), last20}},
        {"255 characters, CR CR LF, next", Pattern(255) + "\r\r\nnext\n", {Pattern(255), "", "next"}},
        {"CRs count among the 255 examined bytes",
         Pattern(100) + "\r" + Pattern(200, 100) + "\nnext\n",
         {Pattern(100) + Pattern(154, 100), "next"}},
        {"NUL, control bytes and 0x80-0xFF kept",
         std::string("a\0b\t\x01\x1b[m\x7f\x80\xe9\xff", 13) + "\n",
         {std::string("a\0b\t\x01\x1b[m\x7f\x80\xe9\xff", 13)}},
        {"Ctrl-Z first",
         "\x1a"
         "one\ntwo\n",
         {}},
        {"Ctrl-Z mid-line", "one\ntw\x1ao\nthree\n", {"one", "tw"}},
        {"Ctrl-Z right after a line end", "one\r\n\x1atwo\n", {"one"}},
        {"Ctrl-Z right after a CR", "one\r\x1atwo\n", {"one"}},
        {"Ctrl-Z in the skipped part of a long line",
         Pattern(270) + "\x1a"
                        "after\n",
         {Pattern(255)}},
    };
}

TEST_F(TextInputOnDisk, SplitsFixturesIntoLines) {
    int number = 0;
    for (const LineCase& test : LineCases()) {
        SCOPED_TRACE(test.name);
        // The running number gives each case its own file, so one case's bytes cannot pass for
        // another's.
        const std::string path = WriteFixture("fixture" + std::to_string(++number) + ".txt", test.bytes);
        TextInput input;
        OpenForReading(input, path);
        ASSERT_EQ(PendingIoError, 0);
        EXPECT_EQ(ReadAllLines(input), test.lines);
        EXPECT_EQ(PendingIoError, 0);
        CloseText(input);
        // Checked again because closing reports through PendingIoError too, after the reads were
        // found clean.
        EXPECT_EQ(PendingIoError, 0);
    }
}

TEST_F(TextInputOnDisk, EndOfTextConsumesNothing) {
    const std::string path = WriteFixture("lines.txt", "ab\ncd\n");
    TextInput input;
    OpenForReading(input, path);
    // If each call consumed a byte, three calls would eat "ab\n" and the first line read would be
    // "cd".
    for (int call = 0; call < 3; ++call) EXPECT_FALSE(AtEndOfText(input));
    BoundedString line;
    EXPECT_EQ(ReadLineInPlace(input, line), "ab");
    // Reading a line stops before its line end; this call steps over it. AtEndOfText is therefore
    // asked only once the LF is passed.
    SkipToNextLine(input);
    EXPECT_FALSE(AtEndOfText(input));
    EXPECT_EQ(ReadLineInPlace(input, line), "cd");
    SkipToNextLine(input);
    EXPECT_TRUE(AtEndOfText(input));
    EXPECT_TRUE(AtEndOfText(input));
    CloseText(input);
    EXPECT_EQ(PendingIoError, 0);
}

TEST_F(TextInputOnDisk, OpensTheNameAsGiven) {
    // A space, mixed case and the byte 0xE9, which is not valid UTF-8 before a dot: changing case
    // or re-encoding the name would miss the file on a case-sensitive file system.
    const std::string path = WriteFixture(std::string("My notes \xe9.TXT"), "apple\n");
    TextInput input;
    OpenForReading(input, path);
    ASSERT_EQ(PendingIoError, 0);
    EXPECT_EQ(ReadAllLines(input), std::vector<std::string>{"apple"});
    CloseText(input);
    EXPECT_EQ(PendingIoError, 0);
}

TEST_F(TextInputOnDisk, MissingFileGivesNoSuchFileAndIsNotCreated) {
    const std::string path = directory_.Join("missing.txt");
    TextInput input;
    OpenForReading(input, path);
    EXPECT_EQ(PendingIoError, ENOENT);
    // A text that failed to open counts as ended, so a loop that reads until the end stops at
    // once.
    EXPECT_TRUE(AtEndOfText(input));
    EXPECT_FALSE(std::filesystem::exists(path));

    FileHandle handle = -1;
    // The file layer below returns its error in the result, so the same failure is checked there
    // without PendingIoError.
    const FileResult direct = OpenInputFile(path.c_str(), handle);
    EXPECT_FALSE(direct.ok);
    EXPECT_EQ(direct.error, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A missing parent directory gives the same code as a missing file, so ENOENT does not tell which
// part of the path is absent.
TEST_F(TextInputOnDisk, MissingDirectoryGivesNoSuchFile) {
    const std::string path = directory_.Join("nowhere/file.txt");
    FileHandle handle = -1;
    const FileResult result = OpenInputFile(path.c_str(), handle);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, ENOENT);
}

TEST_F(TextInputOnDisk, DirectoryDoesNotOpen) {
    // Counts the process's open descriptors through Linux's /proc. The iterator's own descriptor
    // is in this count and in the later one, so it cancels out.
    const long openBefore = std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator());
    TextInput input;
    OpenForReading(input, directory_.Path());
    // POSIX lets open() succeed on a directory for reading, and only read() fails with EISDIR. An
    // opener that finds this out after open() must close the descriptor again, which the second
    // count checks.
    EXPECT_EQ(PendingIoError, EISDIR);
    EXPECT_TRUE(AtEndOfText(input));
    const long openAfter = std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                         std::filesystem::directory_iterator());
    EXPECT_EQ(openAfter, openBefore) << "the directory's descriptor stays open";
}

TEST_F(TextInputOnDisk, OpensForReadingOnly) {
    const std::string path = WriteFixture("locked.txt", "x\n");
    // Without write permission, an open that also asked for writing would fail for an ordinary
    // user. Root is not held to the mode bits, so the checks on the descriptor below are needed as
    // well.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    FileHandle handle = -1;
    const FileResult result = OpenInputFile(path.c_str(), handle);
    ASSERT_TRUE(result.ok) << std::strerror(result.error);
    // Opened for reading only: the descriptor refuses a write.
    EXPECT_EQ(write(static_cast<int>(handle), "y", 1), -1);
    // O_RDONLY is 0 on Linux and cannot be tested as a bit: the access mode has to be masked out
    // and compared whole.
    EXPECT_EQ(fcntl(static_cast<int>(handle), F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_TRUE(CloseInputFile(handle).ok);
}

TEST(SystemErrorText, GivesTheSystemsWords) {
    // These are glibc's English words; another C library or a translated locale may word them
    // differently.
    EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(SystemErrorText(EIO), "Input/output error");
    EXPECT_EQ(IoErrorText(EISDIR), "Is a directory");
    // The stream layer's own code has words of its own, not the system's.
    EXPECT_FALSE(IoErrorText(StreamNotOpenError).empty());
    // glibc describes a number it does not know as "Unknown error N", so finding "Unknown" would
    // mean the code had been passed on to the system.
    EXPECT_EQ(IoErrorText(StreamNotOpenError).find("Unknown"), std::string::npos);
}

}  // namespace
