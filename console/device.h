#pragma once

#include <cstdint>
#include <string_view>

#include "console/grid.h"

// The device beneath the console layer. Exactly one backend is linked:
// device_posix.cpp, device_win32.cpp, or a test's own.

// What standard output is to the program.
enum class DeviceKind {
    // A file or a pipe: nothing is drawn and nothing is written.
    None,
    // A console or terminal the grid is drawn on.
    Screen,
    // A terminal that cannot place its cursor (TERM=dumb: an editor's shell
    // buffer, a serial line): it takes plain lines of text instead.
    PlainLines,
};

struct DeviceMeasure {
    DeviceKind kind = DeviceKind::None;
    int columns = 80;
    int rows = 24;
    int cursorColumn = 1;  // 1-based
    int cursorRow = 1;
    std::uint8_t attribute = 0x07;
};

// Measures standard output's console and sets the device up (the console
// control handler on Windows; on a POSIX terminal its settings for drawing
// and the signal handlers).
DeviceMeasure OpenDevice();

// Carries the grid's recorded changes and its cursor to the device in one
// update. The caller forgets the changes afterwards.
void ShowOnDevice(const Grid& grid);

// Called where a signal cut a call short: an open or a read that waits for
// data, or the device's own write of an update that waits for room
// (`tookBytes`: the device took some of its bytes before the signal). The
// device acts on what the signal meant; while no update is in flight it
// draws at once what it may have to draw again (on a terminal, after a stop
// or a resize), as the next update would have.
void WhileCallWaitsOnDevice(const Grid& grid, bool tookBytes);

// A device of the plain kind: the bytes as they are, in one write.
void WritePlainOnDevice(std::string_view bytes);

// A device of the plain kind: a call the program waits in after this many
// milliseconds is cut short once, so that a line held back shows.
void WakeDeviceAfter(int milliseconds);

// 0, or the system's code of the write to the device that failed. The
// console output is a text stream: the code became the PendingIoError when
// the write failed, and the device writes nothing after it.
int DeviceWriteFailure();

// Leaves the visible cursor on the program cursor, stops any helper the
// device runs and gives a POSIX terminal back the settings it had. When the
// program cursor lies below the part of the grid the terminal shows, the
// terminal shows the part of the grid that ends with the cursor's row.
void CloseDevice(const Grid& grid);
