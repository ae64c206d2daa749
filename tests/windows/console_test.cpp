// Tests of zorvik.exe on the Windows console, run under wine on a
// pseudo-terminal. The test launcher (launch.cpp) prepares the console and
// the files, runs zorvik.exe on the same console and dumps the screen buffer
// afterwards, so these tests check the console itself: the cells' characters
// and attributes and the console cursor, apart from how wine draws them on
// the terminal. Where the terminal matters too, it is checked as well. The
// launcher starts the program again when wine itself fails to start it (see
// launch.cpp), and every run ends once all its processes have let go of the
// terminal, with the prefix's wine server kept by the fixture windows_wine
// (wine_server.sh).
//
//   zorvik_windows_tests [gtest flags] --wine <wine64> --prefix <WINEPREFIX>
//                        --launcher <zorvik_launch.exe> --program <zorvik.exe>
//                        --device-check <zorvik_device_check.exe>
//                        --beep-check <zorvik_beep_check.exe>
//                        --locales <directory holding fr_FR.UTF-8>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/expected_texts.h"
#include "tests/support/pty_screen.h"
#include "tests/support/temp_directory.h"

namespace {

std::string Wine;
std::string Launcher;
std::string Program;
std::string DeviceCheck;
std::string BeepCheck;
std::string Locales;  // for LOCPATH: wine speaks the language of the Unix locale

// Runs of the launcher that wine's own failure to start it may take (Run).
constexpr int MostLauncherStarts = 5;

using Expected::Title;
using Expected::UsageLine;
const std::string ThreeLines = "apple pie\r\nbanana\r\napple apple\r\n";

// The screen buffer as the launcher dumped it.
struct ScreenBuffer {
    int columns = 0;
    int rows = 0;
    int cursorColumn = 0;  // 1-based
    int cursorRow = 0;
    std::vector<std::string> characters;       // one string per row
    std::vector<std::vector<int>> attributes;  // one list per row

