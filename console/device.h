#pragma once

#include <cstdint>

#include "console/grid.h"

// The device beneath the console layer. Exactly one backend is linked:
// device_posix.cpp, device_win32.cpp, or a test's own.

struct DeviceMeasure {
    bool isConsole = false;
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

// Leaves the visible cursor on the program cursor, stops any helper the
// device runs and gives a POSIX terminal back the settings it had.
void CloseDevice(const Grid& grid);
