// The console layer over a recording device of the test's own: what reaches
// the device, when, and what text output does while an I/O error is pending.

#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/device.h"
#include "console/grid.h"
#include "textio/io_error.h"

namespace {

// One update as the device received it.
struct Shown {
    int columns = 0;
    int rows = 0;
    std::vector<std::string> characters;  // one string per row
    // Runs parallel to characters: the same row and column name the same cell.
    std::vector<std::vector<std::uint8_t>> attributes;
    int cursorColumn = 0;  // the grid's, from 0: MoveCursor(1, 1) makes 0, 0
    int cursorRow = 0;
    bool cleared = false;
    int scrolls = 0;
    int beeps = 0;
};

struct DeviceLog {
    // What OpenDevice answers; a test sets it before StartConsole.
    DeviceMeasure measure;
    int opens = 0;
    int closes = 0;
    int closeColumn = 0;  // the grid's cursor, from 0
    int closeRow = 0;
    std::vector<Shown> shown;
};

// Global because the device functions below are free functions with no object to carry state.
// SetUp replaces it before each test.
DeviceLog Device;

}  // namespace

// The device functions stand outside the unnamed namespace, since the console layer must be able
// to link to them.
DeviceMeasure OpenDevice() {
    ++Device.opens;
    return Device.measure;
}

// Copies the cells, cursor and change counts out of the grid, because the grid goes on changing
// after this call and a kept reference would show later states.
void ShowOnDevice(const Grid& grid) {
    Shown shown;
    shown.columns = grid.columns;
    shown.rows = grid.rows;
    for (int row = 0; row < grid.rows; ++row) {
        std::string characters;
        std::vector<std::uint8_t> attributes;
        for (int column = 0; column < grid.columns; ++column) {
            characters.push_back(static_cast<char>(grid.cells[row][column].character));
            attributes.push_back(grid.cells[row][column].attribute);
        }
        shown.characters.push_back(characters);
        shown.attributes.push_back(attributes);
    }
    shown.cursorColumn = grid.cursorColumn;
    shown.cursorRow = grid.cursorRow;
    shown.cleared = GridCleared(grid.changes);
    shown.scrolls = grid.changes.scrolls;
    shown.beeps = grid.changes.beeps;
    Device.shown.push_back(shown);
}

void WhileCallWaitsOnDevice(const Grid&, bool) {}
void WritePlainOnDevice(std::string_view) {}
void WakeDeviceAfter(int) {}
// Zero reports no write failure, so no test here meets a device error.
int DeviceWriteFailure() { return 0; }

void CloseDevice(const Grid& grid) {
    ++Device.closes;
    Device.closeColumn = grid.cursorColumn;
    Device.closeRow = grid.cursorRow;
}

namespace {

class ConsoleLayer : public testing::Test {
protected:
    // Both Device and PendingIoError outlive a test, so each one starts from a fresh log and no
    // pending error. The 5 x 3 screen is small enough for short texts to wrap and scroll.
    void SetUp() override {
        Device = DeviceLog{};
        Device.measure.kind = DeviceKind::Screen;
        Device.measure.columns = 5;
        Device.measure.rows = 3;
        PendingIoError = 0;
    }
    void TearDown() override { PendingIoError = 0; }

    // Starts the layer and clears the screen, as every path of the program does.
    void StartCleared() {
        StartConsole();
        ClearScreen();
        // Drops the update made by the clear, so that a test counts only its own.
        Device.shown.clear();
    }