    char CharacterAt(int column, int row) const { return characters[row - 1][column - 1]; }
    int AttributeAt(int column, int row) const { return attributes[row - 1][column - 1]; }
};

bool ParseDump(const std::string& bytes, ScreenBuffer& buffer, std::string& problem) {
    std::istringstream in(bytes);
    std::string word;
    in >> word >> buffer.columns >> buffer.rows;
    in >> word >> buffer.cursorColumn >> buffer.cursorRow;
    if (!in || buffer.columns <= 0 || buffer.rows <= 0) {
        problem = "bad first line";
        return false;
    }
    in.ignore(1);
    for (int row = 0; row < buffer.rows; ++row) {
        std::string line(static_cast<std::size_t>(buffer.columns), '\0');
        in.read(line.data(), buffer.columns);
        if (in.get() != '\n') {
            problem = "characters of row " + std::to_string(row + 1) + " do not end the line";
            return false;
        }
        buffer.characters.push_back(line);
    }
    for (int row = 0; row < buffer.rows; ++row) {
        std::string line;
        std::getline(in, line);
        if (line.size() != static_cast<std::size_t>(buffer.columns) * 2) {
            problem = "attributes of row " + std::to_string(row + 1) + " have the wrong length";
            return false;
        }
        std::vector<int> attributes;
        for (int column = 0; column < buffer.columns; ++column) {
            attributes.push_back(
                std::stoi(line.substr(static_cast<std::size_t>(column) * 2, 2), nullptr, 16));
        }
        buffer.attributes.push_back(attributes);
    }
    return true;
}

std::string Hex(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// Text from column 1 of a row in one attribute.
struct Text {
    int row;
    std::string text;
    int attribute;
};

// The rows and columns of the grid hold the listed texts; every other cell
// of it is a blank in the attribute `blankOf(column, row)` gives.
template <typename BlankAttribute>
void ExpectGridCells(const ScreenBuffer& buffer, int gridColumns, int gridRows,
                     const std::vector<Text>& texts, BlankAttribute blankOf) {
    ASSERT_GE(buffer.columns, gridColumns);
    ASSERT_GE(buffer.rows, gridRows);
    for (int row = 1; row <= gridRows; ++row) {
        const Text* text = nullptr;
        for (const Text& candidate : texts) {
            if (candidate.row == row) text = &candidate;
        }
        const std::string wanted = text == nullptr ? "" : text->text;
        EXPECT_EQ(buffer.characters[row - 1].substr(0, wanted.size()), wanted) << "row " << row;
        for (int column = 1; column <= gridColumns; ++column) {
            const bool inText = static_cast<std::size_t>(column) <= wanted.size();
            const int attribute = inText ? text->attribute : blankOf(column, row);
            if ((!inText && buffer.CharacterAt(column, row) != ' ') ||
                buffer.AttributeAt(column, row) != attribute) {
                ADD_FAILURE() << "row " << row << " column " << column << ": expected "
                              << (inText ? "text" : "a blank") << " in " << Hex(attribute) << ", found '"
                              << buffer.CharacterAt(column, row) << "' in "
                              << Hex(buffer.AttributeAt(column, row));
                break;  // one report per row
            }
        }
    }
}

void ExpectGridCells(const ScreenBuffer& buffer, int gridColumns, int gridRows,
                     const std::vector<Text>& texts, int blankAttribute) {
    ExpectGridCells(buffer, gridColumns, gridRows, texts,
                    [blankAttribute](int, int) { return blankAttribute; });
}

struct Launch {
    std::vector<std::string> environment;  // "NAME=value" for wine and all it runs
    std::vector<std::string> options;      // the launcher's own
    std::string program;                   // empty: zorvik.exe
    std::vector<std::string> arguments;    // the program's
    // When set, the bytes that follow the program's name on its command line,
    // exactly (the launcher's --arguments); `arguments` then stays empty.
    std::string rawArguments;
    int rows = 24;
    int columns = 80;
    // Once the terminal shows what `sendWhen` looks for, `sendBytes` is typed.
    std::function<bool(const Screen&)> sendWhen;
    std::string sendBytes;
};

struct Outcome {
    PtyResult run;
    ScreenBuffer buffer;
    bool dumped = false;
};

// How the run went, for failure messages.
std::string Describe(const Outcome& outcome) {
    std::ostringstream text;
    const PtyResult& run = outcome.run;
    if (!run.failure.empty()) text << "harness failure: " << run.failure << "\n";
    if (run.timedOut) text << "timed out and killed\n";
    if (run.exited) text << "exit status " << run.exitStatus << "\n";
    if (run.signalled) text << "killed by signal " << run.signalNumber << "\n";
    text << "standard error: " << run.standardError << "\n";
    if (outcome.dumped) {
        text << "screen buffer " << outcome.buffer.columns << " x " << outcome.buffer.rows << ", cursor "
             << outcome.buffer.cursorColumn << "," << outcome.buffer.cursorRow << "\n";
        for (int row = 1; row <= std::min(outcome.buffer.rows, 12); ++row) {
            std::string shown = outcome.buffer.characters[row - 1].substr(0, 100);
            while (!shown.empty() && shown.back() == ' ') shown.pop_back();
            text << "row " << row << ": " << shown << "\n";
        }
    }
    return text.str();
}

// The launcher adds "exit 0x........" for zorvik.exe's whole status.
void ExpectStatus(const Outcome& outcome, unsigned status) {
    EXPECT_EQ(outcome.run.failure, "");
    EXPECT_FALSE(outcome.run.timedOut);
    ASSERT_TRUE(outcome.run.exited);
    EXPECT_EQ(outcome.run.exitStatus, static_cast<int>(status & 0xFF));
    char line[32];
    std::snprintf(line, sizeof line, "exit 0x%08X\n", status);
    EXPECT_NE(outcome.run.standardError.find(line), std::string::npos) << "expected " << line;
}

class WindowsConsole : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Wine.empty() || Launcher.empty() || Program.empty() || DeviceCheck.empty() ||
                     BeepCheck.empty() || Locales.empty())
            << "run with --wine, --prefix, --launcher, --program, --device-check, --beep-check and --locales";
        const char* prefix = std::getenv("WINEPREFIX");
        ASSERT_TRUE(prefix != nullptr && std::filesystem::exists(std::string(prefix) + "/system.reg"))
            << "no wine prefix at " << (prefix ? prefix : "(unset)")
            << "; create it once with WINEPREFIX=<dir> wine64 wineboot --init";
        ASSERT_FALSE(directory.Path().empty()) << "mkdtemp failed";
    }

    void WriteFile(const std::string& name, const std::string& content) const {
        std::ofstream file(directory.Join(name), std::ios::binary | std::ios::trunc);
        file << content;
        ASSERT_TRUE(file.good()) << "cannot write " << directory.Join(name);
    }

    // Runs the program through the launcher and reads the dump back.
    Outcome Run(const Launch& launch) const {
        const std::string dumpPath = directory.Join("screen.dump");
        PtyRequest request;
        if (!launch.environment.empty()) request.command.push_back("/usr/bin/env");
        request.command.insert(request.command.end(), launch.environment.begin(), launch.environment.end());
        request.command.insert(request.command.end(), {Wine, Launcher, "--dump", dumpPath});
        request.command.insert(request.command.end(), launch.options.begin(), launch.options.end());
        if (!launch.rawArguments.empty()) {
            const std::string argumentsPath = directory.Join("arguments.bin");
            WriteFile("arguments.bin", launch.rawArguments);
            request.command.insert(request.command.end(), {"--arguments", argumentsPath});
        }
        request.command.push_back(launch.program.empty() ? Program : launch.program);
        request.command.insert(request.command.end(), launch.arguments.begin(), launch.arguments.end());
        request.rows = launch.rows;
        request.columns = launch.columns;
        request.workingDirectory = directory.Path();
        request.captureStandardError = true;
        request.sendWhen = launch.sendWhen;
        request.sendBytes = launch.sendBytes;
        // Wine's console may still be drawing when the launcher has ended;
        // every process of the run lets go of the terminal and the error
        // pipe once it is done (the server's helpers hold none of them, see
        // wine_server.sh).
        request.untilClosed = true;
        Outcome outcome;
        // On a loaded machine wine now and then ends the launcher before any
        // of its code has run (the status 1 and nothing on standard error),
        // or starts it without its console (the launcher then ends at once).
        // The launcher makes the dump file first thing once it has its
        // console, so a run that left none never began: nothing was drawn,
        // and it is run again, a few times at most.
        for (int start = 1; start <= MostLauncherStarts; ++start) {
            std::filesystem::remove(dumpPath);
            outcome.run = RunOnPty(request);
            if (std::filesystem::exists(dumpPath)) break;
        }
        std::string problem;
        outcome.dumped = ParseDump(FileContent(dumpPath), outcome.buffer, problem);
        if (!outcome.dumped) ADD_FAILURE() << "no screen buffer dump: " << problem;
        return outcome;
    }

    // Runs the program, which must end with `status` and leave the grid (the
    // launch's size, within the grid's limits) holding the listed texts and
    // blanks elsewhere.
    // `blankOf` is an attribute or, as for ExpectGridCells, a rule for one.
    template <typename BlankAttribute = int>
    void ExpectRunLeaves(const Launch& launch, unsigned status, const std::vector<Text>& texts,
                         BlankAttribute blankOf = 0x07) const {
        const Outcome outcome = Run(launch);
        SCOPED_TRACE(Describe(outcome));
        ExpectStatus(outcome, status);
        ASSERT_TRUE(outcome.dumped);
        ExpectGridCells(outcome.buffer, std::min(launch.columns, 256), std::min(launch.rows, 234), texts,
                        blankOf);
    }

    TempDirectory directory;
};

