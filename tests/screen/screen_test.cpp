// Screen tests: the real program runs on a pseudo-terminal whose output feeds
// a terminal emulator, and each test asserts on what that terminal shows at
// the end (text, colours, cursor), on the exit status and on the raw bytes.
//
// The program under test comes from the command line, after gtest's own flags:
//
//   zorvik_screen_tests [gtest flags] --program <path>
//                       [--program-prefix <arg>]... [--windows]
//
//   --program <path>        the program to run (required when tests run)
//   --program-prefix <arg>  a word put before the program, once per flag, in
//                           order; e.g. --program-prefix wine64 runs
//                           "wine64 <path> <arguments>"
//   --windows               the program is the Windows build: results that
//                           only the POSIX build can give (the system's own
//                           error texts, the terminal's default colours) are
//                           compared in the Windows build's terms, and what
//                           the Windows console cannot show is skipped with
//                           the reason.
//
// tests/screen/CMakeLists.txt registers the POSIX run; zorvik_screen_tests()
// there registers another run of the same binary with other flags.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/fuzz/grid_model.h"
#include "tests/support/cp437_expected.h"
#include "tests/support/cursor_placements.h"
#include "tests/support/expected_texts.h"
#include "tests/support/pty_screen.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_seed.h"
#include "textio/write_posix.h"

namespace {

std::vector<std::string> ProgramCommand;  // the prefix words, then the program
bool WindowsRun = false;

using Expected::Title;
using Expected::UsageLine;

constexpr int LightGrey = 7;
constexpr int LightRed = 12;
constexpr int Yellow = 14;

// 255 lower-case letters: the longest name a file system takes.
std::string LongName() { return Pattern(255); }

std::string Report(const std::string& word, long long count) {
    return "\"" + word + "\" count: " + std::to_string(count);
}

// The system's words for an error code that `shown` gives after `start`:
// those of glibc, or of musl where they differ (the program under test may
// be linked with either), as far as they match; glibc's when none does, for
// the failure message.
std::string SystemWords(const std::string& shown, const std::string& start, int code) {
    std::vector<std::string> words = {std::strerror(code)};
    if (code == EIO) words.emplace_back("I/O error");
    if (code == ENAMETOOLONG) words.emplace_back("Filename too long");
    for (const std::string& candidate : words) {
        if (shown.compare(0, start.size(), start) == 0 &&
            shown.compare(start.size(), candidate.size(), candidate) == 0)
            return candidate;
    }
    return words.front();
}

// How the run ended and what the screen holds, for failure messages.
std::string Describe(const PtyResult& result) {
    std::ostringstream text;
    if (!result.failure.empty()) text << "harness failure: " << result.failure << "\n";
    if (result.timedOut) text << "timed out and killed\n";
    if (result.exited) text << "exit status " << result.exitStatus << "\n";
    if (result.signalled) text << "killed by signal " << result.signalNumber << "\n";
    text << "cursor column " << result.screen.cursorColumn << " row " << result.screen.cursorRow << "\n";
    for (int row = 1; row <= result.screen.rows; ++row) {
        const std::string shown = RowText(result.screen, row);
        if (!shown.empty()) text << "row " << row << ": " << Printable(shown.substr(0, 120)) << "\n";
    }
    text << result.output.size() << " bytes written to the terminal";
    if (!result.standardError.empty()) text << "\nstandard error: " << Printable(result.standardError);
    return text.str();
}

// On a loaded machine wine now and then starts zorvik.exe without its
// console (the program then draws nothing and says on standard error what it
// would have shown), or ends it before any of its code ran (status 1,
// nothing said). Either way not one byte reached the terminal, on which a
// console always draws: such a run never began as the test meant, and it is
// run again, a few times at most. With standard output a file only the
// second shows, as status 1 with nothing on standard error.
constexpr int MostWineStarts = 5;

bool WineStartFailed(const PtyRequest& request, const PtyResult& result) {
    if (!result.exited || !result.output.empty()) return false;
    if (request.standardOutputFile.empty()) return true;
    return result.exitStatus == 1 && request.captureStandardError && result.standardError.empty();
}

PtyResult RunProgram(const std::vector<std::string>& arguments, PtyRequest request = {}) {
    request.command = ProgramCommand;
    request.command.insert(request.command.end(), arguments.begin(), arguments.end());
    PtyResult result = RunOnPty(request);
    for (int start = 2; WindowsRun && start <= MostWineStarts && WineStartFailed(request, result); ++start) {
        result = RunOnPty(request);
    }
    return result;
}

// The program ended by itself with `status`, and the terminal was left in
// its default colours for whatever the shell writes next.
void ExpectExitStatus(const PtyResult& result, int status) {
    EXPECT_EQ(result.failure, "");
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(result.exited) << "the program did not end by itself";
    EXPECT_EQ(result.exitStatus, status);
    if (!WindowsRun) {
        EXPECT_TRUE(result.screen.penForeground.isDefault) << "foreground left in another colour";
        EXPECT_TRUE(result.screen.penBackground.isDefault) << "background left in another colour";
    }
}

bool IsBlank(const ScreenCell& cell) { return cell.text.empty() || cell.text == U" "; }

// On POSIX the terminal's own default colours stand for light grey on black,
// so those two must come as the defaults, not as indexed colours.
bool HasColours(const ScreenCell& cell, int foreground, int background) {
    if (!WindowsRun) {
        if (cell.foreground.isDefault != (foreground == LightGrey)) return false;
        if (cell.background.isDefault != (background == 0)) return false;
    }
    return ConsoleForeground(cell) == foreground && ConsoleBackground(cell) == background;
}

// Text the program shows from column 1 of a row, in one colour on black.
struct Shown {
    int row;
    std::string text;
    int colour;
    // When false only the start of the row must be `text`; the rest of the
    // row's text is some wording the test cannot know, in the same colour.
    bool exact = true;
};

// A text written from column 1 of `firstRow` on, wrapping every `width` cells.
std::vector<Shown> Wrapped(int firstRow, const std::string& text, int width, int colour) {
    std::vector<Shown> rows;
    for (std::size_t start = 0; start < text.size(); start += static_cast<std::size_t>(width)) {
        rows.push_back(Shown{firstRow++, text.substr(start, static_cast<std::size_t>(width)), colour});
    }
    return rows;
}

std::string GridRowText(const Screen& screen, int row, int gridColumns) {
    std::string text = RowText(screen, row).substr(0, static_cast<std::size_t>(gridColumns));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The grid part of the screen shows the listed texts and nothing else: every
// other cell is a blank in the start-up colours (light grey on black).
void ExpectGrid(const Screen& screen, const std::vector<Shown>& shown, int gridColumns, int gridRows) {
    ASSERT_GE(screen.rows, gridRows);
    ASSERT_GE(screen.columns, gridColumns);
    for (int row = 1; row <= gridRows; ++row) {
        const Shown* expected = nullptr;
        for (const Shown& candidate : shown) {
            if (candidate.row == row) expected = &candidate;
        }
        const std::string text = GridRowText(screen, row, gridColumns);
        std::size_t textEnd = 0;
        if (expected == nullptr) {
            EXPECT_EQ(Printable(text), "") << "row " << row << " should be empty";
        } else if (expected->exact) {
            // Blanks at the end of a text show no glyph, only their colour.
            std::string visible = expected->text;
            while (!visible.empty() && visible.back() == ' ') visible.pop_back();
            EXPECT_EQ(Printable(text), Printable(visible)) << "row " << row;
            textEnd = expected->text.size();
        } else {
            EXPECT_EQ(Printable(text.substr(0, expected->text.size())), Printable(expected->text))
                << "row " << row;
            EXPECT_GT(text.size(), expected->text.size()) << "row " << row << " ends too early";
            textEnd = text.size();
        }
        for (int column = 1; column <= gridColumns; ++column) {
            const ScreenCell& cell = screen.At(column, row);
            const bool inText = static_cast<std::size_t>(column) <= textEnd;
            const int colour = inText ? expected->colour : LightGrey;
            if (!HasColours(cell, colour, 0) || (!inText && !IsBlank(cell))) {
                ADD_FAILURE() << "row " << row << " column " << column << ": expected "
                              << (inText ? "text" : "a blank") << " in colour " << colour
                              << " on 0, found console colour " << ConsoleForeground(cell) << " on "
                              << ConsoleBackground(cell)
                              << (cell.foreground.isDefault ? " (default foreground)" : "")
                              << (cell.background.isDefault ? " (default background)" : "");
                break;  // one report per row is enough
            }
        }
    }
}

void ExpectCursor(const Screen& screen, int column, int row) {
    EXPECT_EQ(screen.cursorColumn, column) << "cursor column";
    EXPECT_EQ(screen.cursorRow, row) << "cursor row";
}

// The end of a scan on 80 x 24 whose progress text fits on row 5: status 0,
// the title, the progress text of the last line, the report two rows below
// and the cursor under it.
void ExpectFinishedScan(const PtyResult& result, long long lines, const std::string& name,
                        const std::string& word, long long count) {
    ExpectExitStatus(result, 0);
    ExpectGrid(result.screen,
               {{3, Title, LightGrey},
                {5, ProgressFor(lines, name), LightRed},
                {7, Report(word, count), Yellow}},
               80, 24);
    ExpectCursor(result.screen, 1, 8);
}

// The bytes reached the terminal without a control function of their own:
// every ESC opens one of the renderer's CSI sequences (parameters of digits
// and semicolons, a letter at the end) or is its cursor save or restore
// (ESC 7, ESC 8), and no other C0 byte than CR, LF, BS and BEL, and no DEL,
// occurs.
void ExpectOnlyOwnControls(const std::string& output) {
    for (std::size_t position = 0; position < output.size(); ++position) {
        const auto byte = static_cast<unsigned char>(output[position]);
        if (byte == 0x1B) {
            std::size_t next = position + 1;
            if (next < output.size() && (output[next] == '7' || output[next] == '8')) {
                position = next;
                continue;
            }
            ASSERT_TRUE(next < output.size() && output[next] == '[')
                << "ESC without CSI at byte " << position;
            ++next;
            while (next < output.size() &&
                   ((output[next] >= '0' && output[next] <= '9') || output[next] == ';')) {
                ++next;
            }
            ASSERT_TRUE(next < output.size() && std::isalpha(static_cast<unsigned char>(output[next])))
                << "malformed CSI at byte " << position << ": " << Printable(output.substr(position, 12));
            position = next;
            continue;
        }
        const bool allowed =
            byte >= 0x20 ? byte != 0x7F : (byte == '\r' || byte == '\n' || byte == '\b' || byte == '\a');
        ASSERT_TRUE(allowed) << "raw control byte " << Printable(std::string(1, output[position]))
                             << " at byte " << position;
    }
}

// The program run on a pseudo-terminal in a temporary directory of its own:
// what every suite here is built on.
class ProgramOnAPty : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(ProgramCommand.empty()) << "run the screen tests with --program <path>";
        ASSERT_EQ(access(ProgramCommand.back().c_str(), R_OK), 0)
            << "no program at " << ProgramCommand.back();
        ASSERT_FALSE(directory.Path().empty()) << "mkdtemp failed";
    }

    // Runs the program with its working directory in the temp directory.
    PtyResult Run(const std::vector<std::string>& arguments, PtyRequest request = {}) {
        request.workingDirectory = directory.Path();
        return RunProgram(arguments, request);
    }

    TempDirectory directory;
};

// ---------------------------------------------------------------- usage screen

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
};

void PrintTo(const UsageCase& value, std::ostream* out) { *out << value.name; }

class UsageScreen : public ProgramOnAPty, public testing::WithParamInterface<UsageCase> {};

TEST_P(UsageScreen, ShowsTitleAndUsageLineAndEndsWithStatus2) {
    PtyRequest request;
    request.prefill = PrefillRows(1, 24, 80);  // the clear must blank every cell
    const PtyResult result = Run(GetParam().arguments, request);
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 2);
    ExpectGrid(result.screen, {{1, Title, LightGrey}, {3, UsageLine, LightGrey}}, 80, 24);
    ExpectCursor(result.screen, 1, 5);
}

INSTANTIATE_TEST_SUITE_P(Arguments, UsageScreen,
                         testing::Values(UsageCase{"NoArgument", {}}, UsageCase{"OneArgument", {"notes.txt"}},
                                         UsageCase{"EmptyFileName", {"", "word"}},
                                         UsageCase{"EmptyWord", {"notes.txt", ""}},
                                         UsageCase{"BothEmpty", {"", ""}}),
                         [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

// ------------------------------------------------------------- terminal sizes

// A 300 x 240 terminal is larger than any grid: the grid is its top-left
// 256 x 234 cells, and the program draws nothing outside them.
class LargeTerminal : public ProgramOnAPty {
protected:
    static constexpr int Rows = 240;
    static constexpr int Columns = 300;
    static constexpr int GridRows = 234;
    static constexpr int GridColumns = 256;

    PtyResult RunLarge(const std::vector<std::string>& arguments) {
        PtyRequest request;
        request.rows = Rows;
        request.columns = Columns;
        request.prefill = PrefillRows(1, Rows, Columns);
        return Run(arguments, request);
    }

    static void ExpectOutsideGridUntouched(const Screen& screen) {
        for (int row = 1; row <= Rows; ++row) {
            const std::string text = RowText(screen, row);
            const std::string before = PrefillRowText(row, Columns);
            if (row > GridRows) {
                EXPECT_EQ(text, before) << "row " << row << " lies below the grid";
            } else if (!WindowsRun) {
                // Wine's console erases the tail of every terminal row it
                // draws; the Windows console tests check the buffer itself.
                ASSERT_EQ(text.size(), static_cast<std::size_t>(Columns)) << "row " << row;
                EXPECT_EQ(text.substr(GridColumns), before.substr(GridColumns))
                    << "row " << row << " right of the grid";
            }
        }
    }
};

TEST_F(LargeTerminal, UsageScreenStaysInsideTheGrid) {
    const PtyResult result = RunLarge({});
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 2);
    ExpectGrid(result.screen, {{1, Title, LightGrey}, {3, UsageLine, LightGrey}}, GridColumns, GridRows);
    ExpectOutsideGridUntouched(result.screen);
    ExpectCursor(result.screen, 1, 5);
}

TEST_F(LargeTerminal, ProgressTextWrapsAtColumn256) {
    const std::string name = LongName();
    directory.WriteFile(name, "apple\n");
    const PtyResult result = RunLarge({name, "apple"});
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 0);

    // 280 characters: 256 on row 5, 24 on row 6, so the cursor stood at
    // column 25 of row 6 and the report comes two line ends later, on row 8.
    std::vector<Shown> shown = {{3, Title, LightGrey}};
    for (const Shown& row : Wrapped(5, ProgressFor(1, name), GridColumns, LightRed)) shown.push_back(row);
    ASSERT_EQ(shown.size(), 3u);
    shown.push_back({8, Report("apple", 1), Yellow});
    ExpectGrid(result.screen, shown, GridColumns, GridRows);
    ExpectOutsideGridUntouched(result.screen);
    ExpectCursor(result.screen, 1, 9);
}

// The grid scrolled on a terminal too narrow or too short for what it shows.
class Scrolling : public ProgramOnAPty {};

