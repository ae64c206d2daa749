#pragma once

#include <string>
#include <vector>

#include "console/device.h"
#include "console/grid.h"

// A console device for tests, linked in place of the terminal: it reports
// the measure a test chooses and keeps the grid it is shown, so that a test
// can read the screen's cells, attributes and cursor.

struct MemoryDevice {
    DeviceMeasure measure;        // what OpenDevice reports
    const Grid* shown = nullptr;  // the grid of the last ShowOnDevice
    int shows = 0;
    int closes = 0;
    int watchedRow = 0;                // 0: none
    std::vector<std::string> watched;  // each new text of the watched row, as shown
};

extern MemoryDevice Device;

// Forgets everything shown and makes the next OpenDevice report this measure.
void ResetMemoryDevice(bool isConsole, int columns, int rows);

// The characters of a row, without its trailing blanks.
std::string RowText(const Grid& grid, int row);