// ------------------------------------------------------ start-up attribute

// The start-up attribute is the one of the cell under the console cursor:
// the launcher moves the cursor and paints that one cell, every other cell
// keeps light grey on black. The clear and the title take the painted
// attribute, the progress and the report keep its background bits 4-6 and
// drop bit 7.
struct AttributeCase {
    const char* name;
    int attribute;
    int column;
    int row;
};

void PrintTo(const AttributeCase& value, std::ostream* out) { *out << value.name; }

class StartupAttribute : public WindowsConsole, public testing::WithParamInterface<AttributeCase> {
protected:
    Launch Painted(std::vector<std::string> arguments) const {
        Launch launch;
        launch.options = {"--at", std::to_string(GetParam().column), std::to_string(GetParam().row),
                          "--paint", Hex(GetParam().attribute).substr(2)};
        launch.arguments = std::move(arguments);
        return launch;
    }
};

TEST_P(StartupAttribute, ClearAndTitleOfTheScanTakeIt) {
    WriteFile("a.txt", ThreeLines);
    const Outcome outcome = Run(Painted({"a.txt", "apple"}));
    SCOPED_TRACE(Describe(outcome));
    ExpectStatus(outcome, 0);
    ASSERT_TRUE(outcome.dumped);
    const int start = GetParam().attribute;
    const int progress = (start & 0x70) | 12;
    const int report = (start & 0x70) | 14;
    ExpectGridCells(
        outcome.buffer, 80, 24,
        {{3, Title, start}, {5, Progress(3, "A.TXT"), progress}, {7, "\"apple\" count: 2", report}}, start);
    EXPECT_EQ(outcome.buffer.cursorColumn, 1);
    EXPECT_EQ(outcome.buffer.cursorRow, 8);

    // The terminal shows the same colours: foreground bits 0-3, background
    // bits 4-7.
    const Screen& screen = outcome.run.screen;
    for (const auto& [column, row, attribute] : {std::tuple{1, 3, start}, std::tuple{80, 24, start},
                                                 std::tuple{1, 5, progress}, std::tuple{1, 7, report}}) {
        EXPECT_EQ(ConsoleForeground(screen.At(column, row)), attribute & 15)
            << "column " << column << " row " << row;
        EXPECT_EQ(ConsoleBackground(screen.At(column, row)), attribute >> 4)
            << "column " << column << " row " << row;
    }
    EXPECT_EQ(RowText(screen, 3), Title);
}

TEST_P(StartupAttribute, UsageScreenIsDrawnInIt) {
    const Outcome outcome = Run(Painted({}));
    SCOPED_TRACE(Describe(outcome));
    ExpectStatus(outcome, 2);
    ASSERT_TRUE(outcome.dumped);
    const int start = GetParam().attribute;
    ExpectGridCells(outcome.buffer, 80, 24, {{1, Title, start}, {3, UsageLine, start}}, start);
    EXPECT_EQ(outcome.buffer.cursorColumn, 1);
    EXPECT_EQ(outcome.buffer.cursorRow, 5);
}

INSTANTIATE_TEST_SUITE_P(Cells, StartupAttribute,
                         testing::Values(AttributeCase{"YellowOnBlueTopLeft", 0x1E, 1, 1},
                                         AttributeCase{"WhiteOnRedInside", 0x4F, 10, 4},
                                         AttributeCase{"BrightBackgroundBottomRight", 0xC7, 80, 24}),
                         [](const testing::TestParamInfo<AttributeCase>& info) { return info.param.name; });

// ---------------------------------------------------------- the grid's limits

