// The POSIX terminal device under the real scan: how many writes it makes and
// how many bytes each progress update takes, with the bytes played into
// libvterm after every write. The test records the writes in place of the
// descriptor; standard output is a pseudo-terminal only while the device
// measures it.

#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/process.h"
#include "app/program.h"
#include "console/console.h"
#include "tests/support/cursor_placements.h"
#include "tests/support/expected_texts.h"
#include "tests/support/fake_file.h"
#include "tests/support/terminal_replay.h"
#include "textio/io_error.h"
#include "textio/write_posix.h"

std::string FileName;
std::string TargetWord;

namespace {
std::vector<std::string> Writes;
// The write, counted from 1, that fails with EIO; 0: none.
std::size_t FailingWrite = 0;
// What went to standard error, when a case expects something there.
bool StandardErrorExpected = false;
std::string StandardError;
}  // namespace

int WriteAll(int, std::string_view bytes) {
    Writes.emplace_back(bytes);
    return Writes.size() == FailingWrite ? EIO : 0;
}
void WriteStandardError(std::string_view bytes) {
    if (!StandardErrorExpected) ADD_FAILURE() << "nothing goes to standard error";
    StandardError.append(bytes);
}

namespace {

constexpr int Columns = 80;
constexpr int Rows = 24;

// A pseudo-terminal of 80 x 24, open while this lives: standard output is its
// slave side while the console acts, so the device measures it again on a
// resize.
struct KeptTerminal {
    int master = -1;
    int slave = -1;
    KeptTerminal() {
        winsize size{};
        size.ws_col = Columns;
        size.ws_row = Rows;
        openpty(&master, &slave, nullptr, nullptr, &size);
    }
    ~KeptTerminal() {
        close(slave);
        close(master);
    }
    template <typename Action>
    void Act(Action action) {
        std::fflush(stdout);
        const int saved = dup(STDOUT_FILENO);
        dup2(slave, STDOUT_FILENO);
        action();
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    void Resize(int columns, int rows) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ioctl(master, TIOCSWINSZ, &size);
    }
};

// Starts the console with standard output on a pseudo-terminal of 80 x 24.
void StartOnTerminal() {
    KeptTerminal pty;
    ASSERT_GE(pty.master, 0);
    pty.Act([] { StartConsole(); });
    ASSERT_TRUE(OutputIsConsole());
}

std::string RowText(const EmulatedTerminal& terminal, int row) {
    const TerminalPicture picture = TakePicture(terminal);
    std::string text;
    for (int column = 0; column < picture.columns; ++column) {
        const std::uint32_t code =
            picture.cells[static_cast<std::size_t>((row - 1) * picture.columns + column)].chars[0];
        text.push_back(code == 0 ? ' ' : static_cast<char>(code));
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

VTermPos Cursor(const EmulatedTerminal& terminal) {
    VTermPos cursor{};
    vterm_state_get_cursorpos(terminal.state, &cursor);
    return cursor;
}

class TerminalWrites : public testing::Test {
protected:
    void SetUp() override {
        PendingIoError = 0;
        Writes.clear();
    }
    void TearDown() override {
        PendingIoError = 0;
        FailingWrite = 0;
        StandardErrorExpected = false;
    }
};

struct ProgressCase {
    const char* name;
    std::string fileName;
    int lines;
    double averageBytes;  // at most, per progress update
};

TEST_F(TerminalWrites, EveryProgressUpdateIsOneShortWrite) {
    const std::vector<ProgressCase> cases = {
        // The number grows to 2, 3 and 4 digits; an update restores the cursor
        // saved at the last digit and writes the digits that change.
        {"short name", "a.txt", 1200, 12.0},
        // The move to the end of the text goes to the next row.
        {"text over two rows", std::string(70, 'n') + ".txt", 150, 16.0},
    };
    for (const ProgressCase& test : cases) {
        SCOPED_TRACE(test.name);
        Writes.clear();
        std::string content;
        for (int line = 1; line <= test.lines; ++line) content += line % 3 == 0 ? "an apple\n" : "a pear\n";
        ResetFakeFile(content);
        FileName = test.fileName;
        TargetWord = "apple";
        StartOnTerminal();
        ASSERT_EQ(RunScan(), ScanSucceeded);
        FinishConsole();

        // The clear, the title, one write per line and the report; the two
        // empty lines before it only move the cursor and go out with it.
        ASSERT_EQ(Writes.size(), static_cast<std::size_t>(test.lines) + 3);
        EmulatedTerminal terminal(Columns, Rows);
        FeedTerminal(terminal, Writes[0] + Writes[1]);
        std::size_t progressBytes = 0;
        for (int line = 1; line <= test.lines; ++line) {
            const std::string& bytes = Writes[static_cast<std::size_t>(line) + 1];
            progressBytes += bytes.size();
            // A placement on row 5, or a restore of the cursor the renderer saved.
            const bool absolute = bytes.rfind("\x1b[5;", 0) == 0 || bytes.rfind("\x1b\x38", 0) == 0;
            ASSERT_TRUE(absolute) << "line " << line
                                  << ": starts with an absolute step: " << Printable(bytes);
            FeedTerminal(terminal, bytes);
            const std::string text = ProgressFor(line, test.fileName);
            const std::string shown =
                RowText(terminal, 5) + (text.size() > Columns ? RowText(terminal, 6) : "");
            ASSERT_EQ(shown, text) << "line " << line;
            const VTermPos cursor = Cursor(terminal);
            ASSERT_EQ(cursor.row * Columns + cursor.col, 4 * Columns + static_cast<int>(text.size()))
                << "line " << line << ": the cursor ends after the text";
        }
        const double average = static_cast<double>(progressBytes) / test.lines;
        EXPECT_LE(average, test.averageBytes) << "bytes per progress update";
        for (std::size_t index = static_cast<std::size_t>(test.lines) + 2; index < Writes.size(); ++index) {
            FeedTerminal(terminal, Writes[index]);
        }
        // The report two line ends below the end of the progress text.
        const int reportRow = test.fileName.size() + 25 > Columns ? 8 : 7;
        EXPECT_EQ(RowText(terminal, reportRow), "\"apple\" count: " + std::to_string(test.lines / 3));
    }
}

TEST_F(TerminalWrites, ACursorMoveAloneWaitsForTheNextWriteOrTheEnd) {
    StartOnTerminal();
    ClearScreen();
    ASSERT_EQ(Writes.size(), 1u);
    MoveCursor(3, 2);
    EXPECT_EQ(Writes.size(), 1u) << "no write of its own";
    MoveCursor(4, 6);
    WriteText("x");
    ASSERT_EQ(Writes.size(), 2u);
    EXPECT_EQ(Writes[1].rfind("\x1b[6;4H", 0), 0u);
    MoveCursor(7, 9);
    EXPECT_EQ(Writes.size(), 2u);
    FinishConsole();
    ASSERT_EQ(Writes.size(), 3u);
    EmulatedTerminal terminal(Columns, Rows);
    for (const std::string& bytes : Writes) FeedTerminal(terminal, bytes);
    EXPECT_EQ(Cursor(terminal).row, 8);
    EXPECT_EQ(Cursor(terminal).col, 6);
    EXPECT_EQ(RowText(terminal, 6), "   x");
}

struct DisturbanceCase {
    const char* name;
    int signal;
    int columns;  // the terminal's size when the signal comes
    int rows;
};

// Continued after a stop, or resized: the signal only notes it, a cursor move
// alone still waits, and the next update draws the whole grid over whatever
// the terminal shows, as much of it as fits; the one after is small again.
TEST_F(TerminalWrites, AfterContinueOrResizeTheNextUpdateDrawsTheWholeGrid) {
    const std::vector<DisturbanceCase> cases = {
        {"continued", SIGCONT, Columns, Rows},
        {"made smaller", SIGWINCH, 30, 8},
        // The progress line's row 5 just below the last row.
        {"made four rows", SIGWINCH, 30, 4},
        {"made one cell", SIGWINCH, 1, 1},
        {"made larger", SIGWINCH, 100, 30},
        // A run in the background is not told of a resize: SIGWINCH goes to
        // the foreground, and `fg` sends only SIGCONT.
        {"continued after a resize it was not told of", SIGCONT, 30, 8},
    };
    for (const DisturbanceCase& test : cases) {
        SCOPED_TRACE(test.name);
        KeptTerminal pty;
        ASSERT_GE(pty.master, 0);
        pty.Act([] { StartConsole(); });
        ASSERT_TRUE(OutputIsConsole());
        pty.Act([] {
            ClearScreen();
            MoveCursor(1, 3);
            WriteLine("Zorvik");
            MoveCursor(1, 5);
            WriteText("Processing line #1");
        });
        Writes.clear();
        pty.Resize(test.columns, test.rows);
        std::raise(test.signal);
        pty.Act([] { MoveCursor(1, 5); });
        EXPECT_TRUE(Writes.empty()) << "written before the next update";
        pty.Act([] { WriteText("Processing line #2"); });
        ASSERT_EQ(Writes.size(), 1u);

        EmulatedTerminal terminal(test.columns, test.rows);
        PrefillTerminal(terminal);  // the shell's lines, or cells a resize reflowed
        FeedTerminal(terminal, Writes[0]);
        EXPECT_EQ(PlacementPastEdge(Writes[0], test.columns, test.rows), "");
        // The grid's part of the terminal; a larger one keeps the rest as it was.
        const auto width = static_cast<std::size_t>(std::min(Columns, test.columns));
        for (int row = 1; row <= std::min(Rows, test.rows); ++row) {
            const std::string expected = row == 3   ? std::string("Zorvik").substr(0, width)
                                         : row == 5 ? std::string("Processing line #2").substr(0, width)
                                                    : std::string();
            std::string shown = RowText(terminal, row).substr(0, width);
            shown.erase(shown.find_last_not_of(' ') + 1);
            EXPECT_EQ(shown, expected) << "row " << row;
        }
        const VTermPos cursor = Cursor(terminal);
        EXPECT_EQ(cursor.row + 1, std::min(5, test.rows));
        EXPECT_EQ(cursor.col + 1, std::min(19, test.columns));

        pty.Act([] {
            MoveCursor(1, 5);
            WriteText("Processing line #3");
        });
        ASSERT_EQ(Writes.size(), 2u);
        EXPECT_EQ(Writes[1].find("\x1b[2J"), std::string::npos) << "repainted twice";
        pty.Act([] { FinishConsole(); });
        if (test.rows >= 5) {
            EXPECT_EQ(Writes.size(), 2u) << "a write at the end with nothing to carry";
        } else {
            // The program cursor lies below the terminal's last row: the end
            // shows the rows that end with the cursor's, the text wrapped at
            // the terminal's width (in one cell, the cell after the text).
            ASSERT_EQ(Writes.size(), 3u) << "the end left the cursor's row out of view";
            EmulatedTerminal last(test.columns, test.rows);
            FeedTerminal(last, Writes[2]);
            const std::string text = "Processing line #3";
            const std::size_t cursorPiece = text.size() / width * width;
            EXPECT_EQ(RowText(last, test.rows), text.substr(std::min(cursorPiece, text.size()), width));
        }
        Writes.clear();
    }
}

// The terminal made narrower after the last update, so that only the end's
// note of the resize tells it: the end is laid out for the new size, the
// count whole over two rows with the cursor's row below it.
TEST_F(TerminalWrites, ResizedAfterTheLastUpdateTheEndShowsTheCountWhole) {
    KeptTerminal pty;
    ASSERT_GE(pty.master, 0);
    pty.Act([] {
        StartConsole();
        ClearScreen();
        MoveCursor(1, 3);
        WriteLine("Zorvik");
        MoveCursor(1, 5);
        WriteText("Processing line #239628 of BIG.TXT...");
        WriteLine("");
        WriteLine("");
        WriteLine("\"apple\" count: 119814");
    });
    Writes.clear();
    pty.Resize(20, 3);
    std::raise(SIGWINCH);
    EXPECT_TRUE(Writes.empty());
    pty.Act([] { FinishConsole(); });
    ASSERT_EQ(Writes.size(), 1u);
    EmulatedTerminal terminal(20, 3);
    PrefillTerminal(terminal);
    FeedTerminal(terminal, Writes[0]);
    EXPECT_EQ(PlacementPastEdge(Writes[0], 20, 3), "");
    EXPECT_EQ(RowText(terminal, 1), "\"apple\" count: 11981");
    EXPECT_EQ(RowText(terminal, 2), "4");
    EXPECT_EQ(RowText(terminal, 3), "");
    EXPECT_EQ(Cursor(terminal).row, 2);
    EXPECT_EQ(Cursor(terminal).col, 0);
}

// A signal after the last update: the end draws the whole grid once more and
// leaves the cursor on the program cursor.
TEST_F(TerminalWrites, ContinuedAfterTheLastUpdateRepaintsAtTheEnd) {
    KeptTerminal pty;
    ASSERT_GE(pty.master, 0);
    pty.Act([] {
        StartConsole();
        ClearScreen();
        MoveCursor(1, 3);
        WriteLine("Zorvik");
    });
    Writes.clear();
    std::raise(SIGCONT);
    EXPECT_TRUE(Writes.empty());
    pty.Act([] { FinishConsole(); });
    ASSERT_EQ(Writes.size(), 1u);
    EmulatedTerminal terminal(Columns, Rows);
    PrefillTerminal(terminal);
    FeedTerminal(terminal, Writes[0]);
    EXPECT_EQ(RowText(terminal, 3), "Zorvik");
    EXPECT_EQ(RowText(terminal, 1), "");
    EXPECT_EQ(RowText(terminal, Rows), "");
    EXPECT_EQ(Cursor(terminal).row, 3);
    EXPECT_EQ(Cursor(terminal).col, 0);
}

// Once a write to the terminal failed, nothing more is written to it: not
// the rest of the scan, not its failure, not the repaint a continue asks for
// at the end. The failure goes to standard error.
TEST_F(TerminalWrites, NothingIsWrittenAfterAWriteThatFailed) {
    struct Case {
        const char* name;
        std::size_t failingWrite;
    };
    const Case cases[] = {{"the clear", 1}, {"the title", 2}, {"a progress update", 10}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Writes.clear();
        StandardError.clear();
        StandardErrorExpected = true;
        FailingWrite = test.failingWrite;
        PendingIoError = 0;
        std::string content;
        for (int line = 0; line < 100; ++line) content += "an apple\n";
        ResetFakeFile(content);
        FileName = "a.txt";
        TargetWord = "apple";
        KeptTerminal pty;
        ASSERT_GE(pty.master, 0);
        int status = 0;
        pty.Act([&status] {
            StartConsole();
            status = RunScan();
            std::raise(SIGCONT);
            FinishConsole();
        });
        EXPECT_EQ(status, ScanFailed);
        EXPECT_EQ(Writes.size(), test.failingWrite) << "writes after the one that failed";
        EXPECT_EQ(StandardError, "zorvik: cannot write to the terminal: Input/output error\n");
    }
}

}  // namespace
