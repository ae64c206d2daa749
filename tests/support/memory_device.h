#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/device.h"
#include "console/grid.h"

// A console device for tests, linked in place of the terminal: it reports
// the measure a test chooses and keeps a screen of its own, which it brings
// up to date from the changes it is shown, as a real device does. What never
// reached the device is not on that screen.

struct MemoryDevice {
    DeviceMeasure measure;         // what OpenDevice reports
    std::unique_ptr<Grid> screen;  // what the device shows; null until shown
    int shows = 0;
    int closes = 0;
    int refreshes = 0;  // WhileCallWaitsOnDevice
    // Every ShowOnDevice and WritePlainOnDevice, counted from 1; the one with
    // the number `failingUpdate` fails with `failure` (0: none fails), and
    // the device takes nothing after it.
    int updates = 0;
    int failingUpdate = 0;
    int failure = 0;
    bool failed = false;
    std::string plain;                  // every byte written to a device of the plain kind
    std::vector<int> wakes;             // each WakeDeviceAfter
    std::uint8_t closingAttribute = 0;  // the current attribute at CloseDevice
    int watchedRow = -1;                // the grid's row, from 0; -1: none
    std::vector<std::string> watched;   // each new text of the watched row, as shown
};

extern MemoryDevice Device;

// Forgets everything shown and makes the next OpenDevice report this measure.
void ResetMemoryDevice(DeviceKind kind, int columns, int rows);

// The characters of a row (from 0, as the grid counts), without its
// trailing blanks. Here in the header, for programs with a console device of
// their own (bench/soak_scan.cpp).
inline std::string RowText(const Grid& grid, int row) {
    std::string text;
    for (int column = 0; column < grid.columns; ++column) {
        text.push_back(static_cast<char>(grid.cells[row][column].character));
    }
    const std::size_t end = text.find_last_not_of(static_cast<char>(BlankCharacter));
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}