// A 300 x 240 screen buffer: the grid is its top-left 256 x 234 cells and
// nothing outside them changes. The launcher fills every cell with '#' first.
TEST_F(WindowsConsole, GridIsTheTopLeft256By234CellsOfTheScreenBuffer) {
    const std::string name(251, 'n');
    WriteFile(name + ".txt", "an apple\n");
    Launch launch;
    launch.options = {"--fill", "23"};
    launch.arguments = {name + ".txt", "apple"};
    launch.rows = 240;
    launch.columns = 300;
    const Outcome outcome = Run(launch);
    SCOPED_TRACE(Describe(outcome));
    ExpectStatus(outcome, 0);
    ASSERT_TRUE(outcome.dumped);
    const ScreenBuffer& buffer = outcome.buffer;
    ASSERT_EQ(buffer.columns, 300);
    ASSERT_EQ(buffer.rows, 240);

    // 280 characters of progress text: 256 on row 5, 24 on row 6.
    const std::string progress = Progress(1, std::string(251, 'N') + ".TXT");
    ASSERT_EQ(progress.size(), 280u);
    ExpectGridCells(buffer, 256, 234,
                    {{3, Title, 0x07},
                     {5, progress.substr(0, 256), 0x0C},
                     {6, progress.substr(256), 0x0C},
                     {8, "\"apple\" count: 1", 0x0E}},
                    0x07);
    for (int row = 1; row <= 240; ++row) {
        const int firstOutside = row <= 234 ? 257 : 1;
        const std::string outside = buffer.characters[row - 1].substr(firstOutside - 1);
        EXPECT_EQ(outside, std::string(outside.size(), '#'))
            << "row " << row << " from column " << firstOutside;
    }
    EXPECT_EQ(buffer.cursorColumn, 1);
    EXPECT_EQ(buffer.cursorRow, 9);
}

// On a 3-row buffer every line end from row 3 on scrolls the grid: the
// blanks that come in take the attribute current at that moment.
TEST_F(WindowsConsole, ScrollingMovesTheCellsAndBlanksTheBottomRow) {
    WriteFile("a.txt", ThreeLines);
    Launch launch;
    launch.arguments = {"a.txt", "apple"};
    launch.rows = 3;
    const Outcome outcome = Run(launch);
    SCOPED_TRACE(Describe(outcome));
    ExpectStatus(outcome, 0);
    ASSERT_TRUE(outcome.dumped);
    // The two empty lines scrolled in light red, the report's line end in
    // yellow.
    ExpectGridCells(outcome.buffer, 80, 3, {{2, "\"apple\" count: 2", 0x0E}},
                    [](int, int row) { return row == 3 ? 0x0E : 0x0C; });
    EXPECT_EQ(outcome.buffer.cursorColumn, 1);
    EXPECT_EQ(outcome.buffer.cursorRow, 3);
    // Wine draws the scrolled buffer on the terminal as well.
    EXPECT_EQ(RowText(outcome.run.screen, 1), "");
    EXPECT_EQ(RowText(outcome.run.screen, 2), "\"apple\" count: 2");
    EXPECT_EQ(RowText(outcome.run.screen, 3), "");
}

// A buffer one column wide and 240 rows tall: every character takes a row,
// so the grid scrolls from its row 234 on, and rows 235-240, filled with '#'
// by the launcher, must stay as they were. The report is the last text: its
// 16 characters stand one per row above the two blank rows its last
// character and its line end scrolled in.
TEST_F(WindowsConsole, ScrollingLeavesTheRowsBelowTheGrid) {
    const std::string name(255, 'n');
    WriteFile(name, "an apple\n");
    Launch launch;
    launch.options = {"--fill", "23"};
    launch.arguments = {name, "apple"};
    launch.rows = 240;
    launch.columns = 1;
    const Outcome outcome = Run(launch);
    SCOPED_TRACE(Describe(outcome));
    ExpectStatus(outcome, 0);
    ASSERT_TRUE(outcome.dumped);
    const ScreenBuffer& buffer = outcome.buffer;
    ASSERT_EQ(buffer.rows, 240);
    ASSERT_EQ(buffer.columns, 1);

    const std::string report = "\"apple\" count: 1";
    std::string column;
    std::vector<int> attributes;
    for (int row = 217; row <= 240; ++row) {
        column += buffer.CharacterAt(1, row);
        attributes.push_back(buffer.AttributeAt(1, row));
    }
    EXPECT_EQ(column, report + "  " + std::string(6, '#'));
    const std::vector<int> reportAttributes(report.size() + 2, 0x0E);
    EXPECT_EQ(std::vector<int>(attributes.begin(), attributes.begin() + 18), reportAttributes);
    EXPECT_EQ(std::vector<int>(attributes.begin() + 18, attributes.end()), std::vector<int>(6, 0x07))
        << "rows 235-240 lie below the grid";
    EXPECT_EQ(buffer.cursorColumn, 1);
    EXPECT_EQ(buffer.cursorRow, 234);
}