// A terminal one column wide and 240 rows tall: every character takes a row,
// so the long progress text runs past row 234 and the grid scrolls, while
// rows 235-240 below it keep what they held. What the 234 rows show is worked
// out by writing the same texts into a one-column grid here.
TEST_F(Scrolling, GridScrollsAboveRowsItMustNotTouch) {
    if (WindowsRun) {
        GTEST_SKIP() << "wine draws one-column rows as a cell and a CR, and the emulator keeps "
                        "its pending wrap across that CR, so wine's rows land one row low here; "
                        "the Windows console tests check this scroll in the buffer";
    }
    constexpr int Rows = 240;
    constexpr int GridRows = 234;
    const std::string name = LongName();
    directory.WriteFile(name, "apple\n");
    PtyRequest request;
    request.rows = Rows;
    request.columns = 1;
    request.prefill = PrefillRows(1, Rows, 1);
    const PtyResult result = Run({name, "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 0);

    std::vector<Shown> cells(GridRows);  // row by row: one character, its colour
    int row = 1;
    int colour = LightGrey;
    // A scroll brings in a blank in the colour of the moment.
    const auto down = [&] {
        if (row < GridRows) {
            ++row;
            return;
        }
        cells.erase(cells.begin());
        cells.push_back(Shown{0, " ", colour});
    };
    const auto write = [&](const std::string& text) {
        for (const char byte : text) {
            cells[static_cast<std::size_t>(row - 1)] = Shown{0, std::string(1, byte), colour};
            down();
        }
    };
    row = 3;
    write(Title);
    down();  // each line end: CR keeps the only column, LF goes down
    row = 5;
    colour = LightRed;
    write(ProgressFor(1, name));
    down();
    down();
    colour = Yellow;
    write(Report("apple", 1));
    down();

    std::vector<Shown> shown;
    for (int index = 1; index <= GridRows; ++index) {
        Shown cell = cells[static_cast<std::size_t>(index - 1)];
        if (cell.text.empty()) continue;  // never written: a blank of the clear
        cell.row = index;
        shown.push_back(cell);
    }
    ASSERT_EQ(RowText(result.screen, GridRows), "") << "the grid did not scroll at its own last row";
    ExpectGrid(result.screen, shown, 1, GridRows);
    for (int index = GridRows + 1; index <= Rows; ++index) {
        EXPECT_EQ(RowText(result.screen, index), PrefillRowText(index, 1))
            << "row " << index << " lies below the grid";
    }
    ExpectCursor(result.screen, 1, GridRows);
}

// On 3 rows the usage screen's four line ends scroll it: the title goes off
// the top and the usage line ends on row 1 with two empty rows below it. On
// 2 rows the usage line has scrolled off too, and the end brings it back:
// the usage line, and the cursor's row right below it.
TEST_F(Scrolling, UsageScreenScrollsOnAThreeRowTerminal) {
    PtyRequest request;
    request.rows = 3;
    request.prefill = PrefillRows(1, 3, 80);
    const PtyResult result = Run({}, request);
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 2);
    ExpectGrid(result.screen, {{1, UsageLine, LightGrey}}, 80, 3);
    ExpectCursor(result.screen, 1, 3);
}

TEST_F(Scrolling, UsageScreenOnATwoRowTerminalEndsWithTheUsageLine) {
    if (WindowsRun) GTEST_SKIP() << "the Windows console keeps its buffer; the end's view is the terminal's";
    PtyRequest request;
    request.rows = 2;
    request.prefill = PrefillRows(1, 2, 80);
    const PtyResult result = Run({}, request);
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 2);
    ExpectGrid(result.screen, {{1, UsageLine, LightGrey}}, 80, 2);
    ExpectCursor(result.screen, 1, 2);
}

// ---------------------------------------------------- standard output a file

// A run of the program with these arguments, and the status it must end with.
struct ArgumentsCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string standardError = "";  // with standard output a file
};

void PrintTo(const ArgumentsCase& value, std::ostream* out) { *out << value.name; }

class RedirectedOutput : public ProgramOnAPty, public testing::WithParamInterface<ArgumentsCase> {};

TEST_P(RedirectedOutput, WritesNothingButTheUsageLine) {
    directory.WriteFile("a.txt", "apple pie\r\nbanana\r\napple apple\r\n");
    PtyRequest request;
    request.standardOutputFile = directory.Join("out.txt");
    request.captureStandardError = true;
    const PtyResult result = Run(GetParam().arguments, request);
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, GetParam().status);
    struct stat status {};
    ASSERT_EQ(stat(request.standardOutputFile.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_size, 0) << Printable(FileContent(request.standardOutputFile));
    EXPECT_EQ(Printable(result.output), "") << "the terminal on standard input and error got bytes";
    EXPECT_EQ(Printable(result.standardError), Printable(GetParam().standardError));
}

// A missing argument says so in one usage line on standard error, as other
// commands do; a scan says nothing.
INSTANTIATE_TEST_SUITE_P(
    Runs, RedirectedOutput,
    testing::Values(ArgumentsCase{"Usage", {}, 2, "usage: zorvik FILE WORD\n"},
                    ArgumentsCase{"UsageWithOneArgument", {"a.txt"}, 2, "usage: zorvik FILE WORD\n"},
                    ArgumentsCase{"Scan", {"a.txt", "apple"}, 0}),
    [](const testing::TestParamInfo<ArgumentsCase>& info) { return info.param.name; });

// ------------------------------------------------------------------ the scan

// What a scan shows, from the title to the report or the failure.
class ScanScreen : public ProgramOnAPty {};

TEST_F(ScanScreen, ThreeLineExampleShowsTitleProgressAndReport) {
    directory.WriteFile("a.txt", "apple pie\r\nbanana\r\napple apple\r\n");
    PtyRequest request;
    request.prefill = PrefillRows(1, 24, 80);
    const PtyResult result = Run({"a.txt", "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 0);
    ExpectGrid(result.screen,
               {{3, Title, LightGrey},
                {5, "Processing line #3 of A.TXT...", LightRed},
                {7, "\"apple\" count: 2", Yellow}},
               80, 24);
    ExpectCursor(result.screen, 1, 8);
}

TEST_F(ScanScreen, EmptyFileReportsCountZeroOnRow6) {
    directory.WriteFile("empty.txt", "");
    const PtyResult result = Run({"empty.txt", "apple"});
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 0);
    ExpectGrid(result.screen, {{3, Title, LightGrey}, {6, Report("apple", 0), Yellow}}, 80, 24);
    ExpectCursor(result.screen, 1, 7);
}

// The progress text for line 12 of a 255-character name is 281 characters:
// rows 5, 6 and 7 full, 41 on row 8; two line ends later the report is on
// row 10.
TEST_F(ScanScreen, LongFileNameProgressRunsOverRows) {
    const std::string name = LongName();
    std::string content;
    for (int line = 1; line <= 12; ++line) content += (line % 4 == 0 ? "an apple\n" : "a pear\n");
    directory.WriteFile(name, content);
    const PtyResult result = Run({name, "apple"});
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 0);

    std::vector<Shown> shown = {{3, Title, LightGrey}};
    for (const Shown& row : Wrapped(5, ProgressFor(12, name), 80, LightRed)) shown.push_back(row);
    ASSERT_EQ(shown.size(), 5u);
    ASSERT_EQ(shown.back().text.size(), 41u);
    shown.push_back({10, Report("apple", 3), Yellow});
    ExpectGrid(result.screen, shown, 80, 24);
    ExpectCursor(result.screen, 1, 11);
}

// ------------------------------------------------------------ open failures

struct OpenFailureCase {
    const char* name;
    const char* fileName;
    bool makeDirectory;
    const char* reason;  // the system's words on POSIX
};

void PrintTo(const OpenFailureCase& value, std::ostream* out) { *out << value.name; }

class OpenFailure : public ProgramOnAPty, public testing::WithParamInterface<OpenFailureCase> {
protected:
    void SetUp() override {
        ProgramOnAPty::SetUp();
        if (GetParam().makeDirectory) {
            ASSERT_TRUE(std::filesystem::create_directory(directory.Join(GetParam().fileName)));
        }
    }

    // On Windows the reason is the system's message, whose words the test
    // does not know; only the start of the line is fixed.
    std::string ExpectedLine() const { return "Cannot open " + Reason(); }
    // On standard error the line has the usual form of a command's message.
    std::string ExpectedErrorLine() const { return "zorvik: cannot open " + Reason(); }

private:
    std::string Reason() const {
        std::string reason = std::string(GetParam().fileName) + ": ";
        if (!WindowsRun) reason += GetParam().reason;
        return reason;
    }
};

