// The scan from start to end, without a terminal: the file comes from the
// in-memory file layer and the screen is the grid the memory device is shown.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/process.h"
#include "app/program.h"
#include "console/console.h"
#include "tests/support/expected_texts.h"
#include "tests/support/fake_file.h"
#include "tests/support/memory_device.h"
#include "textio/io_error.h"

std::string FileName;
std::string TargetWord;

namespace {
std::string StandardError;
}  // namespace

void WriteStandardError(std::string_view bytes) { StandardError.append(bytes); }

namespace {

constexpr int Columns = 80;
constexpr int Rows = 24;

// A text the scan should have left on the screen, from column 1 of `row` on,
// running over into the rows below when it is longer than a row. Rows and
// columns in this file are the screen's, from 1, as the program names them to
// MoveCursor; ExpectScreen and ExpectCursor take them to the grid's, from 0.
struct Segment {
    int row;
    std::string text;
    std::uint8_t attribute;
};

// Compares the whole screen with blanks in light grey and the segments.
void ExpectScreen(const Grid& grid, const std::vector<Segment>& segments) {
    ASSERT_EQ(grid.columns, Columns);
    ASSERT_EQ(grid.rows, Rows);
    std::vector<std::vector<Cell>> expected(Rows, std::vector<Cell>(Columns, Cell{BlankCharacter, 0x07}));
    for (const Segment& segment : segments) {
        int place = (segment.row - 1) * Columns;
        for (char byte : segment.text) {
            expected[place / Columns][place % Columns] =
                Cell{static_cast<std::uint8_t>(byte), segment.attribute};
            ++place;
        }
    }
    for (int row = 0; row < Rows; ++row) {
        bool same = true;
        for (int column = 0; column < Columns; ++column) {
            same = same && grid.cells[row][column] == expected[row][column];
        }
        if (same) continue;
        std::string wanted;
        std::string wantedAttributes;
        std::string gotAttributes;
        for (int column = 0; column < Columns; ++column) {
            wanted.push_back(static_cast<char>(expected[row][column].character));
            wantedAttributes += std::to_string(expected[row][column].attribute) + " ";
            gotAttributes += std::to_string(grid.cells[row][column].attribute) + " ";
        }
        ADD_FAILURE() << "row " << row + 1 << "\n  shows      [" << RowText(grid, row) << "]\n  should show ["
                      << wanted.substr(0, wanted.find_last_not_of(' ') + 1) << "]\n  attributes "
                      << gotAttributes << "\n  should be  " << wantedAttributes;
    }
}

const std::string ThreeLines = "apple pie\r\nbanana\r\napple apple\r\n";

class Scan : public testing::Test {
protected:
    void TearDown() override { PendingIoError = 0; }

    // Sets up the file, the arguments and the console, and leaves junk on
    // the screen for the scan to clear.
    void Prepare(const std::string& content, const std::string& name = "a.txt",
                 const std::string& word = "apple", bool isConsole = true) {
        PendingIoError = 0;
        StandardError.clear();
        ResetFakeFile(content);
        ResetMemoryDevice(isConsole ? DeviceKind::Screen : DeviceKind::None, Columns, Rows);
        FileName = name;
        TargetWord = word;
        StartConsole();
        SetTextColour(9);
        WriteText(std::string(Columns * 10, 'X'));
        SetTextColour(LightGrey);
        Device.shows = 0;
        Device.watchedRow = 4;  // the progress line's, row 5 on the screen
        Device.watched.clear();
    }

    const Grid& Screen() {
        if (Device.shows == 0 && Device.closes == 0) ADD_FAILURE() << "nothing was shown";
        return *Device.screen;
    }

    // A colour change shows nothing by itself; exit processing hands the
    // device the colour the program ended in.
    std::uint8_t ClosingAttribute() {
        FinishConsole();
        return Device.closingAttribute;
    }