// A report of 161 characters written from the last row of a 6-row buffer
// scrolls the grid three times in one update: twice as it runs over and
// once for its line end. Everything above it moves up by three rows: the
// title goes, the progress text comes to row 1.
TEST_F(WindowsConsole, UpdateThatScrollsSeveralTimesMovesTheRowsAsFar) {
    const std::string word = Pattern(150);
    WriteFile("a.txt", "x" + word + "\r\npear\r\n" + word + "y\r\n");
    Launch launch;
    launch.arguments = {"a.txt", word};
    launch.rows = 6;
    const std::string report = "\"" + word + "\" count: 2";
    ASSERT_EQ(report.size(), 161u);
    // Blanks on rows 1-2 are the clear's; the report's rows and the row its
    // line end scrolled in are yellow.
    ExpectRunLeaves(launch, 0,
                    {{1, Progress(3, "A.TXT"), 0x0C},
                     {3, report.substr(0, 80), 0x0E},
                     {4, report.substr(80, 80), 0x0E},
                     {5, report.substr(160), 0x0E}},
                    [](int, int row) { return row <= 2 ? 0x07 : 0x0E; });
}

// When the line number gains a digit, a progress text that runs over onto
// row 6 moves along by one cell from the digits on: on row 5 the cells from
// column 18 change, on row 6 those from column 1. The changed rectangle
// must reach from column 1, though row 5's first 17 cells stay.
TEST_F(WindowsConsole, ProgressRunningOverTwoRowsShiftsOnBothWhenTheNumberGrows) {
    const std::string name = Pattern(60) + ".txt";
    std::string lines;
    for (int line = 1; line <= 10; ++line) lines += "apple\r\n";
    WriteFile(name, lines);
    Launch launch;
    launch.arguments = {name, "apple"};
    const std::string progress = ProgressFor(10, name);
    ASSERT_EQ(progress.size(), 90u);
    ExpectRunLeaves(launch, 0,
                    {{3, Title, 0x07},
                     {5, progress.substr(0, 80), 0x0C},
                     {6, progress.substr(80), 0x0C},
                     {8, "\"apple\" count: 10", 0x0E}});
}

// ------------------------------------------------------------------ beeps

// Each BEL of a text beeps once with MessageBeep (type 0) and takes no
// cell. beep_check.exe is zorvik.exe whose MessageBeep writes a line on
// standard error instead of sounding.
struct BeepCase {
    const char* name;
    std::string tail;  // what follows the program's name, exactly
    unsigned status;
    int row;            // of the text that held the BELs
    std::string start;  // how that row begins
    int beeps;
};

void PrintTo(const BeepCase& value, std::ostream* out) { *out << value.name; }

class Beeps : public WindowsConsole, public testing::WithParamInterface<BeepCase> {};

TEST_P(Beeps, EachBelOfATextBeepsOnce) {
    WriteFile("a.txt", "ap\x07p\x07le pie\r\nbanana\r\nan ap\x07p\x07le\r\n");
    Launch launch;
    launch.program = BeepCheck;
    launch.rawArguments = GetParam().tail;
    const Outcome outcome = Run(launch);
    SCOPED_TRACE(Describe(outcome));
    ExpectStatus(outcome, GetParam().status);
    ASSERT_TRUE(outcome.dumped);
    EXPECT_EQ(outcome.buffer.characters[GetParam().row - 1].substr(0, GetParam().start.size()),
              GetParam().start);
    std::string beeps;
    for (int beep = 0; beep < GetParam().beeps; ++beep) beeps += "MessageBeep 0\n";
    const std::string& error = outcome.run.standardError;
    EXPECT_EQ(error.substr(0, error.find("exit 0x")), beeps);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Beeps,
    testing::Values(
        // Control bytes separate arguments, so the BELs stand in quotes. The
        // report holds the word with its two BELs.
        BeepCase{"TwoInTheWord", " a.txt \"ap\x07p\x07le\"", 0, 7, "\"apple\" count: 2", 2},
        // The failure line names the file once.
        BeepCase{"OneInAFileNameThatDoesNotOpen", " \"b\x07.txt\" apple", 1, 5, "Cannot open b.txt: ", 1}),
    [](const testing::TestParamInfo<BeepCase>& info) { return info.param.name; });

// ------------------------------------------------------ the visible cursor

// When the first update is slow to come (a file that takes long to open), the
// visible cursor stays where it stood at start-up instead of jumping to the
// top-left cell; after an update it follows the program cursor while the main
// thread waits, and only an update that moves it wakes the cursor thread.
// zorvik.exe offers no honest way to make its open slow under
// wine, so device_check.exe runs the console device on its own and reports
// on standard error.
TEST_F(WindowsConsole, VisibleCursorStaysUntilTheFirstUpdateAndThenFollows) {
    Launch launch;
    launch.options = {"--at", "10", "4"};
    launch.program = DeviceCheck;
    const Outcome outcome = Run(launch);
    SCOPED_TRACE(Describe(outcome));
    ExpectStatus(outcome, 0);
    ASSERT_TRUE(outcome.dumped);
    EXPECT_EQ(outcome.buffer.cursorColumn, 11);
    EXPECT_EQ(outcome.buffer.cursorRow, 5);
}