    // Returns the newest update. With none recorded it marks the test failed and returns an empty
    // Shown, as back() on an empty vector is undefined. The reference holds only until the next
    // update is recorded, which may move the vector's elements.
    const Shown& Last() {
        EXPECT_FALSE(Device.shown.empty());
        static const Shown none;
        return Device.shown.empty() ? none : Device.shown.back();
    }
};

TEST_F(ConsoleLayer, StartTakesTheDeviceMeasureWithinTheLimits) {
    // Both sizes exceed the grid's limits and come out as 256 x 234. The cursor is given from 1,
    // so column 7, row 9 becomes cell [8][6] in the grid.
    Device.measure.columns = 300;
    Device.measure.rows = 240;
    Device.measure.cursorColumn = 7;
    Device.measure.cursorRow = 9;
    Device.measure.attribute = 0x1E;
    StartConsole();
    EXPECT_EQ(Device.opens, 1);
    EXPECT_TRUE(OutputIsConsole());
    EXPECT_TRUE(Device.shown.empty());  // measuring draws nothing

    WriteText("A");
    ASSERT_EQ(Device.shown.size(), 1u);
    EXPECT_EQ(Last().columns, 256);
    EXPECT_EQ(Last().rows, 234);
    EXPECT_EQ(Last().characters[8][6], 'A');   // at the start-up cursor
    EXPECT_EQ(Last().attributes[8][6], 0x1E);  // in the start-up attribute
    EXPECT_EQ(Last().cursorColumn, 7);
}

TEST_F(ConsoleLayer, TextOutputDoesNothingWhileAnErrorIsPending) {
    StartCleared();
    PendingIoError = 5;
    WriteText("abc");
    // If this text got through, it would beep and, on three rows, scroll twice: two line feeds
    // reach the last row and two more scroll.
    WriteText("\a\n\n\n\n");
    WriteLine("def");
    WriteLine("");
    EXPECT_TRUE(Device.shown.empty());
    EXPECT_EQ(PendingIoError, 5);  // the layer neither clears nor changes the code

    // Nothing moved the cursor or touched a cell meanwhile.
    PendingIoError = 0;
    // Z in the first cell proves that the blocked calls left the cursor at home, and the counts
    // prove that no beep or scroll was saved up for later.
    WriteText("Z");
    ASSERT_EQ(Device.shown.size(), 1u);
    EXPECT_EQ(Last().characters, (std::vector<std::string>{"Z    ", "     ", "     "}));
    EXPECT_EQ(Last().scrolls, 0);
    EXPECT_EQ(Last().beeps, 0);
    EXPECT_EQ(Last().cursorColumn, 1);
    EXPECT_EQ(Last().cursorRow, 0);
}

TEST_F(ConsoleLayer, ScreenOperationsActWhileAnErrorIsPending) {
    StartConsole();
    // Unlike text output, clearing, moving and colouring do not wait for the error to go.
    PendingIoError = StreamNotOpenError;
    ClearScreen();
    ASSERT_EQ(Device.shown.size(), 1u);
    EXPECT_TRUE(Last().cleared);
    MoveCursor(3, 2);
    ASSERT_EQ(Device.shown.size(), 2u);
    EXPECT_EQ(Last().cursorColumn, 2);
    EXPECT_EQ(Last().cursorRow, 1);
    // Sends no update of its own, so its effect is read from the attribute of the Z written next.
    SetTextColour(12);

    PendingIoError = 0;
    WriteText("Z");
    EXPECT_EQ(Last().characters[1], "  Z  ");
    EXPECT_EQ(Last().attributes[1][2], 0x0C);
}

TEST_F(ConsoleLayer, EachCallIsOneUpdate) {
    StartCleared();
    // The bell is counted, takes no cell and does not split the text into two updates.
    WriteText("ab\ac");
    ASSERT_EQ(Device.shown.size(), 1u);
    EXPECT_EQ(Last().characters[0], "abc  ");
    EXPECT_EQ(Last().beeps, 1);

    MoveCursor(1, 2);
    WriteLine("xyz");  // the text and its line end together
    // One update for "ab\ac", one for the move and one for the whole WriteLine.
    ASSERT_EQ(Device.shown.size(), 3u);
    EXPECT_EQ(Last().characters[1], "xyz  ");
    EXPECT_EQ(Last().cursorColumn, 0);
    EXPECT_EQ(Last().cursorRow, 2);
    EXPECT_EQ(Last().beeps, 0);  // the earlier update's changes were forgotten

    SetTextColour(14);  // shows nothing by itself
    // Positions count from 1, so column 0 lies outside, as does column 9 on a grid of 5. Neither
    // sends an update.
    MoveCursor(0, 3);   // ignored
    MoveCursor(9, 1);   // ignored
    EXPECT_EQ(Device.shown.size(), 3u);
}

TEST_F(ConsoleLayer, WriteLineOfEmptyTextOnlyMovesDown) {
    StartCleared();
    MoveCursor(4, 1);
    WriteLine("");
    EXPECT_EQ(Last().characters, (std::vector<std::string>{"     ", "     ", "     "}));
    EXPECT_EQ(Last().cursorColumn, 0);
    EXPECT_EQ(Last().cursorRow, 1);

    // On the last row it scrolls.
    WriteText("ab");
    // "ab" stands on the middle row and q goes on the last, so the line end has no row below it:
    // both texts move up one row and a blank row comes in.
    MoveCursor(2, 3);
    WriteText("q");
    WriteLine("");
    EXPECT_EQ(Last().scrolls, 1);
    EXPECT_EQ(Last().characters, (std::vector<std::string>{"ab   ", " q   ", "     "}));
    EXPECT_EQ(Last().cursorColumn, 0);
    EXPECT_EQ(Last().cursorRow, 2);
}

TEST_F(ConsoleLayer, FinishLeavesTheCursorWithTheDevice) {
    StartCleared();
    // Five letters fill the first row and two wrap to the next, so the cursor ends at column 2,
    // row 1, counted from 0.
    WriteText("abcdefg");
    FinishConsole();
    EXPECT_EQ(Device.closes, 1);
    EXPECT_EQ(Device.closeColumn, 2);
    EXPECT_EQ(Device.closeRow, 1);
}

TEST_F(ConsoleLayer, NothingReachesADeviceThatIsNoConsole) {
    // With this kind the layer still opens the device to measure it, but draws nothing and has
    // nothing to close.
    Device.measure.kind = DeviceKind::None;
    StartConsole();
    EXPECT_FALSE(OutputIsConsole());
    ClearScreen();
    MoveCursor(2, 2);
    SetTextColour(12);
    WriteText("abc\a");
    WriteLine("def");
    FinishConsole();
    EXPECT_TRUE(Device.shown.empty());
    EXPECT_EQ(Device.closes, 0);
}

}  // namespace