TEST_P(OpenFailure, ShowsTheReasonInLightRedAndEndsWithStatus1) {
    PtyRequest request;
    request.captureStandardError = true;
    request.prefill = PrefillRows(1, 24, 80);
    const PtyResult result = Run({GetParam().fileName, "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 1);
    ExpectGrid(result.screen, {{3, Title, LightGrey}, {5, ExpectedLine(), LightRed, !WindowsRun}}, 80, 24);
    ExpectCursor(result.screen, 1, 6);
    EXPECT_EQ(Printable(result.standardError), "") << "the screen carries the message";
}

TEST_P(OpenFailure, GoesToStandardErrorWhenOutputIsAFile) {
    PtyRequest request;
    request.standardOutputFile = directory.Join("out.txt");
    request.captureStandardError = true;
    const PtyResult result = Run({GetParam().fileName, "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 1);
    EXPECT_EQ(Printable(FileContent(request.standardOutputFile)), "");
    EXPECT_EQ(Printable(result.output), "") << "the terminal got bytes";
    if (WindowsRun) {
        EXPECT_EQ(Printable(result.standardError.substr(0, ExpectedErrorLine().size())),
                  Printable(ExpectedErrorLine()));
        EXPECT_GT(result.standardError.size(), ExpectedErrorLine().size() + 1);
    } else {
        EXPECT_EQ(Printable(result.standardError), Printable(ExpectedErrorLine() + "\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, OpenFailure,
                         testing::Values(OpenFailureCase{"Missing", "nothere.txt", false,
                                                         "No such file or directory"},
                                         OpenFailureCase{"Directory", "adir", true, "Is a directory"}),
                         [](const testing::TestParamInfo<OpenFailureCase>& info) { return info.param.name; });

// ---------------------------------------------------- control bytes in names

// The bytes of a name or a word, as the screen and standard error show them.
class BytesInNames : public ProgramOnAPty {};

// ESC, SOH and DEL in a file name and ESC in the word: each shows as its code
// page 437 glyph, and none reaches the terminal as a control function.
TEST_F(BytesInNames, ControlBytesInNameAndWordShowAsGlyphs) {
    if (WindowsRun)
        GTEST_SKIP() << "Windows file names cannot hold control bytes, and wine's console "
                        "sends control bytes in cells to the terminal raw";
    const std::string name = "x\x1b[2Jy\x01\x7f.txt";
    const std::string word = "\x1b[31m";
    directory.WriteFile(name, "plain\n\x1b[31m red\n");
    const PtyResult result = Run({name, word});
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 0);

    const std::string progress = ProgressFor(2, name);
    ASSERT_EQ(progress, "Processing line #2 of X\x1b[2JY\x01\x7f.TXT...");
    ExpectGrid(result.screen, {{3, Title, LightGrey}, {5, progress, LightRed}, {7, Report(word, 1), Yellow}},
               80, 24);
    ExpectCursor(result.screen, 1, 8);
    const std::size_t nameColumn = std::string("Processing line #2 of X").size() + 1;
    EXPECT_EQ(result.screen.At(nameColumn, 5).text, U"\u2190");      // ESC
    EXPECT_EQ(result.screen.At(nameColumn + 5, 5).text, U"\u263A");  // 0x01
    EXPECT_EQ(result.screen.At(nameColumn + 6, 5).text, U"\u2302");  // 0x7F
    EXPECT_EQ(result.screen.At(2, 7).text, U"\u2190");

    ExpectOnlyOwnControls(result.output);
    EXPECT_EQ(result.output.find("\x1b[2JY"), std::string::npos) << "the name's ESC went out raw";
    EXPECT_EQ(result.output.find("\"\x1b[31m\""), std::string::npos) << "the word's ESC went out raw";
}

// Every byte but NUL and the four that act (BEL, BS, LF, CR) shows as its
// code page 437 glyph: the name holds all of them but the slash and the
// lower-case letters, which upper-casing would change, and the word holds
// those. The name's 224 bytes run the progress text over rows 5 to 8.
TEST_F(BytesInNames, EveryByteShowsAsItsCodePage437Glyph) {
    if (WindowsRun)
        GTEST_SKIP() << "Windows file names cannot hold control bytes, and wine's console "
                        "sends control bytes in cells to the terminal raw";
    std::string name;
    std::string word = "/";
    for (int value = 1; value < 256; ++value) {
        const char byte = static_cast<char>(value);
        if (byte == '\a' || byte == '\b' || byte == '\n' || byte == '\r' || byte == '/') continue;
        (byte >= 'a' && byte <= 'z' ? word : name).push_back(byte);
    }
    ASSERT_EQ(name.size(), 224u);
    directory.WriteFile(name, "apple\n");
    const PtyResult result = Run({name, word});
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 0);

    const std::string progress = ProgressFor(1, name);
    std::vector<Shown> shown = {{3, Title, LightGrey}};
    for (const Shown& row : Wrapped(5, progress, 80, LightRed)) shown.push_back(row);
    ASSERT_EQ(shown.back().row, 8);
    shown.push_back({10, Report(word, 0), Yellow});
    ExpectGrid(result.screen, shown, 80, 24);

    // Cell by cell against the chart, so that a failure names the byte.
    auto expectGlyph = [&](char byte, int column, int row) {
        const char32_t glyph = ExpectedCp437Glyph(static_cast<std::uint8_t>(byte));
        const ScreenCell& cell = result.screen.At(column, row);
        if (glyph == U' ') {
            EXPECT_TRUE(IsBlank(cell)) << "byte " << Printable(std::string(1, byte));
        } else {
            EXPECT_EQ(cell.text, std::u32string(1, glyph)) << "byte " << Printable(std::string(1, byte));
        }
    };
    const std::size_t nameStart = progress.find(ShownName(name));
    ASSERT_NE(nameStart, std::string::npos);
    for (std::size_t index = 0; index < name.size(); ++index) {
        const auto cell = static_cast<int>(nameStart + index);
        expectGlyph(name[index], 1 + cell % 80, 5 + cell / 80);
    }
    for (std::size_t index = 0; index < word.size(); ++index) {
        expectGlyph(word[index], 2 + static_cast<int>(index), 10);
    }
    ExpectOnlyOwnControls(result.output);
}

// With standard output a file, the same name in the failure line on standard
// error comes with every byte outside printable ASCII as \xHH.
TEST_F(BytesInNames, ControlBytesInNameAreEscapedOnStandardError) {
    if (WindowsRun)
        GTEST_SKIP() << "Windows file names cannot hold control bytes, and wine's console "
                        "sends control bytes in cells to the terminal raw";
    PtyRequest request;
    request.standardOutputFile = directory.Join("out.txt");
    request.captureStandardError = true;
    const PtyResult result = Run({"x\x1b[2Jy\x01\x7f\xe9.txt", "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 1);
    EXPECT_EQ(result.standardError,
              "zorvik: cannot open x\\x1B[2Jy\\x01\\x7F\\xE9.txt: No such file or directory\n");
    EXPECT_EQ(Printable(result.output), "");
}

// ------------------------------------- long arguments, terminals, errors

// A name or a word longer than 255 bytes.
class LongArguments : public ProgramOnAPty {};

// A 260-byte path: a 250-letter directory and notes.txt. Its first 255 bytes
// name another file, dir/note, which must not be the one counted.
TEST_F(LongArguments, LongPathOpensTheFileByItsWholeName) {
    if (WindowsRun) GTEST_SKIP() << "a 260-byte path is past what a Windows path may hold";
    const std::string folder = Pattern(250);
    ASSERT_TRUE(std::filesystem::create_directory(directory.Join(folder)));
    const std::string name = folder + "/notes.txt";
    ASSERT_EQ(name.size(), 260u);
    directory.WriteFile(name, "apple\nno\napple pie\n");
    directory.WriteFile(name.substr(0, 255), "apple\n");
    const PtyResult result = Run({name, "apple"});
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 0);

    // 285 characters: rows 5 to 8, 45 on row 8, the report on row 10.
    std::vector<Shown> shown = {{3, Title, LightGrey}};
    for (const Shown& row : Wrapped(5, ProgressFor(3, name), 80, LightRed)) shown.push_back(row);
    ASSERT_EQ(shown.back().row, 8);
    shown.push_back({10, Report("apple", 2), Yellow});
    ExpectGrid(result.screen, shown, 80, 24);
}

// On Windows too the whole name is tried, and the system's reason shown.
TEST_F(LongArguments, MissingLongPathIsNamedWholeInTheFailure) {
    const std::string name = Pattern(250) + "/notes.txt";
    PtyRequest request;
    request.standardOutputFile = directory.Join("out.txt");
    request.captureStandardError = true;
    const PtyResult result = Run({name, "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 1);
    if (WindowsRun) {
        EXPECT_EQ(result.standardError.rfind("zorvik: cannot open " + name + ": ", 0), 0u);
    } else {
        EXPECT_EQ(result.standardError, "zorvik: cannot open " + name + ": No such file or directory\n");
    }
}

// A line can hold only the first 255 bytes of a 300-byte word, and that is
// not the word.
TEST_F(LongArguments, WordLongerThan255BytesCountsNothing) {
    const std::string word = Pattern(300);
    directory.WriteFile("a.txt", word.substr(0, 255) + "\n" + word + "\n");
    const PtyResult result = Run({"a.txt", word});
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 0);
    std::vector<Shown> shown = {{3, Title, LightGrey}, {5, ProgressFor(2, "a.txt"), LightRed}};
    for (const Shown& row : Wrapped(7, Report(word, 0), 80, Yellow)) shown.push_back(row);
    ExpectGrid(result.screen, shown, 80, 24);
}

// On a terminal that is not in UTF-8 mode, the UTF-8 forms of code page 437
// glyphs would carry C1 controls: 0xBE's glyph holds 0x9B (CSI, here with
// "2J": erase the screen) and 0xBC's holds 0x9D (OSC: the window title).
TEST_F(BytesInNames, EightBitTerminalGetsQuestionMarksForBytesOutsideAscii) {
    if (WindowsRun) GTEST_SKIP() << "the Windows console shows bytes in its own code page";
    const std::string name =
        "abc\xbe"
        "2Jxyz\xbc"
        "0;title\x01.txt";
    directory.WriteFile(name, "plain\nan \xe9 apple\n");
    PtyRequest request;
    request.utf8 = false;
    request.environment = {"LC_ALL=C"};
    request.prefill = PrefillRows(1, 2, 80);
    const PtyResult result = Run({name, "\xe9 apple"}, request);
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 0);
    ExpectGrid(result.screen,
               {{3, Title, LightGrey},
                {5, "Processing line #2 of ABC?2JXYZ?0;TITLE?.TXT...", LightRed},
                {7, "\"? apple\" count: 1", Yellow}},
               80, 24);
    for (const char byte : result.output) {
        ASSERT_LE(static_cast<unsigned char>(byte), 0x7E) << "a byte above ASCII reached the terminal";
    }
}

// A terminal that other programs write on too, before the run and during it.
class SharedTerminal : public ProgramOnAPty {};

// What ran before left bold white on green; the title, the cleared screen
// and the rest show in the program's own colours all the same.
TEST_F(SharedTerminal, ColoursLeftByAnEarlierProgramDoNotLeak) {
    if (WindowsRun) GTEST_SKIP() << "wine's console, not the program, writes the terminal's colour sequences";
    directory.WriteFile("a.txt", "apple pie\r\nbanana\r\napple apple\r\n");
    PtyRequest request;
    request.prefill = PrefillRows(1, 24, 80) + "\x1b[1;37;42m";
    const PtyResult result = Run({"a.txt", "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 0);
    ExpectGrid(result.screen,
               {{3, Title, LightGrey}, {5, Progress(3, "A.TXT"), LightRed}, {7, Report("apple", 2), Yellow}},
               80, 24);
}

// TERM=dumb (an editor's shell buffer, a serial line) cannot place a cursor:
// the program writes plain lines there and no control sequence at all: the
// title, the progress text of the last line, the report, each line ended
// with CR LF; a failure in place of the report; the usage screen's lines.
// Bytes outside printable ASCII show as '?'.
struct DumbCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> rows;  // from row 1 on; the cursor then stands below them
};

void PrintTo(const DumbCase& value, std::ostream* out) { *out << value.name; }

class DumbTerminal : public ProgramOnAPty, public testing::WithParamInterface<DumbCase> {};

TEST_P(DumbTerminal, GetsPlainLines) {
    if (WindowsRun) GTEST_SKIP() << "wine draws its console with the terminal's TERM";
    const DumbCase& dumb = GetParam();
    directory.WriteFile("a.txt", "apple pie\nbanana\napple apple\n");
    directory.WriteFile("b\x1b[31m\xe9.txt", "apple\n");
    PtyRequest request;
    request.environment = {"TERM=dumb"};
    request.captureStandardError = true;
    const PtyResult result = Run(dumb.arguments, request);
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, dumb.status);
    for (const char byte : result.output) {
        const auto code = static_cast<unsigned char>(byte);
        ASSERT_TRUE((code >= 0x20 && code <= 0x7E) || code == '\r' || code == '\n')
            << "byte " << Printable(std::string(1, byte)) << " in " << Printable(result.output);
    }
    for (std::size_t row = 0; row < dumb.rows.size(); ++row) {
        EXPECT_EQ(Printable(RowText(result.screen, static_cast<int>(row) + 1)), Printable(dumb.rows[row]))
            << "row " << row + 1;
    }
    ExpectCursor(result.screen, 1, static_cast<int>(dumb.rows.size()) + 1);
    EXPECT_EQ(result.standardError, "");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DumbTerminal,
    testing::Values(
        DumbCase{"Scan", {"a.txt", "apple"}, 0, {Title, ProgressFor(3, "a.txt"), "", Report("apple", 2)}},
        DumbCase{"ControlAndHighBytesInTheName",
                 {"b\x1b[31m\xe9.txt", "apple"},
                 0,
                 {Title, ProgressFor(1, "b?[31m?.txt"), "", Report("apple", 1)}},
        DumbCase{"OpenFailure",
                 {"missing.txt", "apple"},
                 1,
                 {Title, "Cannot open missing.txt: No such file or directory"}},
        DumbCase{"Usage", {}, 2, {Title, "", Expected::UsageLine, ""}}),
    [](const testing::TestParamInfo<DumbCase>& info) { return info.param.name; });

TEST_F(BytesInNames, BackslashesInNamesAreEscapedOnStandardError) {
    if (WindowsRun) GTEST_SKIP() << "a backslash separates folders in a Windows name";
    PtyRequest request;
    request.standardOutputFile = directory.Join("out.txt");
    request.captureStandardError = true;
    const PtyResult text = Run({"a\\x1Bb.txt", "apple"}, request);
    const PtyResult control = Run({"a\x1b"
                                   "b.txt",
                                   "apple"},
                                  request);
    ExpectExitStatus(text, 1);
    ExpectExitStatus(control, 1);
    EXPECT_EQ(text.standardError, "zorvik: cannot open a\\\\x1Bb.txt: No such file or directory\n");
    EXPECT_EQ(control.standardError, "zorvik: cannot open a\\x1Bb.txt: No such file or directory\n");
}

// /proc/self/mem opens, and its first read fails with EIO on Linux.
TEST_F(ScanScreen, ReadFailureShowsInPlaceOfTheReport) {
    if (WindowsRun) GTEST_SKIP() << "no file under wine fails its read";
    const PtyResult result = Run({"/proc/self/mem", "apple"});
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 1);
    const std::string start = "Cannot read /proc/self/mem at line 1: ";
    const std::string reason = SystemWords(RowText(result.screen, 6), start, EIO);
    ExpectGrid(result.screen, {{3, Title, LightGrey}, {6, start + reason, LightRed}}, 80, 24);
    ExpectCursor(result.screen, 1, 7);
}

// ------------------------------------------------------------------ Ctrl+C

// The number after "Processing line #" at the start of row 5, however much of
// the row the terminal shows; 0 when row 5 does not start so.
long long ProgressNumber(const Screen& screen) {
    if (screen.rows < 5) return 0;
    const std::string text = RowText(screen, 5);
    const std::string start = "Processing line #";
    if (text.compare(0, start.size(), start) != 0) return 0;
    const std::size_t end = text.find_first_not_of("0123456789", start.size());
    const std::string digits = text.substr(start.size(), end - start.size());
    if (digits.empty() || digits.size() > 12) return 0;
    return std::stoll(digits);
}

// N when row 5 is "Processing line #N of <shownName>..." and nothing more,
// else 0.
long long ShownLine(const Screen& screen, const std::string& shownName) {
    const long long number = ProgressNumber(screen);
    return number != 0 && RowText(screen, 5) == Progress(number, shownName) ? number : 0;
}

// Ctrl+C typed on the terminal during the scan.
class CtrlC : public ProgramOnAPty {};

TEST_F(CtrlC, CtrlCDuringALongScanEndsItAtOnce) {
    constexpr long long Lines = 300000;
    std::string content;
    content.reserve(static_cast<std::size_t>(Lines) * 7);
    for (long long line = 0; line < Lines; ++line) content += "apples\n";
    directory.WriteFile("big.txt", content);

    PtyRequest request;
    // Typed while output streams in, an echoed ^C could land inside an
    // escape sequence still on its way; the echo is not the program's.
    request.echo = false;
    request.sendWhen = [](const Screen& screen) { return ShownLine(screen, "BIG.TXT") > 1; };
    request.sendBytes = "\x03";
    const PtyResult result = Run({"big.txt", "apple"}, request);
    SCOPED_TRACE(Describe(result));

    ASSERT_TRUE(result.sent) << "the progress line never showed a line past the first";
    EXPECT_FALSE(result.timedOut);
    if (WindowsRun) {
        // Windows ends the process with 0xC000013A; wine's default action
        // for the event ends it with status 0, so only the end shows here.
        EXPECT_TRUE(result.exited);
    } else {
        EXPECT_TRUE(result.signalled) << "the program did not end by a signal";
        EXPECT_EQ(result.signalNumber, SIGINT);
    }
    EXPECT_EQ(RowText(result.screen, 3), Title);
    const long long shownLine = ShownLine(result.screen, "BIG.TXT");
    EXPECT_GT(shownLine, 1) << "row 5: " << Printable(RowText(result.screen, 5));
    EXPECT_LT(shownLine, Lines) << "the scan ran to its end";
    EXPECT_EQ(RowText(result.screen, 6), "");
    EXPECT_EQ(RowText(result.screen, 7), "") << "a report was written";
    EXPECT_EQ(result.output.find("count:"), std::string::npos) << "a report was written";
}

// ------------------------------------------------------ bad input from outside

std::string Lines(int count, const std::string& line) {
    std::string content;
    content.reserve(static_cast<std::size_t>(count) * line.size());
    for (int index = 0; index < count; ++index) content += line;
    return content;
}

// What the system hands the program: FIFOs, devices, files that change under
// it, names and arguments of any bytes and length, terminals that change or
// go away. These are POSIX files and terminals; under wine its own file and
// console layers stand between them and the program.
class BadInput : public ProgramOnAPty {
protected:
    void SetUp() override {
        ProgramOnAPty::SetUp();
        if (WindowsRun) GTEST_SKIP() << "POSIX files and terminals; under wine its own layers stand between";
    }
};

// Writes a FIFO from a thread of the test: the open waits for the program to
// open its end, then the bytes go in, and the writer closes its end or holds
// it open until the test is done.
class FifoWriter {
public:
    FifoWriter(std::string path, std::string bytes, bool hold)
        : path_(std::move(path)), thread_([this, bytes = std::move(bytes), hold] {
              descriptor_ = open(path_.c_str(), O_WRONLY);
              if (descriptor_ < 0) return;
              std::string_view left = bytes;
              while (!left.empty()) {
                  const ssize_t written = write(descriptor_, left.data(), left.size());
                  if (written <= 0) break;
                  left.remove_prefix(static_cast<std::size_t>(written));
              }
              if (!hold) {
                  close(descriptor_);
                  descriptor_ = -1;
              }
          }) {}

    ~FifoWriter() {
        // A program that never opened the FIFO leaves the writer waiting in
        // its open: a reader of our own lets it through.
        const int reader = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        thread_.join();
        if (descriptor_ >= 0) close(descriptor_);
        if (reader >= 0) close(reader);
    }

private:
    std::string path_;
    int descriptor_ = -1;
    std::thread thread_;
};

TEST_F(BadInput, FifoWhoseWriterClosesEarlyEndsTheText) {
    const std::string fifo = directory.Join("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    PtyResult result;
    {
        // The writer stops in the middle of the second line.
        FifoWriter writer(fifo, "apple pie\nbanan", false);
        result = Run({"fifo", "apple"});
    }
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 0);
    ExpectGrid(result.screen,
               {{3, Title, LightGrey},
                {5, ProgressFor(2, "fifo"), LightRed},
                {7, Report("apple", 1), Yellow}},
               80, 24);
}

TEST_F(BadInput, FifoWhoseWriterWritesNoMoreStillEndsOnCtrlC) {
    const std::string fifo = directory.Join("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    PtyRequest request;
    request.echo = false;
    request.timeout = std::chrono::milliseconds(15000);
    request.sendWhen = [](const Screen& screen) { return ShownLine(screen, "FIFO") == 1; };
    request.sendBytes = "\x03";
    PtyResult result;
    {
        FifoWriter writer(fifo, "apple\n", true);
        result = Run({"fifo", "apple"}, request);
    }
    SCOPED_TRACE(Describe(result));
    ASSERT_TRUE(result.sent) << "line 1 never showed";
    EXPECT_FALSE(result.timedOut) << "Ctrl+C did not end the program waiting on the FIFO";
    EXPECT_TRUE(result.signalled);
    EXPECT_EQ(result.signalNumber, SIGINT);
    EXPECT_EQ(RowText(result.screen, 7), "") << "a report was written";
}

// Every line holds the word, and 16 lines fill a block: the count must be
// the number of the last line shown, whatever the file did meanwhile.
struct ChangingFileCase {
    const char* name;
    bool grows;  // else it shrinks to nothing
};

void PrintTo(const ChangingFileCase& value, std::ostream* out) { *out << value.name; }

class ChangingFile : public BadInput, public testing::WithParamInterface<ChangingFileCase> {};

TEST_P(ChangingFile, IsReadAsItIsAtEachRead) {
    constexpr int Lines0 = 50000;
    constexpr int Added = 1000;
    const std::string line = "apples!\n";
    const std::string path = directory.Join("big.txt");
    directory.WriteFile("big.txt", Lines(Lines0, line));
    PtyRequest request;
    request.sendWhen = [](const Screen& screen) { return ShownLine(screen, "BIG.TXT") > 100; };
    request.sendAction = [&](int) {
        if (GetParam().grows) {
            std::ofstream file(path, std::ios::binary | std::ios::app);
            file << Lines(Added, line);
        } else {
            ASSERT_EQ(truncate(path.c_str(), 0), 0) << std::strerror(errno);
        }
    };
    const PtyResult result = Run({"big.txt", "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ASSERT_TRUE(result.sent);
    ExpectExitStatus(result, 0);
    const long long last = ShownLine(result.screen, "BIG.TXT");
    if (GetParam().grows) {
        EXPECT_EQ(last, Lines0 + Added) << "the lines added during the scan were not read";
    } else {
        EXPECT_GT(last, 100);
        EXPECT_LT(last, Lines0) << "the scan read past the new end";
    }
    EXPECT_EQ(RowText(result.screen, 7), Report("apple", last));
}

INSTANTIATE_TEST_SUITE_P(Files, ChangingFile,
                         testing::Values(ChangingFileCase{"Grows", true}, ChangingFileCase{"Shrinks", false}),
                         [](const testing::TestParamInfo<ChangingFileCase>& info) {
                             return info.param.name;
                         });

TEST_F(BadInput, DevNullIsAnEmptyFile) {
    const PtyResult result = Run({"/dev/null", "apple"});
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 0);
    ExpectGrid(result.screen, {{3, Title, LightGrey}, {6, Report("apple", 0), Yellow}}, 80, 24);
}

TEST_F(BadInput, DevStdinFedByAPipe) {
    PtyRequest request;
    request.standardInputPipe = true;
    request.standardInput = "apple pie\nbanana\r\nan apple";
    const PtyResult result = Run({"/dev/stdin", "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 0);
    ExpectGrid(result.screen,
               {{3, Title, LightGrey},
                {5, ProgressFor(3, "/dev/stdin"), LightRed},
                {7, Report("apple", 2), Yellow}},
               80, 24);
}

// As root the program runs as nobody, whom the permission bits bind; the
// readable file beside it shows that the run as nobody works at all.
TEST_F(BadInput, FileWithoutReadPermissionCannotBeOpened) {
    std::vector<std::string> prefix;
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "running as root and no setpriv to drop it";
        prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        // nobody must be able to reach the files.
        ASSERT_EQ(chmod(directory.Path().c_str(), 0711), 0);
    }
    directory.WriteFile("secret.txt", "apple\n");
    directory.WriteFile("open.txt", "apple\n");
    ASSERT_EQ(chmod(directory.Join("secret.txt").c_str(), 0), 0);
    ASSERT_EQ(chmod(directory.Join("open.txt").c_str(), 0644), 0);
    if (prefix.empty() && access(directory.Join("secret.txt").c_str(), R_OK) == 0) {
        GTEST_SKIP() << "this user reads files without read permission";
    }
    auto runAs = [&](const std::string& name) {
        PtyRequest request;
        request.workingDirectory = directory.Path();
        request.command = prefix;
        request.command.insert(request.command.end(), ProgramCommand.begin(), ProgramCommand.end());
        request.command.insert(request.command.end(), {name, "apple"});
        return RunOnPty(request);
    };
    const PtyResult readable = runAs("open.txt");
    SCOPED_TRACE(Describe(readable));
    ExpectExitStatus(readable, 0);
    EXPECT_EQ(RowText(readable.screen, 7), Report("apple", 1));

    const PtyResult result = runAs("secret.txt");
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 1);
    ExpectGrid(result.screen,
               {{3, Title, LightGrey}, {5, "Cannot open secret.txt: Permission denied", LightRed}}, 80, 24);
}

// Bytes 0x80-0xFF and control bytes in a file name: the file opens by those
// bytes, and each shows as one glyph, but for a CR, which is text output's
// carriage return: what follows it writes over the start of the row.
TEST_F(BadInput, NameWithHighAndControlBytes) {
    const std::string name = "\x80\x9b\xe9\xff\x01\x1b[2J\x7f\x09\x0dn.txt";
    directory.WriteFile(name, "apple\nbanana\n");
    const PtyResult result = Run({name, "apple"});
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 0);
    const std::string progress = ProgressFor(2, name);
    const std::size_t cr = progress.find('\r');
    const std::string after = progress.substr(cr + 1);
    const std::string row5 = after + progress.substr(after.size(), cr - after.size());
    ASSERT_EQ(row5, "N.TXT...ng line #2 of \x80\x9b\xe9\xff\x01\x1b[2J\x7f\x09");
    ExpectGrid(result.screen, {{3, Title, LightGrey}, {5, row5, LightRed}, {7, Report("apple", 1), Yellow}},
               80, 24);
    ExpectOnlyOwnControls(result.output);
}

// Arguments are kept whole, however long: a 300-byte path opens by its whole
// name; a name of 100,000 bytes is too long for the system, and the failure
// names it whole; a word of 100,000 bytes counts nothing and shows whole.
TEST_F(BadInput, Path300BytesOpensByItsWholeName) {
    const std::string name = Pattern(150) + "/" + Pattern(149, 7);
    ASSERT_TRUE(std::filesystem::create_directory(directory.Join(Pattern(150))));
    directory.WriteFile(name, "apple\nbanana\napple\n");
    directory.WriteFile(name.substr(0, 255), "apple\n");  // what a cut name would open
    const PtyResult result = Run({name, "apple"});
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 0);
    std::vector<Shown> shown = {{3, Title, LightGrey}};
    for (const Shown& row : Wrapped(5, ProgressFor(3, name), 80, LightRed)) shown.push_back(row);
    shown.push_back({shown.back().row + 2, Report("apple", 2), Yellow});
    ExpectGrid(result.screen, shown, 80, 24);
}

TEST_F(BadInput, Name100000BytesIsNamedWholeInTheFailure) {
    const std::string name = Pattern(100000);
    PtyRequest request;
    request.standardOutputFile = directory.Join("out.txt");
    request.captureStandardError = true;
    const PtyResult result = Run({name, "apple"}, request);
    SCOPED_TRACE(Describe(result).substr(0, 2000));
    ExpectExitStatus(result, 1);
    const std::string start = "zorvik: cannot open " + name + ": ";
    const std::string reason = SystemWords(result.standardError, start, ENAMETOOLONG);
    EXPECT_TRUE(result.standardError == start + reason + "\n")
        << Printable(result.standardError.substr(0, 200)) << "... (" << result.standardError.size()
        << " bytes)";
}

TEST_F(BadInput, Word100000BytesCountsNothingAndShowsWhole) {
    const std::string word = Pattern(100000);
    directory.WriteFile("a.txt", word.substr(0, 300) + "\n");
    const PtyResult result = Run({"a.txt", word});
    SCOPED_TRACE(Describe(result).substr(0, 2000));
    ExpectExitStatus(result, 0);
    // The report scrolled the screen: its last three rows of text stand on
    // rows 21-23, the cursor below them.
    const std::vector<Shown> report = Wrapped(7, Report(word, 0), 80, Yellow);
    ASSERT_GT(report.size(), 3u);
    for (int back = 1; back <= 3; ++back) {
        const Shown& row = report[report.size() - static_cast<std::size_t>(back)];
        EXPECT_EQ(GridRowText(result.screen, 24 - back, 80), row.text) << "row " << 24 - back;
        EXPECT_TRUE(HasColours(result.screen.At(1, 24 - back), Yellow, 0)) << "row " << 24 - back;
    }
    ExpectCursor(result.screen, 1, 24);
}

// One cell: every line end scrolls it; what the program draws last is a line
// end, which leaves it blank.
class TinyTerminal : public BadInput, public testing::WithParamInterface<ArgumentsCase> {};

TEST_P(TinyTerminal, OneByOneCellDrawsEverythingThroughIt) {
    directory.WriteFile("a.txt", "apple pie\r\nbanana\r\napple apple\r\n");
    PtyRequest request;
    request.rows = 1;
    request.columns = 1;
    const PtyResult result = Run(GetParam().arguments, request);
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, GetParam().status);
    EXPECT_EQ(RowText(result.screen, 1), "");
    ExpectCursor(result.screen, 1, 1);
    ExpectOnlyOwnControls(result.output);
}

INSTANTIATE_TEST_SUITE_P(Runs, TinyTerminal,
                         testing::Values(ArgumentsCase{"Usage", {}, 2},
                                         ArgumentsCase{"Scan", {"a.txt", "apple"}, 0},
                                         ArgumentsCase{"OpenFailure", {"missing.txt", "apple"}, 1}),
                         [](const testing::TestParamInfo<ArgumentsCase>& info) { return info.param.name; });

// --------------------------------------- the terminal through the run's life

std::size_t CountOf(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The erase of the whole terminal that every repaint on a terminal no larger
// than the grid begins with (as does the clear at the start).
const std::string EraseAll = "\x1b[2J";

// Stopped and continued, resized: the POSIX terminal's job control and
// window sizes.
class TerminalLife : public ProgramOnAPty {
protected:
    void SetUp() override {
        ProgramOnAPty::SetUp();
        if (WindowsRun)
            GTEST_SKIP() << "POSIX job control and terminal sizes: the Windows console keeps its buffer";
    }

    // A scan of `count` lines, every other one a match, in a window made
    // `columns` x `rows` once the progress line is past line 100; requires
    // that the resize came before the end.
    PtyResult ScanResizedDuringTheScan(int count, int columns, int rows) {
        directory.WriteFile("big.txt", Lines(count / 2, "apple pie\nbanana\n"));
        PtyRequest request;
        request.steps = {{[](const PtyControl& run) { return ShownLine(ScreenNow(run), "BIG.TXT") > 100; },
                          [=](PtyControl& run) { ResizeTerminal(run, columns, rows); }}};
        PtyResult result = Run({"big.txt", "apple"}, request);
        EXPECT_EQ(result.stepsTaken, 1u) << "the program ended before the window was resized";
        return result;
    }
};

TEST_F(TerminalLife, ContinuedAfterAStopRepaintsOverWhatTheShellWrote) {
    constexpr int Count = 100000;
    directory.WriteFile("big.txt", Lines(Count / 2, "apple pie\nbanana\n"));
    // The shell's prompt draws a clock in the corner the way prompts do: it
    // saves the cursor, writes there and restores it, so the terminal's one
    // save slot no longer holds what the program saved in it.
    const std::string shell =
        "^Z\r\n[1]+  Stopped                 zorvik big.txt apple\r\n"
        "\x1b\x37\x1b[1;70H12:00\x1b\x38$ fg\r\nzorvik big.txt apple\r\n";
    bool stopped = false;
    long long stoppedAt = 0;
    Screen whileStopped;
    Screen continued;
    PtyRequest request;
    request.asJob = true;
    request.steps = {
        {[](const PtyControl& run) { return ShownLine(ScreenNow(run), "BIG.TXT") > 100; },
         [&](PtyControl& run) {
             stopped = StopProgram(run);
             stoppedAt = ProgressNumber(ScreenNow(run));
             WriteOnTerminal(run, shell);
             whileStopped = ScreenNow(run);
             SignalProgram(run, SIGCONT);
         }},
        {[&](const PtyControl& run) { return ProgressNumber(ScreenNow(run)) > stoppedAt; },
         [&](PtyControl& run) { continued = ScreenNow(run); }},
    };
    const PtyResult result = Run({"big.txt", "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ASSERT_TRUE(stopped) << "the program did not stop on SIGTSTP";
    ASSERT_EQ(result.stepsTaken, 2u) << "the program was not seen going on after SIGCONT";

    bool shellShown = false;
    for (int row = 1; row <= whileStopped.rows; ++row) shellShown |= RowText(whileStopped, row) == "$ fg";
    EXPECT_TRUE(shellShown) << "the shell's lines were not on the screen while the program was stopped";
    {
        SCOPED_TRACE("the first updates after SIGCONT");
        ExpectGrid(continued,
                   {{3, Title, LightGrey}, {5, ProgressFor(ProgressNumber(continued), "big.txt"), LightRed}},
                   80, 24);
    }
    ExpectFinishedScan(result, Count, "big.txt", "apple", Count / 2);
}

// Text another program writes on the terminal during the scan (a job in the
// background, or the echo of keys on a terminal whose echo someone turned
// back on) lands where the terminal's cursor stands, at the end of the
// progress text, and the program knows nothing of it. The next updates must
// land where they belong all the same: each one starts with an absolute
// step, never with a move from wherever the terminal's cursor happens to be.
// The file is a FIFO, so the program is waiting on a read, with every update
// sent, while the text is written; the rest of the file comes once it shows.
TEST_F(SharedTerminal, TextWrittenAtTheCursorDuringTheScanDoesNotShiftTheProgressLine) {
    if (WindowsRun) GTEST_SKIP() << "wine's console, not the terminal, takes what is written on the terminal";
    const std::string fifo = directory.Join("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    constexpr int Count = 2000;
    std::promise<void> echoShown;
    std::thread writer([&fifo, echoed = echoShown.get_future()]() mutable {
        const int descriptor = open(fifo.c_str(), O_WRONLY);
        if (descriptor < 0) return;
        const std::string first = Lines(3, "apple\n");
        const std::string rest = Lines(Count - 3, "pear\n");
        WriteAll(descriptor, first);
        echoed.wait();
        WriteAll(descriptor, rest);
        close(descriptor);
    });
    bool released = false;
    PtyRequest request;
    request.timeout = std::chrono::milliseconds(30000);
    request.steps = {
        {[](const PtyControl& run) { return ShownLine(ScreenNow(run), "FIFO") == 3; },
         [](PtyControl& run) { WriteOnTerminal(run, "xyz"); }},
        {[](const PtyControl& run) { return RowText(ScreenNow(run), 5).find("...xyz") != std::string::npos; },
         [&](PtyControl&) {
             echoShown.set_value();
             released = true;
         }},
    };
    const PtyResult result = Run({"fifo", "apple"}, request);
    if (!released) {
        // Let the writer finish, or the FIFO's open in it, before it is joined.
        echoShown.set_value();
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        writer.join();
        if (reader >= 0) close(reader);
    } else {
        writer.join();
    }
    SCOPED_TRACE(Describe(result));
    ASSERT_TRUE(released) << "the text never showed after the progress text";
    // The longer progress text covers the text.
    ExpectFinishedScan(result, Count, "fifo", "apple", 3);
}

// A terminal's size, named for the test's case.
struct SizeCase {
    const char* name;
    int columns;
    int rows;
};

void PrintTo(const SizeCase& value, std::ostream* out) { *out << value.name; }

class TerminalResized : public TerminalLife, public testing::WithParamInterface<SizeCase> {};

// The grid keeps its size. While the terminal is smaller it shows the part of
// the grid that fits and nothing else: a byte sent past its edge would wrap
// into the next row or scroll it. Once it has its size again it shows the
// whole grid.
TEST_P(TerminalResized, ShowsWhatFitsThenTheWholeGridAgain) {
    const SizeCase& small = GetParam();
    constexpr int Count = 100000;
    directory.WriteFile("big.txt", Lines(Count / 2, "apple pie\nbanana\n"));
    std::size_t resizedAt = 0;
    std::size_t grownAt = 0;
    Screen shrunk;
    PtyRequest request;
    request.steps = {
        {[](const PtyControl& run) { return ShownLine(ScreenNow(run), "BIG.TXT") > 100; },
         [&](PtyControl& run) {
             ResizeTerminal(run, small.columns, small.rows);
             resizedAt = OutputSoFar(run).size();
         }},
        // A repaint, then updates enough to rewrite the whole progress text
        // once its number has one digit more, where the terminal shows row 5.
        {[&](const PtyControl& run) {
             const std::string& output = OutputSoFar(run);
             const std::size_t repaint = output.find(EraseAll, resizedAt);
             if (repaint == std::string::npos || output.size() < repaint + 4096) return false;
             return small.rows < 5 || ProgressNumber(ScreenNow(run)) >= 10000;
         },
         [&](PtyControl& run) {
             shrunk = ScreenNow(run);
             ResizeTerminal(run, 80, 24);
             grownAt = OutputSoFar(run).size();
         }},
    };
    const PtyResult result = Run({"big.txt", "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ASSERT_EQ(result.stepsTaken, 2u) << "the program ended before it was seen on the smaller terminal";
    {
        SCOPED_TRACE("on the smaller terminal");
        ASSERT_EQ(shrunk.columns, small.columns);
        ASSERT_EQ(shrunk.rows, small.rows);
        std::vector<Shown> fits;
        const auto width = static_cast<std::size_t>(small.columns);
        if (small.rows >= 3) fits.push_back({3, Title.substr(0, width), LightGrey});
        if (small.rows >= 5) {
            fits.push_back({5, ProgressFor(ProgressNumber(shrunk), "big.txt").substr(0, width), LightRed});
        }
        ExpectGrid(shrunk, fits, small.columns, small.rows);
        // What was written before the program saw the resize was meant for
        // the larger terminal; from its repaint on nothing is.
        const std::string_view output = result.output;
        const std::size_t repaint = output.find(EraseAll, resizedAt);
        ASSERT_LT(repaint, grownAt);
        EXPECT_EQ(Printable(PlacementPastEdge(output.substr(repaint, grownAt - repaint), small.columns,
                                              small.rows)),
                  "");
    }
    ExpectFinishedScan(result, Count, "big.txt", "apple", Count / 2);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalResized,
                         testing::Values(SizeCase{"ThirtyByEight", 30, 8}, SizeCase{"FourRows", 80, 4},
                                         SizeCase{"OneByOne", 1, 1}),
                         [](const testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

// Another process sends SIGWINCH and SIGCONT as fast as it can during the
// first quarter of the scan. Each update repaints at most once, nothing is
// lost, and once the signals stop so do the repaints. The three quarters
// after the storm are well over a megabyte of output even at a dozen bytes a
// line.
TEST_F(TerminalLife, SignalStormCostsAtMostOneRepaintPerUpdate) {
    constexpr int Count = 200000;
    directory.WriteFile("big.txt", Lines(Count / 2, "apple pie\nbanana\n"));
    bool storming = true;
    long long signalsSent = 0;
    std::size_t stormEnd = 0;
    PtyRequest request;
    request.afterEveryChunk = [&](PtyControl& run) {
        if (!storming) return;
        if (ShownLine(ScreenNow(run), "BIG.TXT") >= Count / 4) {
            storming = false;
            stormEnd = OutputSoFar(run).size();
            return;
        }
        for (int burst = 0; burst < 20; ++burst) {
            SignalProgram(run, SIGWINCH);
            SignalProgram(run, SIGCONT);
            signalsSent += 2;
        }
    };
    const PtyResult result = Run({"big.txt", "apple"}, request);
    SCOPED_TRACE(Describe(result));
    SCOPED_TRACE(testing::Message() << signalsSent << " signals sent");
    ExpectFinishedScan(result, Count, "big.txt", "apple", Count / 2);
    ASSERT_FALSE(storming) << "the progress line never reached a quarter of the file";

    const std::string_view output = result.output;
    const std::size_t repaints = CountOf(output, EraseAll);
    EXPECT_LE(repaints, static_cast<std::size_t>(Count));
    EXPECT_GT(CountOf(output.substr(0, stormEnd), EraseAll), 10u) << "the storm did not reach the program";
    // When the storm ended, what the program wrote before the last signals
    // reached it may still have been on its way through the terminal's
    // buffers (a pseudo-terminal holds well under 1 MiB); past that nothing
    // repaints.
    constexpr std::size_t OnItsWay = 1 << 20;
    ASSERT_GT(output.size(), stormEnd + OnItsWay) << "too little output after the storm to tell";
    EXPECT_EQ(CountOf(output.substr(stormEnd + OnItsWay), EraseAll), 0u)
        << "repaints went on after the storm";
}

// ------------------------------------------ the terminal's settings while drawing

// The settings the program draws with: those it found, with the echo off
// and NOFLSH on, canonical input kept.
termios DrawingSettings(termios found) {
    found.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    found.c_lflag |= NOFLSH;
    return found;
}

// Keys typed in the middle of a long scan at three moments: none is shown,
// and once the program is gone they are all waiting on the terminal, in
// order, for whatever reads it next (the shell).
TEST_F(TerminalLife, KeysTypedDuringTheScanAreNotShownAndWaitInOrder) {
    constexpr int Count = 100000;
    directory.WriteFile("big.txt", Lines(Count / 2, "apple pie\nbanana\n"));
    PtyRequest request;
    request.readUnreadInput = true;
    const auto typeAt = [](long long line, std::string keys) {
        return PtyStep{[line](const PtyControl& run) { return ShownLine(ScreenNow(run), "BIG.TXT") > line; },
                       [keys](PtyControl& run) { TypeOnTerminal(run, keys); }};
    };
    request.steps = {typeAt(100, "k3y"), typeAt(1000, "5 q\r"), typeAt(2000, "later\r")};
    const PtyResult result = Run({"big.txt", "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ASSERT_EQ(result.stepsTaken, 3u) << "the keys were not all typed";
    ExpectFinishedScan(result, Count, "big.txt", "apple", Count / 2);
    for (const char* keys : {"k3y", "5 q", "later"}) {
        EXPECT_EQ(result.output.find(keys), std::string::npos) << "the terminal echoed " << keys;
    }
    EXPECT_EQ(Printable(result.unreadInput), Printable("k3y5 q\nlater\n"));
}

// Every way the program ends gives the terminal back its settings as they
// were. A case with a scan looks at the settings while it draws and then
// ends it, or stops and continues it once, as its case says.
struct WayOutCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;  // when it ends by itself
    int signal;  // else the signal that ends it in the middle of the scan
    bool typed;  // the signal comes from its key on the terminal, not from kill
    int stops;   // times stopped (SIGTSTP) and continued in the middle of the scan
};

void PrintTo(const WayOutCase& value, std::ostream* out) { *out << value.name; }

class WaysOut : public TerminalLife, public testing::WithParamInterface<WayOutCase> {};

TEST_P(WaysOut, GiveTheTerminalItsSettingsBack) {
    const WayOutCase& way = GetParam();
    constexpr int Count = 100000;
    directory.WriteFile("big.txt", Lines(Count, "apples\n"));
    const bool scans = way.arguments.size() == 2 && way.arguments[0] == "big.txt";
    termios drawing{};
    // For each stop: the settings while stopped and once going on again.
    std::vector<termios> stoppedWith;
    std::vector<termios> continuedWith;
    int stopped = 0;
    long long stoppedAt = 0;
    const auto stopAndContinue = [&](PtyControl& run) {
        if (StopProgram(run)) ++stopped;
        stoppedWith.push_back(TerminalSettingsNow(run));
        stoppedAt = ProgressNumber(ScreenNow(run));
        SignalProgram(run, SIGCONT);
    };
    PtyRequest request;
    request.asJob = way.stops > 0;
    if (scans) {
        request.steps.push_back(
            {[](const PtyControl& run) { return ShownLine(ScreenNow(run), "BIG.TXT") > 100; },
             [&](PtyControl& run) {
                 drawing = TerminalSettingsNow(run);
                 if (way.stops > 0) {
                     stopAndContinue(run);
                 } else if (way.typed) {
                     TypeOnTerminal(run, "\x03");
                 } else if (way.signal != 0) {
                     SignalProgram(run, way.signal);
                 }
             }});
    }
    for (int stop = 1; stop <= way.stops; ++stop) {
        request.steps.push_back(
            {[&](const PtyControl& run) { return ProgressNumber(ScreenNow(run)) > stoppedAt; },
             [&, stop](PtyControl& run) {
                 continuedWith.push_back(TerminalSettingsNow(run));
                 if (stop < way.stops) stopAndContinue(run);
             }});
    }
    const PtyResult result = Run(way.arguments, request);
    SCOPED_TRACE(Describe(result));
    EXPECT_EQ(result.failure, "");
    EXPECT_FALSE(result.timedOut);
    if (way.signal != 0) {
        EXPECT_TRUE(result.signalled) << "the program did not end by the signal";
        EXPECT_EQ(result.signalNumber, way.signal);
    } else {
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exitStatus, way.status);
    }
    EXPECT_EQ(SettingsDifference(result.settingsBefore, result.settingsAfter), "") << "after the end";
    if (scans) {
        ASSERT_EQ(result.stepsTaken, request.steps.size()) << "the scan was not seen under way";
        EXPECT_EQ(SettingsDifference(DrawingSettings(result.settingsBefore), drawing), "") << "while drawing";
    }
    EXPECT_EQ(stopped, way.stops) << "the program did not stop on every SIGTSTP";
    for (std::size_t stop = 0; stop < stoppedWith.size(); ++stop) {
        EXPECT_EQ(SettingsDifference(result.settingsBefore, stoppedWith[stop]), "")
            << "while stopped, stop " << stop + 1;
    }
    for (std::size_t stop = 0; stop < continuedWith.size(); ++stop) {
        EXPECT_EQ(SettingsDifference(DrawingSettings(result.settingsBefore), continuedWith[stop]), "")
            << "once continued, stop " << stop + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WaysOut,
    testing::Values(WayOutCase{"EndOfTheScan", {"big.txt", "apple"}, 0, 0, false, 0},
                    WayOutCase{"UsageScreen", {}, 2, 0, false, 0},
                    WayOutCase{"OpenFailure", {"missing.txt", "apple"}, 1, 0, false, 0},
                    WayOutCase{"CtrlC", {"big.txt", "apple"}, 0, SIGINT, true, 0},
                    WayOutCase{"Terminated", {"big.txt", "apple"}, 0, SIGTERM, false, 0},
                    WayOutCase{"HungUp", {"big.txt", "apple"}, 0, SIGHUP, false, 0},
                    WayOutCase{"Quit", {"big.txt", "apple"}, 0, SIGQUIT, false, 0},
                    WayOutCase{"StoppedAndContinued", {"big.txt", "apple"}, 0, 0, false, 1},
                    // The stop's handler is set again after every stop.
                    WayOutCase{"StoppedAndContinuedTwice", {"big.txt", "apple"}, 0, 0, false, 2}),
    [](const testing::TestParamInfo<WayOutCase>& info) { return info.param.name; });

// Ctrl+C or Ctrl+Z at random moments of a long scan, on a terminal that reads
// a little at a time as a busy one does, so that the program is often
// waiting for room when the key comes. The driver must keep what is queued
// and the program must finish the update it is writing: every time, the
// bytes the terminal got when the program ended or stopped end between two
// sequences and leave it in its default colours, and the screen shows the
// progress text whole, at a line no earlier than the one it showed when the
// key was pressed. A counter update is a few bytes, which the driver takes
// whole or not at all; while the window keeps changing size every update is
// a repaint of several hundred bytes, which the driver may take in part
// before it waits for room.
struct KeyCase {
    const char* name;
    bool stop;      // Ctrl+Z (SIGTSTP to the job) in place of Ctrl+C
    bool resizing;  // SIGWINCH after every chunk the terminal reads
};

void PrintTo(const KeyCase& value, std::ostream* out) { *out << value.name; }

// The screen holds the title and the progress text for `line`, and nothing
// else.
bool ShowsTitleAndProgress(const Screen& screen, const std::string& name, long long line) {
    std::vector<std::string> rows(static_cast<std::size_t>(screen.rows) + 1);
    rows[3] = Title;
    for (const Shown& shown : Wrapped(5, ProgressFor(line, name), screen.columns, LightRed)) {
        if (shown.row > screen.rows) return false;
        rows[static_cast<std::size_t>(shown.row)] = shown.text;
    }
    for (int row = 1; row <= screen.rows; ++row) {
        if (RowText(screen, row) != rows[static_cast<std::size_t>(row)]) return false;
    }
    return true;
}

class KeyAtRandomMoments : public TerminalLife, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyAtRandomMoments, NeverCutsAnUpdate) {
    const KeyCase& key = GetParam();
    constexpr int Runs = 50;
    // The name wraps over three rows of the progress text.
    const std::string name = Pattern(200);
    directory.WriteFile(name, Lines(200000, "apples\n"));
    std::random_device device;
    const auto seed = static_cast<unsigned>(TestSeed(device()));
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> lines(2, 2000);
    int cut = 0;
    for (int run = 0; run < Runs; ++run) {
        const long long pressAt = lines(random);
        long long shownAtPress = 0;
        // Pressed once the terminal shows a finished update for a line at
        // or past `pressAt`: the progress text whole and the cursor after it.
        // Mid-update, the digits of a number gaining a carry are in part the
        // next number's (1599 shows as 1699 until the rest arrives).
        const auto pressNow = [&](const Screen& screen) {
            const long long shown = ProgressNumber(screen);
            const auto length = static_cast<int>(ProgressFor(shown, name).size());
            if (shown < pressAt || !ShowsTitleAndProgress(screen, name, shown) ||
                screen.cursorRow != 5 + length / screen.columns ||
                screen.cursorColumn != 1 + length % screen.columns) {
                return false;
            }
            shownAtPress = shown;
            return true;
        };
        PtyRequest request;
        // 64 bytes a read, and a look at the whole screen after each: the
        // program is soon ahead and waits for room.
        request.readSize = 64;
        if (key.resizing) {
            request.afterEveryChunk = [](PtyControl& control) { SignalProgram(control, SIGWINCH); };
        }
        // What the terminal had when the program ended, or stopped.
        bool ended = false;
        std::string bytes;
        Screen screen;
        if (key.stop) {
            request.asJob = true;
            request.steps = {{[&](const PtyControl& control) { return pressNow(ScreenNow(control)); },
                              [&](PtyControl& control) {
                                  ended = StopProgram(control);
                                  bytes = OutputSoFar(control);
                                  screen = ScreenNow(control);
                                  SignalProgram(control, SIGKILL);
                              }}};
        } else {
            request.sendWhen = pressNow;
            request.sendBytes = "\x03";
        }
        const PtyResult result = Run({name, "apple"}, request);
        if (!key.stop) {
            ended = result.sent && result.signalled && result.signalNumber == SIGINT;
            bytes = result.output;
            screen = result.screen;
        }
        const bool whole = EndsOutsideAnyControlSequence(bytes);
        const bool defaultPen = screen.penForeground.isDefault && screen.penBackground.isDefault;
        const long long shownAtEnd = ProgressNumber(screen);
        const bool progressWhole =
            shownAtEnd >= shownAtPress && ShowsTitleAndProgress(screen, name, shownAtEnd);
        if (ended && whole && defaultPen && progressWhole) continue;
        ++cut;
        const std::size_t tail = std::min<std::size_t>(bytes.size(), 40);
        ADD_FAILURE() << "run " << run << ", the key once line " << pressAt << " showed: "
                      << (ended      ? ""
                          : key.stop ? "it did not stop; "
                                     : "it did not end by SIGINT; ")
                      << (whole ? "" : "the bytes end inside a sequence; ")
                      << (defaultPen ? "" : "the colours were left set; ")
                      << (progressWhole ? "" : "the progress text is not whole or went back; ")
                      << "the last bytes: " << Printable(bytes.substr(bytes.size() - tail)) << "\n"
                      << Describe(result);
    }
    EXPECT_EQ(cut, 0) << "of " << Runs << " runs";
}

INSTANTIATE_TEST_SUITE_P(Runs, KeyAtRandomMoments,
                         testing::Values(KeyCase{"CtrlCDuringCounterUpdates", false, false},
                                         KeyCase{"CtrlCDuringRepaints", false, true},
                                         KeyCase{"CtrlZDuringRepaints", true, true}),
                         [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// Started in the background (`zorvik big.txt apple &`): only the foreground
// may change the terminal's settings, and a background process that tries is
// stopped by the system. The run goes to its end, and the settings stay as
// they were all along.
TEST_F(TerminalLife, RunInTheBackgroundLeavesTheSettingsAlone) {
    constexpr int Count = 20000;
    directory.WriteFile("big.txt", Lines(Count / 2, "apple pie\nbanana\n"));
    termios whileRunning{};
    PtyRequest request;
    request.asJob = true;
    request.inBackground = true;
    request.steps = {{[](const PtyControl& run) { return ShownLine(ScreenNow(run), "BIG.TXT") > 100; },
                      [&](PtyControl& run) { whileRunning = TerminalSettingsNow(run); }}};
    const PtyResult result = Run({"big.txt", "apple"}, request);
    SCOPED_TRACE(Describe(result));
    EXPECT_FALSE(result.exited && result.exitStatus == BackgroundJobStopped) << "the program was stopped";
    ExpectFinishedScan(result, Count, "big.txt", "apple", Count / 2);
    ASSERT_EQ(result.stepsTaken, 1u) << "the scan was not seen under way";
    EXPECT_EQ(SettingsDifference(result.settingsBefore, whileRunning), "") << "while running";
    EXPECT_EQ(SettingsDifference(result.settingsBefore, result.settingsAfter), "") << "after the end";
}

// Writes a FIFO from a thread of the test, line after line without end,
// until the program's end of it is gone (a write then fails) or the test is
// done.
class EndlessFifoWriter {
public:
    EndlessFifoWriter(std::string path, std::string line)
        : path_(std::move(path)), thread_([this, line = std::move(line)] {
              const int descriptor = open(path_.c_str(), O_WRONLY);
              if (descriptor < 0) return;
              const std::string block = Lines(512, line);
              while (!done_.load() && WriteAll(descriptor, block) == 0) {
              }
              close(descriptor);
          }) {}

    ~EndlessFifoWriter() {
        done_.store(true);
        // A reader of our own lets a writer still waiting in its open through;
        // once it is closed, a write the writer is making fails.
        const int reader = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        if (reader >= 0) close(reader);
        thread_.join();
    }

private:
    std::string path_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The terminal goes away in the middle of a scan of a FIFO that never ends.
// By default the hang-up ends the program; with the hang-up ignored (nohup)
// its next write to the terminal fails, which ends the scan at once as a
// failure: status 1, and the settings given back. Either way it ends by
// itself and burns no CPU spinning.
struct HangUpCase {
    const char* name;
    bool ignored;
};

void PrintTo(const HangUpCase& value, std::ostream* out) { *out << value.name; }

class TerminalGoesAway : public BadInput, public testing::WithParamInterface<HangUpCase> {};

TEST_P(TerminalGoesAway, ProgramEndsWithoutSpinning) {
    const std::string fifo = directory.Join("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    PtyRequest request;
    request.echo = false;
    // A program that reads on uses CPU until it is killed: all of this.
    request.timeout = std::chrono::milliseconds(30000);
    request.ignoreHangUp = GetParam().ignored;
    request.sendWhen = [](const Screen& screen) { return ShownLine(screen, "FIFO") > 100; };
    request.hangUp = true;
    PtyResult result;
    {
        EndlessFifoWriter writer(fifo, "apples!\n");
        result = Run({"fifo", "apple"}, request);
    }
    SCOPED_TRACE(Describe(result));
    ASSERT_TRUE(result.sent);
    EXPECT_FALSE(result.timedOut) << "the program did not end after its terminal went away";
    if (GetParam().ignored) {
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exitStatus, 1);
    } else {
        EXPECT_TRUE(result.signalled);
        EXPECT_EQ(result.signalNumber, SIGHUP);
    }
    EXPECT_LT(result.cpuSeconds, 10.0) << "CPU time after the terminal went away";
}

INSTANTIATE_TEST_SUITE_P(HangUp, TerminalGoesAway,
                         testing::Values(HangUpCase{"Default", false}, HangUpCase{"Ignored", true}),
                         [](const testing::TestParamInfo<HangUpCase>& info) { return info.param.name; });

// Standard output a terminal open for reading only (`1</dev/tty`): the first
// write fails, which ends the scan as a failure, said on standard error.
TEST_F(BadInput, TerminalThatCannotBeWrittenEndsTheScanAsAFailure) {
    directory.WriteFile("a.txt", Lines(1000, "apple pie\n"));
    PtyRequest request;
    request.standardOutputReadOnly = true;
    request.captureStandardError = true;
    const PtyResult result = Run({"a.txt", "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 1);
    EXPECT_EQ(result.standardError, "zorvik: cannot write to the terminal: Bad file descriptor\n");
    EXPECT_EQ(Printable(result.output), "");
    EXPECT_EQ(SettingsDifference(result.settingsBefore, result.settingsAfter), "");
}

// The usage screen on a terminal no write can reach: the usage line goes to
// standard error, as with no terminal at all.
TEST_F(BadInput, UsageOnATerminalThatCannotBeWrittenGoesToStandardError) {
    PtyRequest request;
    request.standardOutputReadOnly = true;
    request.captureStandardError = true;
    const PtyResult result = Run({}, request);
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 2);
    EXPECT_EQ(result.standardError, "usage: zorvik FILE WORD\n");
    EXPECT_EQ(Printable(result.output), "");
}

// ------------------------------------------ when the run's surroundings change

// A FIFO whose writer writes `first`, then waits for the test to release it,
// then writes `rest` and closes its end.
class HeldFifoWriter {
public:
    HeldFifoWriter(std::string path, std::string first, std::string rest)
        : path_(std::move(path)), thread_([this, first = std::move(first), rest = std::move(rest)] {
              const int descriptor = open(path_.c_str(), O_WRONLY);
              if (descriptor < 0) return;
              WriteAll(descriptor, first);
              released_.get_future().wait();
              WriteAll(descriptor, rest);
              close(descriptor);
          }) {}

    void Release() {
        if (!releasedOnce_.exchange(true)) released_.set_value();
    }

    ~HeldFifoWriter() {
        Release();
        const int reader = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        thread_.join();
        if (reader >= 0) close(reader);
    }

private:
    std::string path_;
    std::promise<void> released_;
    std::atomic<bool> releasedOnce_{false};
    std::thread thread_;
};

// The shell's lines around a stop and a continue, written on the terminal
// meanwhile.
const std::string ShellStopAndFg =
    "^Z\r\n[1]+  Stopped                 zorvik fifo apple\r\n$ fg\r\nzorvik fifo apple\r\n";

// Stopped and continued, or resized, while the program waits for the next
// line of a FIFO: it draws the screen again at once, not with the next line,
// which may be long in coming. The writer goes on only once the repaint
// shows.
// A case may start the program with the signals it handles blocked, as a
// parent may leave them: the program lets them through.
const std::vector<int> HandledSignalsBlocked = {SIGALRM, SIGWINCH, SIGCONT};

struct WaitCase {
    const char* name;
    bool stop;  // else a resize
    std::vector<int> blockedAtStart;
};

void PrintTo(const WaitCase& value, std::ostream* out) { *out << value.name; }

class WhileWaitingForInput : public TerminalLife, public testing::WithParamInterface<WaitCase> {};

TEST_P(WhileWaitingForInput, TheScreenIsDrawnAgainAtOnce) {
    const WaitCase& wait = GetParam();
    const std::string fifo = directory.Join("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    HeldFifoWriter writer(fifo, Lines(3, "apple\n"), Lines(3, "pear\n"));
    std::size_t disturbedAt = 0;
    bool redrawn = false;
    PtyRequest request;
    request.asJob = wait.stop;
    request.blockedSignals = wait.blockedAtStart;
    request.timeout = std::chrono::milliseconds(30000);
    request.steps = {
        {[](const PtyControl& run) {
             const Screen screen = ScreenNow(run);
             return ShowsTitleAndProgress(screen, "fifo", 3) && screen.cursorRow == 5 &&
                    screen.cursorColumn == 1 + static_cast<int>(ProgressFor(3, "fifo").size());
         },
         [&](PtyControl& run) {
             if (wait.stop) {
                 ASSERT_TRUE(StopProgram(run));
                 WriteOnTerminal(run, ShellStopAndFg);
                 disturbedAt = OutputSoFar(run).size();
                 SignalProgram(run, SIGCONT);
             } else {
                 disturbedAt = OutputSoFar(run).size();
                 ResizeTerminal(run, 100, 30);
             }
         }},
        // The program writes nothing else while it waits.
        {[&](const PtyControl& run) {
             return OutputSoFar(run).size() > disturbedAt && ShowsTitleAndProgress(ScreenNow(run), "fifo", 3);
         },
         [&](PtyControl&) {
             redrawn = true;
             writer.Release();
         }},
    };
    const PtyResult result = Run({"fifo", "apple"}, request);
    writer.Release();
    SCOPED_TRACE(Describe(result));
    ASSERT_TRUE(redrawn) << "the screen was not drawn again while the program waited for the FIFO";
    ExpectFinishedScan(result, 6, "fifo", "apple", 3);
}

INSTANTIATE_TEST_SUITE_P(
    Disturbances, WhileWaitingForInput,
    testing::Values(WaitCase{"StoppedAndContinued", true, {}}, WaitCase{"Resized", false, {}},
                    WaitCase{"StoppedAndContinuedWithSignalsBlockedAtStart", true, HandledSignalsBlocked},
                    WaitCase{"ResizedWithSignalsBlockedAtStart", false, HandledSignalsBlocked}),
    [](const testing::TestParamInfo<WaitCase>& info) { return info.param.name; });

// The terminal's output stopped (Ctrl+S), or a terminal whose reader stopped
// reading: the program waits in a write that does not end. An ending signal
// that comes then is held for the update only while the terminal takes its
// bytes: it ends the program within a moment, with the terminal's settings
// given back, where before only kill -9 did, leaving the echo off.
struct StallCase {
    const char* name;
    bool outputStopped;  // Ctrl+S, else a reader that stopped
    int signal;
    std::vector<int> blockedAtStart;
};

void PrintTo(const StallCase& value, std::ostream* out) { *out << value.name; }

class TerminalStalls : public TerminalLife, public testing::WithParamInterface<StallCase> {};

TEST_P(TerminalStalls, AnEndingSignalEndsTheProgramAllTheSame) {
    const StallCase& stall = GetParam();
    directory.WriteFile("big.txt", Lines(2000000, "apples\n"));
    bool signalSent = false;
    PtyRequest request;
    request.blockedSignals = stall.blockedAtStart;
    request.timeout = std::chrono::milliseconds(30000);
    request.steps = {
        {[](const PtyControl& run) { return ShownLine(ScreenNow(run), "BIG.TXT") > 100; },
         [&](PtyControl& run) {
             if (stall.outputStopped) {
                 TypeOnTerminal(run, "\x13");
             } else {
                 StopReading(run);
             }
         }},
        // Waiting for room on the terminal: the file is a regular one, whose
        // reads never wait.
        {[](const PtyControl& run) { return ProgramSleeps(run); },
         [&](PtyControl& run) {
             SignalProgram(run, stall.signal);
             signalSent = true;
         }},
    };
    const PtyResult result = Run({"big.txt", "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ASSERT_TRUE(signalSent) << "the program was never seen waiting for the terminal";
    EXPECT_FALSE(result.timedOut) << "the signal did not end the program";
    EXPECT_TRUE(result.signalled);
    EXPECT_EQ(result.signalNumber, stall.signal);
    EXPECT_EQ(SettingsDifference(result.settingsBefore, result.settingsAfter), "");
}

INSTANTIATE_TEST_SUITE_P(Stalls, TerminalStalls,
                         testing::Values(StallCase{"OutputStoppedThenTerminated", true, SIGTERM, {}},
                                         StallCase{"ReaderStoppedThenTerminated", false, SIGTERM, {}},
                                         StallCase{"ReaderStoppedThenInterrupted", false, SIGINT, {}},
                                         StallCase{"OutputStoppedThenTerminatedWithSignalsBlockedAtStart",
                                                   true, SIGTERM, HandledSignalsBlocked}),
                         [](const testing::TestParamInfo<StallCase>& info) { return info.param.name; });

// Stopped with kill -STOP, which no program can catch, so the echo stays
// off; then `bg`: the shell takes the terminal back and continues the job in
// the background. The run goes to its end and gives the settings back from
// the background, which the system allows only with SIGTTOU held off, rather
// than being stopped for it ("Stopped (tty output)").
TEST_F(TerminalLife, StoppedByKillStopAndSentToTheBackgroundGivesTheSettingsBack) {
    constexpr int Count = 100000;
    directory.WriteFile("big.txt", Lines(Count / 2, "apple pie\nbanana\n"));
    bool backgrounded = false;
    PtyRequest request;
    request.asJob = true;
    request.timeout = std::chrono::milliseconds(30000);
    request.steps = {{[](const PtyControl& run) { return ShownLine(ScreenNow(run), "BIG.TXT") > 100; },
                      [&](PtyControl& run) {
                          SignalProgram(run, SIGSTOP);
                          backgrounded = WaitUntilStopped(run) && PutJobInBackground(run);
                          SignalProgram(run, SIGCONT);
                      }}};
    const PtyResult result = Run({"big.txt", "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ASSERT_TRUE(backgrounded) << "the job was not stopped and sent to the background";
    ExpectExitStatus(result, 0);
    EXPECT_EQ(SettingsDifference(result.settingsBefore, result.settingsAfter), "");
}

// SIGTSTP ignored from the start (a background job of a shell without job
// control): a stop signal does nothing, and the run goes on to its end.
TEST_F(TerminalLife, AStopIgnoredAtTheStartStaysIgnored) {
    constexpr int Count = 100000;
    directory.WriteFile("big.txt", Lines(Count / 2, "apple pie\nbanana\n"));
    long long signalledAt = 0;
    PtyRequest request;
    request.asJob = true;
    request.ignoreStop = true;
    request.timeout = std::chrono::milliseconds(30000);
    request.steps = {
        {[](const PtyControl& run) { return ShownLine(ScreenNow(run), "BIG.TXT") > 100; },
         [&](PtyControl& run) {
             signalledAt = ProgressNumber(ScreenNow(run));
             SignalProgram(run, SIGTSTP);
         }},
    };
    const PtyResult result = Run({"big.txt", "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ASSERT_GT(signalledAt, 0) << "the scan was not seen under way";
    ExpectFinishedScan(result, Count, "big.txt", "apple", Count / 2);
}

// A terminal that reports no rows or no columns (stty rows 0) has no size to
// take: the program draws as on the 80 x 24 it takes then, the emulator's.
class TerminalReportsNoSize : public TerminalLife, public testing::WithParamInterface<SizeCase> {};

TEST_P(TerminalReportsNoSize, IsDrawnOnAsEightyByTwentyFour) {
    directory.WriteFile("a.txt", "apple pie\r\nbanana\r\napple apple\r\n");
    PtyRequest request;
    request.reportedColumns = GetParam().columns;
    request.reportedRows = GetParam().rows;
    const PtyResult result = Run({"a.txt", "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ExpectFinishedScan(result, 3, "a.txt", "apple", 2);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalReportsNoSize,
                         testing::Values(SizeCase{"NoRows", 80, 0}, SizeCase{"NoColumns", 0, 24},
                                         SizeCase{"Neither", 0, 0}),
                         [](const testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

// TERM unset (a bare environment, a job started by cron on a pseudo-terminal):
// a terminal all the same, drawn on as any other.
TEST_F(TerminalLife, UnsetTermIsDrawnOn) {
    directory.WriteFile("a.txt", "apple pie\r\nbanana\r\napple apple\r\n");
    PtyRequest request;
    request.environment = {"TERM"};
    const PtyResult result = Run({"a.txt", "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ExpectFinishedScan(result, 3, "a.txt", "apple", 2);
}

// A word for a POSIX shell: the bytes between single quotes.
std::string ShellWord(const std::string& word) {
    std::string quoted = "'";
    for (const char byte : word) {
        if (byte == '\'') {
            quoted += "'\\''";
        } else {
            quoted.push_back(byte);
        }
    }
    return quoted + "'";
}

// The settings the program draws with are in force: canonical input, the
// echo off, NOFLSH on. (bash's line editor, which also turns the echo off,
// reads without canonical input.)
bool DrawingSettingsInForce(const termios& settings) {
    const tcflag_t flags = settings.c_lflag;
    return (flags & ICANON) != 0 && (flags & ECHO) == 0 && (flags & NOFLSH) != 0;
}

// A run started in the background by an interactive bash and brought to the
// foreground with fg while it runs. bash gives it the terminal without a
// signal; the program takes the terminal's settings as at a start in the
// foreground: keys typed from then on do not show in the progress line and
// stay queued for the shell, and Ctrl+C prints no ^C there.
struct ForegroundCase {
    const char* name;
    bool interrupt;  // Ctrl+C once in the foreground, else the scan ends
};

void PrintTo(const ForegroundCase& value, std::ostream* out) { *out << value.name; }

class BroughtToTheForeground : public TerminalLife, public testing::WithParamInterface<ForegroundCase> {};

TEST_P(BroughtToTheForeground, ByBashTakesTheTerminal) {
    const ForegroundCase& foreground = GetParam();
    const std::string fifo = directory.Join("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    HeldFifoWriter writer(fifo, Lines(1000, "apple\n"), Lines(1000, "pear\n"));
    std::string command;
    for (const std::string& word : ProgramCommand) command += ShellWord(word) + " ";
    command += "fifo apple";
    bool taken = false;
    Screen atTheEnd;
    PtyRequest request;
    request.command = {"bash", "--norc", "--noprofile", "-i"};
    request.workingDirectory = directory.Path();
    request.environment = {"PS1=$ ", "HISTFILE=/dev/null"};
    request.timeout = std::chrono::milliseconds(30000);
    request.steps = {
        {[](const PtyControl& run) { return RowText(ScreenNow(run), 1).find('$') != std::string::npos; },
         [&](PtyControl& run) { TypeOnTerminal(run, command + " &\r"); }},
        // The shell's prompt may land after the progress text.
        {[](const PtyControl& run) {
             return RowText(ScreenNow(run), 5).rfind(ProgressFor(1000, "fifo"), 0) == 0;
         },
         [](PtyControl& run) { TypeOnTerminal(run, "fg\r"); }},
        {[](const PtyControl& run) { return DrawingSettingsInForce(TerminalSettingsNow(run)); },
         [&](PtyControl& run) {
             taken = true;
             TypeOnTerminal(run, "echo typed at fg");
             if (foreground.interrupt) {
                 TypeOnTerminal(run, "\x03");
             } else {
                 writer.Release();
             }
         }},
        // The run is over when bash prompts again (after the report, or
        // after Ctrl+C); its line editor shows the keys it was left.
        {[](const PtyControl& run) {
             const Screen screen = ScreenNow(run);
             for (int row = 1; row <= screen.rows; ++row) {
                 if (RowText(screen, row).find("$ echo typed at fg") != std::string::npos) return true;
             }
             return false;
         },
         [&](PtyControl& run) {
             atTheEnd = ScreenNow(run);
             TypeOnTerminal(run, "\rexit\r");
         }},
    };
    const PtyResult result = RunOnPty(request);
    writer.Release();
    SCOPED_TRACE(Describe(result));
    ASSERT_TRUE(taken) << "the program did not take the terminal's settings once in the foreground";
    ASSERT_EQ(result.stepsTaken, request.steps.size()) << "the run was not seen to its end";
    const long long last = foreground.interrupt ? ProgressNumber(atTheEnd) : 2000;
    EXPECT_EQ(RowText(atTheEnd, 5), ProgressFor(last, "fifo"))
        << "something besides the progress text on its row: the echo of typed keys, or ^C";
    if (!foreground.interrupt) {
        EXPECT_EQ(RowText(atTheEnd, 7), Report("apple", 1000));
    }
    // The keys went to the shell after the run, in order: echo printed them.
    bool printed = false;
    for (int row = 1; row <= result.screen.rows; ++row)
        printed |= RowText(result.screen, row) == "typed at fg";
    EXPECT_TRUE(printed) << "the keys typed during the run did not reach the shell";
}

INSTANTIATE_TEST_SUITE_P(Runs, BroughtToTheForeground,
                         testing::Values(ForegroundCase{"ToTheEndOfTheScan", false},
                                         ForegroundCase{"ThenCtrlC", true}),
                         [](const testing::TestParamInfo<ForegroundCase>& info) { return info.param.name; });

// The expected screen of a scan: the program's screen operations played on a
// plain model of the grid.
ModelGrid ModelOfScan(int columns, int rows, const std::string& name, long long lines, long long count) {
    ModelGrid model = StartModel(columns, rows, 1, 1, 0x07);
    ModelApply(model, Clear());
    ModelApply(model, Move(1, 3));
    ModelApply(model, Write(Title + "\r\n"));
    for (long long line = 1; line <= lines; ++line) {
        ModelApply(model, Move(1, 5));
        ModelApply(model, Colour(12));
        ModelApply(model, Write(ProgressFor(line, name)));
    }
    ModelApply(model, Write("\r\n\r\n"));
    ModelApply(model, Colour(14));
    ModelApply(model, Write(Report("apple", count) + "\r\n"));
    return model;
}

// Every cell of the screen shows the model's glyph in its colours.
void ExpectScreenShowsModel(const Screen& screen, const ModelGrid& model) {
    ASSERT_EQ(screen.columns, model.columns);
    ASSERT_EQ(screen.rows, model.rows);
    for (int row = 1; row <= model.rows; ++row) {
        std::string wanted;
        for (int column = 1; column <= model.columns; ++column)
            wanted.push_back(static_cast<char>(model.At(column - 1, row - 1).character));
        wanted.erase(wanted.find_last_not_of(' ') + 1);
        EXPECT_EQ(Printable(RowText(screen, row)), Printable(wanted)) << "row " << row;
        for (int column = 1; column <= model.columns; ++column) {
            const std::uint8_t attribute = model.At(column - 1, row - 1).attribute;
            if (!HasColours(screen.At(column, row), attribute & 15, attribute >> 4)) {
                ADD_FAILURE() << "row " << row << " column " << column << " not in colour " << int{attribute};
                break;
            }
        }
    }
    // The model counts from 0, as the grid does; the screen from 1.
    ExpectCursor(screen, model.column + 1, model.row + 1);
}

// A small window, or a name longer than a window holds: the progress text
// runs past the last row and the grid scrolls on every update. What scrolls
// stays out of the terminal's scrollback (at most a screenful goes there over
// the whole run), and the screen shows the grid as a window of its size does.
struct SmallWindowCase {
    const char* name;
    int columns;
    int rows;
    long long lines;
    bool longPath;  // a name of 3,027 bytes, else big.txt
};

void PrintTo(const SmallWindowCase& value, std::ostream* out) { *out << value.name; }

class ProgressPastTheLastRow : public TerminalLife, public testing::WithParamInterface<SmallWindowCase> {};

TEST_P(ProgressPastTheLastRow, KeepsTheScrollbackClean) {
    const SmallWindowCase& window = GetParam();
    std::string name = "big.txt";
    if (window.longPath) {
        name.clear();
        for (int level = 0; level < 12; ++level) {
            name += Pattern(250, level) + "/";
            ASSERT_TRUE(std::filesystem::create_directory(directory.Join(name)));
        }
        name += "notes-files.txt";
        ASSERT_EQ(name.size(), 3027u);
    }
    directory.WriteFile(name, Lines(static_cast<int>(window.lines / 2), "apple pie\nbanana\n"));
    PtyRequest request;
    request.columns = window.columns;
    request.rows = window.rows;
    const PtyResult result = Run({name, "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 0);
    EXPECT_LE(result.scrollbackRows, window.rows) << "rows pushed into the scrollback";
    ExpectScreenShowsModel(result.screen,
                           ModelOfScan(window.columns, window.rows, name, window.lines, window.lines / 2));
}

INSTANTIATE_TEST_SUITE_P(Runs, ProgressPastTheLastRow,
                         testing::Values(SmallWindowCase{"ThirtyByFive", 30, 5, 3000, false},
                                         SmallWindowCase{"LongPathOnEightyByTwentyFour", 80, 24, 300, true}),
                         [](const testing::TestParamInfo<SmallWindowCase>& info) { return info.param.name; });

// A window made smaller during the scan, so that the report's row lies below
// its last row: the end of the run shows the part of the grid that ends with
// the cursor's row, the report above it, as the Windows console scrolls its
// window to follow the cursor.
class WindowShrunkDuringTheScan : public TerminalLife, public testing::WithParamInterface<SizeCase> {};

TEST_P(WindowShrunkDuringTheScan, StillShowsTheReport) {
    const SizeCase& small = GetParam();
    constexpr int Count = 100000;
    const PtyResult result = ScanResizedDuringTheScan(Count, small.columns, small.rows);
    SCOPED_TRACE(Describe(result));
    ASSERT_EQ(result.stepsTaken, 1u);
    ExpectExitStatus(result, 0);
    // The grid's rows 8 - rows + 1 to 8, the cursor's row (below the report)
    // at the bottom.
    const int first = 8 - small.rows + 1;
    const auto width = static_cast<std::size_t>(small.columns);
    std::vector<Shown> shown;
    const std::vector<Shown> grid = {{3, Title, LightGrey},
                                     {5, ProgressFor(Count, "big.txt"), LightRed},
                                     {7, Report("apple", Count / 2), Yellow}};
    for (const Shown& row : grid) {
        if (row.row >= first) shown.push_back({row.row - first + 1, row.text.substr(0, width), row.colour});
    }
    ExpectGrid(result.screen, shown, small.columns, small.rows);
    ExpectCursor(result.screen, 1, small.rows);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowShrunkDuringTheScan,
                         testing::Values(SizeCase{"EightyBySix", 80, 6}, SizeCase{"FortyByFour", 40, 4},
                                         SizeCase{"OneByOne", 1, 1}),
                         [](const testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

// A window made narrower during the scan: every text is cut at its edge
// while the scan runs, the count among them. The end lays the screen out for
// the window's width: the count whole, wrapped over the rows it needs, the
// cursor's row below it; where there is no room for that, no digit of it.
struct NarrowedCase {
    const char* name;
    int columns;
    int rows;
    std::vector<Shown> shown;
};

void PrintTo(const NarrowedCase& value, std::ostream* out) { *out << value.name; }

class WindowNarrowedDuringTheScan : public TerminalLife, public testing::WithParamInterface<NarrowedCase> {};

TEST_P(WindowNarrowedDuringTheScan, ShowsTheCountWholeOrNotAtAll) {
    const NarrowedCase& small = GetParam();
    constexpr int Count = 239628;
    const PtyResult result = ScanResizedDuringTheScan(Count, small.columns, small.rows);
    SCOPED_TRACE(Describe(result));
    ASSERT_EQ(result.stepsTaken, 1u);
    ExpectExitStatus(result, 0);
    ExpectGrid(result.screen, small.shown, small.columns, small.rows);
    ExpectCursor(result.screen, 1, small.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, WindowNarrowedDuringTheScan,
    testing::Values(
        NarrowedCase{"TwentyByThree", 20, 3, {{1, "\"apple\" count: 11981", Yellow}, {2, "4", Yellow}}},
        NarrowedCase{"TwentyByTwo", 20, 2, {}},
        NarrowedCase{"SixteenByFour", 16, 4, {{2, "\"apple\" count: 1", Yellow}, {3, "19814", Yellow}}}),
    [](const testing::TestParamInfo<NarrowedCase>& info) { return info.param.name; });

// A window as small as the report from the start: the report fills its row,
// so the console's wrap rule puts the cursor two rows below it, and the
// report has scrolled off the top of the two rows. The end brings it back,
// the cursor's row right below it.
TEST_F(TerminalLife, ReportAsWideAsATwoRowWindowStaysInView) {
    directory.WriteFile("a.txt", Lines(3, "apple pie\nbanana\n"));
    PtyRequest request;
    request.columns = 16;
    request.rows = 2;
    const PtyResult result = Run({"a.txt", "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ExpectExitStatus(result, 0);
    ASSERT_EQ(Report("apple", 3).size(), 16u);
    EXPECT_EQ(RowText(result.screen, 1), Report("apple", 3));
    for (int column = 1; column <= 16; ++column) {
        EXPECT_TRUE(HasColours(result.screen.At(column, 1), Yellow, 0)) << "column " << column;
    }
    // The cursor's row came in with the report's line end, in its colour.
    EXPECT_EQ(RowText(result.screen, 2), "");
    ExpectCursor(result.screen, 1, 2);
}

// A window made larger while the program is stopped, and tmux's reflow or
// the shell leaves text right of the grid on the grid's rows; GNU screen
// moves its lines down, so an old progress line stands below the grid, and
// the shell's prompt below it. The grid covered the window's height at the
// start: the repaint on the continue leaves nothing of it outside the grid.
TEST_F(TerminalLife, RepaintLeavesNothingBesideTheGrid) {
    constexpr int Count = 100000;
    directory.WriteFile("big.txt", Lines(Count / 2, "apple pie\nbanana\n"));
    bool stopped = false;
    long long stoppedAt = 0;
    Screen continued;
    PtyRequest request;
    request.columns = 50;
    request.rows = 10;
    request.asJob = true;
    request.steps = {
        {[](const PtyControl& run) { return ShownLine(ScreenNow(run), "BIG.TXT") > 100; },
         [&](PtyControl& run) {
             stopped = StopProgram(run);
             stoppedAt = ProgressNumber(ScreenNow(run));
             ResizeTerminal(run, 70, 12);
             // Old digits beside the progress line, the tail of a command
             // line on row 1, an old progress line and the shell's prompt
             // below the grid.
             WriteOnTerminal(run,
                             "\x1b[1;51Hword-of-a-long-command\x1b[5;51H90123456789012345678"
                             "\x1b[11;1HProcessing line #17 of BIG.TXT...\x1b[12;1H$ fg");
             SignalProgram(run, SIGCONT);
         }},
        {[&](const PtyControl& run) { return ProgressNumber(ScreenNow(run)) > stoppedAt; },
         [&](PtyControl& run) { continued = ScreenNow(run); }},
    };
    const PtyResult result = Run({"big.txt", "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ASSERT_TRUE(stopped) << "the program did not stop on SIGTSTP";
    ASSERT_EQ(result.stepsTaken, 2u) << "the program was not seen going on after SIGCONT";
    for (int row = 1; row <= 10; ++row) {
        const std::string text = RowText(continued, row);
        EXPECT_LE(text.size(), 50u) << "row " << row << " beside the grid: " << Printable(text);
    }
    EXPECT_EQ(RowText(continued, 11), "") << "below the grid";
    EXPECT_EQ(RowText(continued, 12), "") << "below the grid";
    ExpectExitStatus(result, 0);
}

// Made taller still while the program is stopped: what the shell writes
// below the grid is the user's, and the repaint on the continue keeps it.
// (Row 5 goes on right of the grid with the rows the terminal held.)
TEST_F(LargeTerminal, RepaintKeepsWhatStandsBelowTheGrid) {
    if (WindowsRun)
        GTEST_SKIP() << "POSIX job control and terminal sizes: the Windows console keeps its buffer";
    directory.WriteFile("big.txt", Lines(50000, "apple pie\nbanana\n"));
    bool stopped = false;
    long long stoppedAt = 0;
    Screen continued;
    PtyRequest request;
    request.rows = Rows;
    request.columns = Columns;
    request.prefill = PrefillRows(1, Rows, Columns);
    request.asJob = true;
    request.steps = {
        {[](const PtyControl& run) { return ProgressNumber(ScreenNow(run)) > 100; },
         [&](PtyControl& run) {
             stopped = StopProgram(run);
             stoppedAt = ProgressNumber(ScreenNow(run));
             ResizeTerminal(run, Columns, Rows + 4);
             WriteOnTerminal(run, "\x1b[236;1Hkept below the grid\x1b[244;1H$ fg");
             SignalProgram(run, SIGCONT);
         }},
        {[&](const PtyControl& run) { return ProgressNumber(ScreenNow(run)) > stoppedAt; },
         [&](PtyControl& run) { continued = ScreenNow(run); }},
    };
    const PtyResult result = Run({"big.txt", "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ASSERT_TRUE(stopped) << "the program did not stop on SIGTSTP";
    ASSERT_EQ(result.stepsTaken, 2u) << "the program was not seen going on after SIGCONT";
    EXPECT_EQ(RowText(continued, 236).substr(0, 19), "kept below the grid");
    EXPECT_EQ(RowText(continued, 244), "$ fg");
    ExpectExitStatus(result, 0);
}

// ------------------------------------------------ the signals, noted and acted on

// Waiting for the next line of a FIFO, the program writes nothing; in the
// foreground it sleeps until data or a signal comes: no timer wakes it. (In
// the background a timer looks for the foreground.) The window is a
// measurement, not a wait for a state: the state (every line drawn, the
// program asleep in its read) is reached first.
struct IdleCase {
    const char* name;
    bool inBackground;
};

void PrintTo(const IdleCase& value, std::ostream* out) { *out << value.name; }

class WaitingForInput : public TerminalLife, public testing::WithParamInterface<IdleCase> {};

TEST_P(WaitingForInput, TheProgramWritesNothingAndInTheForegroundNeverWakes) {
    const IdleCase& idle = GetParam();
    const std::string fifo = directory.Join("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    HeldFifoWriter writer(fifo, Lines(3, "apple\n"), Lines(3, "pear\n"));
    long switchesBefore = -1;
    long switchesAfter = -1;
    std::size_t outputBefore = 0;
    std::size_t outputAfter = 0;
    std::chrono::steady_clock::time_point windowEnd;
    PtyRequest request;
    request.asJob = idle.inBackground;
    request.inBackground = idle.inBackground;
    request.timeout = std::chrono::milliseconds(30000);
    request.steps = {
        {[](const PtyControl& run) {
             const Screen screen = ScreenNow(run);
             return ShowsTitleAndProgress(screen, "fifo", 3) &&
                    screen.cursorColumn == 1 + static_cast<int>(ProgressFor(3, "fifo").size()) &&
                    ProgramSleeps(run);
         },
         [&](PtyControl& run) {
             switchesBefore = VoluntarySwitches(ProgramProcess(run));
             outputBefore = OutputSoFar(run).size();
             windowEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
         }},
        // Six ticks of a 50 ms timer, were one running; the terminal's output
        // is read meanwhile.
        {[&](const PtyControl&) { return std::chrono::steady_clock::now() >= windowEnd; },
         [&](PtyControl& run) {
             switchesAfter = VoluntarySwitches(ProgramProcess(run));
             outputAfter = OutputSoFar(run).size();
             writer.Release();
         }},
    };
    const PtyResult result = Run({"fifo", "apple"}, request);
    writer.Release();
    SCOPED_TRACE(Describe(result));
    ASSERT_EQ(result.stepsTaken, 2u) << "the program was never seen waiting for the FIFO";
    ASSERT_GE(switchesBefore, 0) << "no /proc/PID/status";
    if (!idle.inBackground) {
        EXPECT_EQ(switchesAfter, switchesBefore) << "the program woke while it waited";
    }
    EXPECT_EQ(outputAfter, outputBefore) << "the program wrote while it waited";
    ExpectFinishedScan(result, 6, "fifo", "apple", 3);
}

INSTANTIATE_TEST_SUITE_P(Runs, WaitingForInput,
                         testing::Values(IdleCase{"InTheForeground", false},
                                         IdleCase{"InTheBackground", true}),
                         [](const testing::TestParamInfo<IdleCase>& info) { return info.param.name; });

// The open of a FIFO waits for a writer before anything is drawn: until the
// file is open the terminal is as the user left it, the echo on and nothing
// written, as for any program that has not begun. A stop and a `fg`
// meanwhile leave the shell's lines, which the screen the program then
// draws replaces whole.
struct OpenWaitCase {
    const char* name;
    bool stop;
};

void PrintTo(const OpenWaitCase& value, std::ostream* out) { *out << value.name; }

class WhileTheOpenWaits : public TerminalLife, public testing::WithParamInterface<OpenWaitCase> {};

TEST_P(WhileTheOpenWaits, TheTerminalIsLeftAloneUntilTheFileOpens) {
    const OpenWaitCase& wait = GetParam();
    const std::string fifo = directory.Join("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    std::optional<HeldFifoWriter> writer;
    termios whileWaiting{};
    std::size_t writtenWhileWaiting = 0;
    PtyRequest request;
    request.asJob = wait.stop;
    request.timeout = std::chrono::milliseconds(30000);
    request.steps = {
        {[](const PtyControl& run) { return ProgramSleeps(run); },
         [&](PtyControl& run) {
             writtenWhileWaiting = OutputSoFar(run).size();
             whileWaiting = TerminalSettingsNow(run);
             if (wait.stop) {
                 ASSERT_TRUE(StopProgram(run));
                 WriteOnTerminal(run, ShellStopAndFg);
                 SignalProgram(run, SIGCONT);
             }
             writer.emplace(fifo, Lines(3, "apple\n"), "");
             writer->Release();
         }},
    };
    const PtyResult result = Run({"fifo", "apple"}, request);
    writer.reset();
    SCOPED_TRACE(Describe(result));
    ASSERT_EQ(result.stepsTaken, 1u) << "the program was never seen waiting in the open";
    EXPECT_EQ(writtenWhileWaiting, 0u) << "the program wrote before the file was open";
    EXPECT_EQ(SettingsDifference(result.settingsBefore, whileWaiting), "")
        << "the settings changed before the program drew";
    ExpectFinishedScan(result, 3, "fifo", "apple", 3);
}

INSTANTIATE_TEST_SUITE_P(Runs, WhileTheOpenWaits,
                         testing::Values(OpenWaitCase{"ToTheEnd", false},
                                         OpenWaitCase{"StoppedAndBroughtBack", true}),
                         [](const testing::TestParamInfo<OpenWaitCase>& info) { return info.param.name; });

// TERM=dumb and a FIFO that sends 1,000 lines, then pauses: during the pause
// the line shown is the 1,000th (it goes out within a quarter of a second
// of the last rewrite, though no line comes), and the writer goes on only
// once it shows. Over the whole run the line is rewritten at most four
// times a second.
TEST_F(TerminalLife, PlainLinesShowTheLatestProgressDuringAPause) {
    const std::string fifo = directory.Join("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    HeldFifoWriter writer(fifo, Lines(1000, "apple\n"), Lines(1000, "pear\n"));
    bool shownDuringThePause = false;
    PtyRequest request;
    request.environment = {"TERM=dumb"};
    request.timeout = std::chrono::milliseconds(30000);
    request.steps = {
        {[](const PtyControl& run) { return RowText(ScreenNow(run), 2) == ProgressFor(1000, "fifo"); },
         [&](PtyControl&) {
             shownDuringThePause = true;
             writer.Release();
         }},
    };
    const auto start = std::chrono::steady_clock::now();
    const PtyResult result = Run({"fifo", "apple"}, request);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    writer.Release();
    SCOPED_TRACE(Describe(result));
    EXPECT_TRUE(shownDuringThePause) << "the line shown during the pause was not the latest";
    ExpectExitStatus(result, 0);
    EXPECT_EQ(RowText(result.screen, 2), ProgressFor(2000, "fifo"));
    EXPECT_EQ(RowText(result.screen, 4), Report("apple", 1000));
    // The first rewrite, one every quarter of a second, and the line as it
    // stands at its end.
    const std::size_t rewrites = CountOf(result.output, "\rProcessing");
    EXPECT_LE(static_cast<double>(rewrites), 2 + 4 * seconds)
        << rewrites << " rewrites in " << seconds << " s";
}

// The terminal goes away (nohup) while the program waits for the next line
// of a FIFO whose writer holds it open: the hang-up's SIGCONT cuts the read
// short, the repaint it asks for fails, and that failure ends the read and
// the run at once, not once the writer closes.
TEST_F(TerminalLife, AFailedRepaintWhileAReadWaitsEndsTheRun) {
    const std::string fifo = directory.Join("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    PtyResult result;
    {
        HeldFifoWriter writer(fifo, Lines(3, "apple\n"), "");
        PtyRequest request;
        request.ignoreHangUp = true;
        request.timeout = std::chrono::milliseconds(30000);
        request.sendWhen = [](const Screen& screen) {
            return ShowsTitleAndProgress(screen, "fifo", 3) &&
                   screen.cursorColumn == 1 + static_cast<int>(ProgressFor(3, "fifo").size());
        };
        request.hangUp = true;
        result = Run({"fifo", "apple"}, request);
    }
    SCOPED_TRACE(Describe(result));
    ASSERT_TRUE(result.sent);
    EXPECT_FALSE(result.timedOut) << "the read went on after the repaint failed";
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitStatus, 1);
}

// The settings are those of the terminal the program draws on, standard
// output, and they are taken when its process group is the terminal's
// foreground: with standard input a pipe, and run by a shell as one command
// of several (a process that is not its group's leader).
struct DrawingTerminalCase {
    const char* name;
    bool standardInputPipe;
    bool underShell;
};

void PrintTo(const DrawingTerminalCase& value, std::ostream* out) { *out << value.name; }

class SettingsWhileDrawing : public TerminalLife, public testing::WithParamInterface<DrawingTerminalCase> {};

TEST_P(SettingsWhileDrawing, AreTakenOnTheTerminalDrawnOn) {
    const DrawingTerminalCase& drawing = GetParam();
    constexpr int Count = 200000;
    directory.WriteFile("big.txt", Lines(Count, "apple\n"));
    bool inForce = false;
    PtyRequest request;
    request.standardInputPipe = drawing.standardInputPipe;
    if (drawing.underShell) {
        std::string command;
        for (const std::string& word : ProgramCommand) command += ShellWord(word) + " ";
        request.command = {"sh", "-c", command + "big.txt apple; true"};
        request.workingDirectory = directory.Path();
    }
    request.steps = {
        {[](const PtyControl& run) { return ShownLine(ScreenNow(run), "BIG.TXT") > 100; },
         [&](PtyControl& run) { inForce = DrawingSettingsInForce(TerminalSettingsNow(run)); }},
    };
    const PtyResult result = drawing.underShell ? RunOnPty(request) : Run({"big.txt", "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ASSERT_EQ(result.stepsTaken, 1u);
    EXPECT_TRUE(inForce) << "the echo was on while the program drew";
    ExpectFinishedScan(result, Count, "big.txt", "apple", Count);
    EXPECT_EQ(SettingsDifference(result.settingsBefore, result.settingsAfter), "");
}

INSTANTIATE_TEST_SUITE_P(Runs, SettingsWhileDrawing,
                         testing::Values(DrawingTerminalCase{"StandardInputAPipe", true, false},
                                         DrawingTerminalCase{"UnderAShellCommand", false, true}),
                         [](const testing::TestParamInfo<DrawingTerminalCase>& info) {
                             return info.param.name;
                         });

// With the terminal's TOSTOP on, a job in the background that writes is
// stopped: stopped by Ctrl+Z and continued in the background, the run stops
// again at its next update, as any program does there.
TEST_F(TerminalLife, AJobContinuedInTheBackgroundStopsAtItsNextWriteUnderTostop) {
    directory.WriteFile("big.txt", Lines(200000, "apple\n"));
    bool stopped = false;
    bool inBackground = false;
    bool stoppedAgain = false;
    PtyRequest request;
    request.asJob = true;
    request.stopBackgroundWrites = true;
    request.timeout = std::chrono::milliseconds(30000);
    request.steps = {
        {[](const PtyControl& run) { return ShownLine(ScreenNow(run), "BIG.TXT") > 100; },
         [&](PtyControl& run) {
             stopped = StopProgram(run);
             inBackground = PutJobInBackground(run);
             SignalProgram(run, SIGCONT);
             stoppedAgain = WaitUntilStopped(run);
             SignalProgram(run, SIGKILL);
         }},
    };
    const PtyResult result = Run({"big.txt", "apple"}, request);
    SCOPED_TRACE(Describe(result));
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(inBackground);
    EXPECT_TRUE(stoppedAgain) << "a write from the background went through: SIGTTOU was left blocked";
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The FIFO writers of the tests write until the program's end is gone:
    // the write fails then, and must not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    std::string program;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--program" && index + 1 < argc) {
            program = argv[++index];
        } else if (argument == "--program-prefix" && index + 1 < argc) {
            ProgramCommand.push_back(argv[++index]);
        } else if (argument == "--windows") {
            WindowsRun = true;
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", argument.c_str());
            return 2;
        }
    }
    if (program.empty()) {
        ProgramCommand.clear();
    } else {
        // The program runs in a temp directory, so a relative path would be lost.
        if (program.find('/') != std::string::npos) program = std::filesystem::absolute(program).string();
        ProgramCommand.push_back(program);
    }
    return RUN_ALL_TESTS();
}