// The cursor thread sleeps between wake-ups: device_check.exe idle wakes it
// once and measures its CPU time over the idle second that follows.
TEST_F(WindowsConsole, CursorThreadSleepsBetweenWakeUps) {
    Launch launch;
    launch.program = DeviceCheck;
    launch.arguments = {"idle"};
    const Outcome outcome = Run(launch);
    SCOPED_TRACE(Describe(outcome));
    ExpectStatus(outcome, 0);
}

// A Ctrl+C while zorvik.exe runs: the control handler waits until the main
// thread has parked at its next update, and only then does the event's
// default action end the process (ended while it ran on, the main thread may
// hold a lock of wine's that the end then waits for). device_check.exe
// control sends the event and shows an update once the handler waits: the
// update must not come back, and the process ends with wine's status for
// the event, 0.
TEST_F(WindowsConsole, ControlEventEndsTheProcessOnceTheMainThreadHasParked) {
    Launch launch;
    launch.program = DeviceCheck;
    launch.arguments = {"control"};
    const Outcome outcome = Run(launch);
    SCOPED_TRACE(Describe(outcome));
    ExpectStatus(outcome, 0);
    const std::string& error = outcome.run.standardError;
    // The C runtime's standard error ends the check's lines with CR LF.
    EXPECT_EQ(error.substr(0, error.find("exit 0x")), "the control handler waits\r\n");
}

// Ctrl+C while zorvik.exe waits for input, on a pipe that hands over three
// lines and stays open: the main thread comes to no update to park at, so
// the event's default action ends the process once the handler's bound has
// passed. The screen keeps the progress line; no report follows.
TEST_F(WindowsConsole, CtrlCWhileAReadWaitsEndsTheRun) {
    WriteFile("source.txt", ThreeLines);
    const std::string pipe = "zorvik-" + std::filesystem::path(directory.Path()).filename().string();
    const std::string name = "\\\\.\\pipe\\" + pipe;
    Launch launch;
    launch.options = {"--serve-and-hold", pipe, directory.Join("source.txt")};
    launch.arguments = {name, "apple"};
    const std::string progress = ProgressFor(3, name);
    launch.sendWhen = [progress](const Screen& screen) { return RowText(screen, 5) == progress; };
    launch.sendBytes = "\x03";
    const Outcome outcome = Run(launch);
    SCOPED_TRACE(Describe(outcome));
    ASSERT_TRUE(outcome.run.sent) << "the third line never showed";
    ExpectStatus(outcome, 0);  // wine's status for the event
    ASSERT_TRUE(outcome.dumped);
    ExpectGridCells(outcome.buffer, 80, 24, {{3, Title, 0x07}, {5, progress, 0x0C}}, 0x07);
}

// ---------------------------------------------------------- the command line

// zorvik.exe splits its raw command line by its own rules, not by the C
// runtime's (argv): there is no escape character, every byte 0x01-0x20
// separates, a pair of quotes between arguments is no argument. Each line
// below is one the C runtime splits otherwise, and the screen shows which
// rules were used: the progress text names the file, the report the word.
struct CommandLineCase {
    const char* name;
    std::string tail;       // what follows the program's name, exactly
    std::string shownName;  // in the progress text
    int lines;              // of the file opened
    std::string report;
};

void PrintTo(const CommandLineCase& value, std::ostream* out) { *out << value.name; }

class RawCommandLine : public WindowsConsole, public testing::WithParamInterface<CommandLineCase> {};

TEST_P(RawCommandLine, IsSplitByTheProgramsOwnRules) {
    WriteFile("a.txt", ThreeLines);
    WriteFile("ab.txt", "apple\n");
    std::filesystem::create_directory(directory.Join("a"));
    WriteFile("a/b.txt", "pear\napple pie\n");
    WriteFile("a/b c.txt", "a pear\n");
    Launch launch;
    launch.rawArguments = GetParam().tail;
    ExpectRunLeaves(launch, 0,
                    {{3, Title, 0x07},
                     {5, Progress(GetParam().lines, GetParam().shownName), 0x0C},
                     {7, GetParam().report, 0x0E}});
}