    void ExpectCursor(int column, int row) {
        EXPECT_EQ(Screen().cursorColumn, column - 1);
        EXPECT_EQ(Screen().cursorRow, row - 1);
    }
};

TEST_F(Scan, ThreeLineExample) {
    Prepare(ThreeLines);
    EXPECT_EQ(RunScan(), ScanSucceeded);
    EXPECT_EQ(MatchCount, 2);
    ExpectScreen(Screen(),
                 {{3, Expected::Title, 7}, {5, Progress(3, "A.TXT"), 12}, {7, "\"apple\" count: 2", 14}});
    ExpectCursor(1, 8);
    EXPECT_EQ(ClosingAttribute(), LightGrey);
    EXPECT_EQ(FakeFile.openedName, "a.txt") << "opened as typed";
    EXPECT_EQ(FakeFile.closeCalls, 1);
    EXPECT_EQ(FakeFile.misuses, 0);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(StandardError, "");
    // Every line's progress text reached the screen in turn.
    EXPECT_EQ(Device.watched, (std::vector<std::string>{"", Progress(1, "A.TXT"), Progress(2, "A.TXT"),
                                                        Progress(3, "A.TXT")}));
}

struct LayoutCase {
    const char* name;
    std::string content;
    std::string fileName;
    std::string word;
    std::string progress;  // on row 5 and on, "" when no line was read
    int reportRow;
    std::string report;
    int cursorRow;
};

TEST_F(Scan, ReportStandsTwoLineEndsBelowTheProgressText) {
    const std::string name55 = std::string(51, 'n') + ".txt";
    const std::string name80 = std::string(76, 'm') + ".txt";
    const std::string word255(255, 'w');
    const std::vector<LayoutCase> cases = {
        {"empty file", "", "a.txt", "apple", "", 6, "\"apple\" count: 0", 7},
        {"Ctrl-Z first",
         "\x1a"
         "apple\n",
         "a.txt", "apple", "", 6, "\"apple\" count: 0", 7},
        {"one CR LF", "\r\n", "a.txt", "apple", Progress(1, "A.TXT"), 7, "\"apple\" count: 0", 8},
        {"name shown upper-cased, digits and high bytes kept", "Apple\nab\rcd\n", "caf\xe9-2.txt", "abcd",
         Progress(2, "CAF\xe9-2.TXT"), 7, "\"abcd\" count: 1", 8},
        {"progress text filling row 5", "x\n", name55, "apple", Progress(1, std::string(51, 'N') + ".TXT"), 8,
         "\"apple\" count: 0", 9},
        {"progress text running over", "x\n", name80, "apple", Progress(1, std::string(76, 'M') + ".TXT"), 8,
         "\"apple\" count: 0", 9},
        {"255-byte word: the whole report, over four rows", word255 + "\n" + word255, "a.txt", word255,
         Progress(2, "A.TXT"), 7, "\"" + word255 + "\" count: 2", 11},
    };
    for (const LayoutCase& test : cases) {
        SCOPED_TRACE(test.name);
        Prepare(test.content, test.fileName, test.word);
        EXPECT_EQ(RunScan(), ScanSucceeded);
        std::vector<Segment> segments = {{3, Expected::Title, 7}, {test.reportRow, test.report, 14}};
        if (!test.progress.empty()) segments.push_back({5, test.progress, 12});
        ExpectScreen(Screen(), segments);
        ExpectCursor(1, test.cursorRow);
        EXPECT_EQ(FakeFile.openedName, test.fileName);
    }
}

struct ReadFailureCase {
    const char* name;
    std::string content;
    int failingRead;
    int failedLine;
    std::string shownProgress;  // left on row 5 by the last line shown
    int messageRow;
    std::int64_t matches;
    int closeError = 0;  // the close fails too: the read's failure, the cause, is shown
};

std::string Line(const std::string& start, char fill, int length) {
    return start + std::string(static_cast<std::size_t>(length) - start.size(), fill) + "\n";
}

TEST_F(Scan, ReadFailingMidFileReplacesTheReport) {
    // Lines of 100 bytes: line 3 starts in block 2 and goes on in block 3.
    const std::string hundreds =
        Line("apple", '.', 99) + Line("", 'b', 99) + Line("apple", 'c', 99) + Line("apple", 'd', 99);
    // Lines of 64 bytes: block 2 ends with line 2.
    const std::string sixtyFours = Line("apple", '.', 63) + Line("", 'b', 63) + Line("apple", 'c', 63);
    const std::vector<ReadFailureCase> cases = {
        // The turn goes on without its text; the part read is still counted.
        {"inside a line", hundreds, 3, 3, Progress(2, "A.TXT"), 7, 2},
        {"inside the end test", sixtyFours, 2, 3, Progress(2, "A.TXT"), 7, 1},
        {"the first read", ThreeLines, 1, 1, "", 6, 0},
        {"inside the skip of the first line", Line("apple", 'e', 300), 3, 1, "", 7, 1},
        {"inside a line, then the close", hundreds, 3, 3, Progress(2, "A.TXT"), 7, 2, ENOSPC},
    };
    for (const ReadFailureCase& test : cases) {
        SCOPED_TRACE(test.name);
        Prepare(test.content);
        FakeFile.failingRead = test.failingRead;
        FakeFile.readError = EIO;
        FakeFile.closeError = test.closeError;
        EXPECT_EQ(RunScan(), ScanFailed);
        EXPECT_EQ(MatchCount, test.matches);
        const std::string message =
            "Cannot read a.txt at line " + std::to_string(test.failedLine) + ": Input/output error";
        std::vector<Segment> segments = {{3, Expected::Title, 7}, {test.messageRow, message, 12}};
        if (!test.shownProgress.empty()) segments.push_back({5, test.shownProgress, 12});
        ExpectScreen(Screen(), segments);
        ExpectCursor(1, test.messageRow + 1);
        EXPECT_EQ(ClosingAttribute(), LightGrey);
        EXPECT_EQ(static_cast<int>(FakeFile.readCapacities.size()), test.failingRead);
        EXPECT_EQ(FakeFile.closeCalls, 1) << "the file is closed all the same";
        EXPECT_EQ(PendingIoError, 0);
        EXPECT_EQ(StandardError, "");
    }
}

TEST_F(Scan, FailingCloseReplacesTheReport) {
    Prepare(ThreeLines);
    FakeFile.closeError = EIO;
    EXPECT_EQ(RunScan(), ScanFailed);
    EXPECT_EQ(MatchCount, 2);
    ExpectScreen(Screen(), {{3, Expected::Title, 7},
                            {5, Progress(3, "A.TXT"), 12},
                            {7, "Cannot close a.txt: Input/output error", 12}});
    ExpectCursor(1, 8);
    EXPECT_EQ(ClosingAttribute(), LightGrey);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(StandardError, "");
}

TEST_F(Scan, FailingOpenShowsTheReasonBelowTheTitle) {
    const std::vector<std::pair<int, std::string>> cases = {
        {ENOENT, "No such file or directory"},
        {EISDIR, "Is a directory"},
        {EACCES, "Permission denied"},
    };
    for (const auto& [code, reason] : cases) {
        SCOPED_TRACE(reason);
        Prepare(ThreeLines, "My notes.txt");
        FakeFile.openError = code;
        EXPECT_EQ(RunScan(), ScanFailed);
        ExpectScreen(Screen(), {{3, Expected::Title, 7}, {5, "Cannot open My notes.txt: " + reason, 12}});
        ExpectCursor(1, 6);
        EXPECT_EQ(ClosingAttribute(), LightGrey);
        EXPECT_TRUE(FakeFile.readCapacities.empty());
        EXPECT_EQ(FakeFile.misuses, 0);
        EXPECT_EQ(PendingIoError, 0);
        EXPECT_EQ(StandardError, "");
    }
}

TEST_F(Scan, WithoutAConsoleFailuresGoToStandardError) {
    struct NoConsoleCase {
        const char* name;
        std::string fileName;
        int openError;
        int failingRead;
        int closeError;
        std::string line;
    };
    const std::vector<NoConsoleCase> cases = {
        {"open", "bad\x1b[2Jname\xe9\n.txt", ENOENT, 0, 0,
         "zorvik: cannot open bad\\x1B[2Jname\\xE9\\x0A.txt: No such file or directory\n"},
        {"read", "a.txt", 0, 2, 0, "zorvik: cannot read a.txt at line 1: Input/output error\n"},
        {"close", "a.txt", 0, 0, EIO, "zorvik: cannot close a.txt: Input/output error\n"},
        {"read, then the close", "a.txt", 0, 2, ENOSPC,
         "zorvik: cannot read a.txt at line 1: Input/output error\n"},
    };
    for (const NoConsoleCase& test : cases) {
        SCOPED_TRACE(test.name);
        Prepare(std::string(200, 'a') + "\n", test.fileName, "apple", false);
        FakeFile.openError = test.openError;
        FakeFile.failingRead = test.failingRead;
        FakeFile.readError = EIO;
        FakeFile.closeError = test.closeError;
        EXPECT_EQ(RunScan(), ScanFailed);
        EXPECT_EQ(StandardError, test.line);
        EXPECT_EQ(Device.shows, 0) << "nothing goes to the device";
        EXPECT_EQ(PendingIoError, 0);
    }
}

// The console output is a text stream like the file: once a write to it
// fails (a terminal that went away, a descriptor open for reading only) the
// failure is pending, so the scan reads nothing more and ends as a failure,
// said on standard error since the terminal cannot say it.
TEST_F(Scan, AFailedWriteToTheConsoleEndsTheScan) {
    struct ConsoleFailureCase {
        const char* name;
        int failingUpdate;  // see MemoryDevice
        std::string fileName;
        int openError;
        std::string line;  // on standard error
        std::string content;
        int reads;
    };
    // 2,000 lines of 64 bytes: two lines a block.
    std::string lines;
    for (int line = 0; line < 2000; ++line) lines += Line(line < 3 ? "apple" : "", 'x', 63);
    const std::string terminal = "zorvik: cannot write to the terminal: Input/output error\n";
    // The updates: the clear, the move to row 3, the title, then a move to
    // row 5 and the progress text for each line, then the line ends.
    const std::vector<ConsoleFailureCase> cases = {
        {"the clear", 1, "a.txt", 0, terminal, lines, 0},
        {"the title", 3, "a.txt", 0, terminal, lines, 0},
        {"the progress text of line 3", 9, "a.txt", 0, terminal, lines, 2},
        {"the line ends after the scan", 10, "a.txt", 0, terminal, ThreeLines, 2},
        {"the clear, with a file that does not open", 1, "gone.txt", ENOENT,
         "zorvik: cannot open gone.txt: No such file or directory\n", lines, 0},
    };
    for (const ConsoleFailureCase& test : cases) {
        SCOPED_TRACE(test.name);
        Prepare(test.content, test.fileName);
        FakeFile.openError = test.openError;
        Device.updates = 0;
        Device.failingUpdate = test.failingUpdate;
        Device.failure = EIO;
        EXPECT_EQ(RunScan(), ScanFailed);
        EXPECT_EQ(StandardError, test.line);
        EXPECT_EQ(static_cast<int>(FakeFile.readCapacities.size()), test.reads)
            << "the scan read on after the console failed";
        EXPECT_EQ(FakeFile.closeCalls, test.openError == 0 ? 1 : 0);
        EXPECT_EQ(PendingIoError, 0);
        EXPECT_EQ(ConsoleWriteFailure(), EIO);
    }
}

// A read of a FIFO or a terminal that a signal cut short is no failure: the
// console is given its chance to draw (a repaint after a stop) and the read
// goes on.
TEST_F(Scan, AReadCutShortBySignalsGoesOn) {
    Prepare(ThreeLines);
    FakeFile.interruptions = 3;
    EXPECT_EQ(RunScan(), ScanSucceeded);
    EXPECT_EQ(MatchCount, 2);
    EXPECT_EQ(Device.refreshes, 3);
    ExpectScreen(Screen(),
                 {{3, Expected::Title, 7}, {5, Progress(3, "A.TXT"), 12}, {7, "\"apple\" count: 2", 14}});
    EXPECT_EQ(StandardError, "");
}

// A terminal that cannot place its cursor takes plain lines: no control
// sequence, each line ended with CR LF, the progress text of the first line
// at once and then held back until a rewrite is due (the device asked once
// to wake the program for it), ending on the last line's, bytes outside
// printable ASCII as '?' (but the four the screen acts on). The rate itself
// is plain_lines_test's; a scan of three lines that took a quarter of a
// second would rewrite line 2 as well.
TEST_F(Scan, APlainTerminalGetsPlainLines) {
    struct PlainCase {
        const char* name;
        std::string content;
        std::string fileName;
        int status;
        std::string plain;
        std::string plainIfSlow;  // when line 2 came a quarter of a second late
        std::size_t wakes;
    };
    const std::string title = Expected::Title + "\r\n";
    const std::string threeLinesEnd = "\r" + Progress(3, "A.TXT") + "\r\n\r\n\"apple\" count: 2\r\n";
    const std::vector<PlainCase> cases = {
        {"three lines: the first at once, the last at the line end", ThreeLines, "a.txt", ScanSucceeded,
         title + "\r" + Progress(1, "A.TXT") + threeLinesEnd,
         title + "\r" + Progress(1, "A.TXT") + "\r" + Progress(2, "A.TXT") + threeLinesEnd, 1},
        {"an empty file", "", "a.txt", ScanSucceeded, title + "\r\n\r\n\"apple\" count: 0\r\n", "", 0},
        {"ESC, TAB, DEL, ~ and high bytes in the name", "apple\n", "a\x1b[2J\t\x7f~\xe9.txt", ScanSucceeded,
         title + "\r" + Progress(1, "A?[2J??~?.TXT") + "\r\n\r\n\"apple\" count: 1\r\n", "", 0},
        {"a file that does not open", "", "gone.txt", ScanFailed,
         title + "Cannot open gone.txt: No such file or directory\r\n", "", 0},
    };
    for (const PlainCase& test : cases) {
        SCOPED_TRACE(test.name);
        PendingIoError = 0;
        StandardError.clear();
        ResetFakeFile(test.content);
        if (test.status == ScanFailed) FakeFile.openError = ENOENT;
        ResetMemoryDevice(DeviceKind::PlainLines, Columns, Rows);
        FileName = test.fileName;
        TargetWord = "apple";
        StartConsole();
        EXPECT_TRUE(OutputIsConsole());
        EXPECT_EQ(RunScan(), test.status);
        if (test.plainIfSlow.empty() || Device.plain != test.plainIfSlow) {
            EXPECT_EQ(Printable(Device.plain), Printable(test.plain));
            EXPECT_EQ(Device.wakes.size(), test.wakes);
        }
        for (const int wake : Device.wakes) EXPECT_TRUE(wake > 0 && wake <= 250) << wake;
        EXPECT_EQ(Device.shows, 0) << "a plain terminal is drawn nothing";
        EXPECT_EQ(StandardError, "");
    }
}

TEST_F(Scan, WithoutAConsoleANormalScanWritesNothing) {
    Prepare(ThreeLines, "a.txt", "apple", false);
    EXPECT_EQ(RunScan(), ScanSucceeded);
    EXPECT_EQ(MatchCount, 2);
    EXPECT_EQ(LineNumber, 4);
    EXPECT_EQ(StandardError, "");
    EXPECT_EQ(Device.shows, 0);
    EXPECT_EQ(FakeFile.closeCalls, 1);
}

}  // namespace