// What argv would hold instead is noted beside each line.
INSTANTIATE_TEST_SUITE_P(Lines, RawCommandLine,
                         testing::Values(
                             // argv: the one argument a"b.txt apple, so the usage screen.
                             CommandLineCase{"BackslashBeforeAQuoteIsNoEscape", R"( "a\"b.txt apple)",
                                             R"(A\B.TXT)", 2, R"("apple" count: 1)"},
                             // argv: a\b c.txt and pear (two backslashes before a quote are one).
                             CommandLineCase{"TwoBackslashesBeforeAQuoteStayTwo", R"( a\\"b c".txt pear)",
                                             R"(A\\B C.TXT)", 1, R"("pear" count: 1)"},
                             // argv: an empty second argument.
                             CommandLineCase{"EmptyPairBetweenArgumentsIsNone", R"( a.txt "" apple)", "A.TXT",
                                             3, R"("apple" count: 2)"},
                             // argv: a"b.txt (a pair inside quotes is a quote character).
                             CommandLineCase{"PairInsideQuotesAddsNothing", R"( "a""b.txt" apple)", "AB.TXT",
                                             1, R"("apple" count: 1)"},
                             // argv: one argument, since only blanks and tabs separate there.
                             CommandLineCase{"ControlByteSeparates",
                                             " a.txt\x01"
                                             "banana",
                                             "A.TXT", 3, R"("banana" count: 1)"}),
                         [](const testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

// ------------------------------------------------------- the system's words

// The system's words come in the ANSI code page; the console shows bytes in
// its output code page, so they are recoded before they are drawn. Wine
// speaks French when the Unix locale is French, with 1252 as the ANSI code
// page and 850 as the console's: a directory as the file name gives "Accès
// refusé." (access denied), whose è and é are 0xE8 and 0xE9 in code page
// 1252. A code page that lacks a letter shows a look-alike (e for è in 1250)
// where the system knows one, else '?' (code_page_check.cpp).
struct MessageCase {
    const char* name;
    const char* codePage;  // the launcher's --code-page; empty: wine's own
    std::string reason;    // as the console holds it
};

void PrintTo(const MessageCase& value, std::ostream* out) { *out << value.name; }

std::vector<std::string> FrenchLocale() { return {"LOCPATH=" + Locales, "LC_ALL=fr_FR.UTF-8"}; }

class SystemMessage : public WindowsConsole, public testing::WithParamInterface<MessageCase> {};

TEST_P(SystemMessage, IsShownInTheConsolesCodePage) {
    std::filesystem::create_directory(directory.Join("d"));
    Launch launch;
    launch.environment = FrenchLocale();
    if (*GetParam().codePage != '\0') launch.options = {"--code-page", GetParam().codePage};
    launch.arguments = {"d", "apple"};
    ExpectRunLeaves(launch, 1, {{3, Title, 0x07}, {5, "Cannot open d: " + GetParam().reason, 0x0C}});
}

INSTANTIATE_TEST_SUITE_P(CodePages, SystemMessage,
                         testing::Values(MessageCase{"Oem850", "", "Acc\x8As refus\x82."},
                                         MessageCase{"Ansi1252", "1252", "Acc\xE8s refus\xE9."},
                                         MessageCase{"CentralEurope1250LacksTheGrave", "1250",
                                                     "Acces refus\xE9."}),
                         [](const testing::TestParamInfo<MessageCase>& info) { return info.param.name; });

// With standard output redirected the words go to standard error, in the
// console's code page too, where the user reads them (bytes outside ASCII
// escaped).
TEST_F(WindowsConsole, SystemMessageOnStandardErrorIsInTheConsolesCodePage) {
    std::filesystem::create_directory(directory.Join("d"));
    PtyRequest request;
    request.command = {"/usr/bin/env"};
    const std::vector<std::string> locale = FrenchLocale();
    request.command.insert(request.command.end(), locale.begin(), locale.end());
    request.command.insert(request.command.end(), {Wine, Program, "d", "apple"});
    request.workingDirectory = directory.Path();
    request.standardOutputFile = directory.Join("out.txt");
    request.captureStandardError = true;
    request.untilClosed = true;
    const PtyResult run = RunOnPty(request);
    EXPECT_EQ(run.failure, "");
    ASSERT_TRUE(run.exited) << run.standardError;
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.standardError, "zorvik: cannot open d: Acc\\x8As refus\\x82.\n");
    EXPECT_EQ(FileContent(directory.Join("out.txt")), "");
}

// ---------------------------------------------------------- opening the file

TEST_F(WindowsConsole, FileHeldOpenForWritingByAnotherProcessIsReadAllTheSame) {
    WriteFile("a.txt", ThreeLines);
    Launch launch;
    launch.options = {"--hold", directory.Join("a.txt")};
    launch.arguments = {"a.txt", "apple"};
    ExpectRunLeaves(launch, 0,
                    {{3, Title, 0x07}, {5, Progress(3, "A.TXT"), 0x0C}, {7, "\"apple\" count: 2", 0x0E}});
}

// A file another process keeps to itself does not open: the line on row 5
// gives the system's reason in light red.
TEST_F(WindowsConsole, LockedFileShowsTheSystemsReason) {
    WriteFile("a.txt", ThreeLines);
    Launch launch;
    launch.options = {"--lock", directory.Join("a.txt")};
    launch.arguments = {"a.txt", "apple"};
    const Outcome outcome = Run(launch);
    SCOPED_TRACE(Describe(outcome));
    ExpectStatus(outcome, 1);
    ASSERT_TRUE(outcome.dumped);
    const std::string start = "Cannot open a.txt: ";
    std::string line = outcome.buffer.characters[4];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    ASSERT_GT(line.size(), start.size()) << "no reason after the file name";
    EXPECT_EQ(line.substr(0, start.size()), start);
    ExpectGridCells(outcome.buffer, 80, 24, {{3, Title, 0x07}, {5, line, 0x0C}}, 0x07);
    EXPECT_EQ(outcome.buffer.cursorRow, 6);
}

// A pipe whose writer has gone ends with ERROR_BROKEN_PIPE: a plain end of
// the text, not a failed read.
TEST_F(WindowsConsole, PipeWhoseWriterClosesEndsLikeAFile) {
    WriteFile("source.txt", ThreeLines);
    Launch launch;
    launch.options = {"--serve", "zorvik-test-pipe", directory.Join("source.txt")};
    launch.arguments = {"\\\\.\\pipe\\zorvik-test-pipe", "apple"};
    ExpectRunLeaves(launch, 0,
                    {{3, Title, 0x07},
                     {5, Progress(3, "\\\\.\\PIPE\\ZORVIK-TEST-PIPE"), 0x0C},
                     {7, "\"apple\" count: 2", 0x0E}});
}

// ------------------------------------------ a screen buffer that cannot be written

// Standard output is the console's screen buffer opened for reading only
// (the launcher's --read-only-output): every write to it fails. The first
// one, the clear, ends the scan as a failure said on standard error, and
// nothing is written and nothing beeps after it. The launcher fills the
// buffer with '#' first, and every cell must keep it.
class UnwritableScreenBuffer : public WindowsConsole {
protected:
    static Launch ReadOnly() {
        Launch launch;
        launch.options = {"--fill", "23", "--read-only-output"};
        return launch;
    }

    // The run ended with status 1, leaving every cell as the launcher filled
    // it, and standard error holds one line: `start`, then the system's
    // reason, whose words the test does not know.
    static void ExpectFailureSaid(const Outcome& outcome, const std::string& start) {
        ExpectStatus(outcome, 1);
        ASSERT_TRUE(outcome.dumped);
        for (int row = 1; row <= outcome.buffer.rows; ++row) {
            const std::string& cells = outcome.buffer.characters[row - 1];
            ASSERT_EQ(cells, std::string(cells.size(), '#')) << "row " << row << " was written";
        }
        const std::string& error = outcome.run.standardError;
        const std::size_t lineEnd = error.find('\n');
        ASSERT_NE(lineEnd, std::string::npos);
        EXPECT_EQ(error.substr(0, start.size()), start);
        EXPECT_GT(lineEnd, start.size()) << "no reason after the start";
        EXPECT_EQ(error.substr(lineEnd + 1), "exit 0x00000001\n") << "more than one line";
    }
};

// The file is a pipe that hands over three lines and then stays open: a scan
// that went on after the failed clear would wait there for good.
TEST_F(UnwritableScreenBuffer, EndsTheScanAtTheFirstWriteAsAFailure) {
    WriteFile("source.txt", ThreeLines);
    const std::string pipe = "zorvik-" + std::filesystem::path(directory.Path()).filename().string();
    Launch launch = ReadOnly();
    launch.options.insert(launch.options.end(), {"--serve-and-hold", pipe, directory.Join("source.txt")});
    launch.arguments = {"\\\\.\\pipe\\" + pipe, "apple"};
    const Outcome outcome = Run(launch);
    SCOPED_TRACE(Describe(outcome));
    ExpectFailureSaid(outcome, "zorvik: cannot write to the terminal: ");
}

// beep_check.exe with a file name that holds a BEL and does not open: the
// failure's line comes after the failed clear, so it goes to standard error
// and does not beep.
TEST_F(UnwritableScreenBuffer, NothingBeepsAfterTheFailedWrite) {
    Launch launch = ReadOnly();
    launch.program = BeepCheck;
    launch.rawArguments = " \"b\x07.txt\" apple";
    const Outcome outcome = Run(launch);
    SCOPED_TRACE(Describe(outcome));
    ExpectFailureSaid(outcome, "zorvik: cannot open b\\x07.txt: ");
}

// The device on its own (device_check.exe unwritable): of the calls a clear
// of a 256 x 234 grid takes, the first goes through and the second fails.
TEST_F(UnwritableScreenBuffer, FailedCallOfAWriteIsTheDevicesFailureAndItsLastCall) {
    Launch launch;
    launch.program = DeviceCheck;
    launch.arguments = {"unwritable"};
    const Outcome outcome = Run(launch);
    SCOPED_TRACE(Describe(outcome));
    ExpectStatus(outcome, 0);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int index = 1; index + 1 < argc; index += 2) {
        const std::string flag = argv[index];
        const std::string value = argv[index + 1];
        if (flag == "--wine") {
            Wine = value;
        } else if (flag == "--prefix") {
            setenv("WINEPREFIX", value.c_str(), 1);
        } else if (flag == "--launcher") {
            // Every run has its own working directory.
            Launcher = std::filesystem::absolute(value).string();
        } else if (flag == "--program") {
            Program = std::filesystem::absolute(value).string();
        } else if (flag == "--device-check") {
            DeviceCheck = std::filesystem::absolute(value).string();
        } else if (flag == "--beep-check") {
            BeepCheck = std::filesystem::absolute(value).string();
        } else if (flag == "--locales") {
            Locales = std::filesystem::absolute(value).string();
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", flag.c_str());
            return 2;
        }
    }
    if (argc % 2 == 0) {
        std::fprintf(stderr, "every flag takes one value\n");
        return 2;
    }
    // Wine's own diagnostics would land on the terminal under test.
    setenv("WINEDEBUG", "-all", 1);
    return RUN_ALL_TESTS();
}
