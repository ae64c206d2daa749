#include "tests/support/memory_device.h"

#include <algorithm>

#include "tests/support/change_replay.h"
#include "textio/io_error.h"

MemoryDevice Device;

void ResetMemoryDevice(DeviceKind kind, int columns, int rows) {
    Device = MemoryDevice{};
    Device.measure.kind = kind;
    Device.measure.columns = columns;
    Device.measure.rows = rows;
    Device.measure.cursorColumn = 1;
    Device.measure.cursorRow = 1;
    Device.measure.attribute = 0x07;
}

DeviceMeasure OpenDevice() {
    // What the screen held before the program: junk that only a clear, or
    // the cells the program writes, replace.
    Device.screen = std::make_unique<Grid>();
    GridStart(*Device.screen, Device.measure.columns, Device.measure.rows, 1, 1, 0x07);
    for (auto& row : Device.screen->cells) std::fill(std::begin(row), std::end(row), Cell{'#', 0x5A});
    return Device.measure;
}

namespace {

// Counts an update; true when it is one that fails. A device that failed
// takes nothing more, and its failure is pending, as a real device's.
bool UpdateFails() {
    if (Device.failed) return true;
    ++Device.updates;
    if (Device.failingUpdate == 0 || Device.updates < Device.failingUpdate) return false;
    Device.failed = true;
    PendingIoError = Device.failure;
    return true;
}

}  // namespace

void ShowOnDevice(const Grid& grid) {
    if (UpdateFails()) return;
    // A clear comes to the device on its own, in the attribute it blanks in.
    Grid& screen = *Device.screen;
    ReplayGridChanges(grid, screen.cells, grid.attribute, Cell{'?', 0x00});
    screen.cursorColumn = grid.cursorColumn;
    screen.cursorRow = grid.cursorRow;
    screen.attribute = grid.attribute;
    ++Device.shows;
    if (Device.watchedRow < 0) return;
    std::string text = RowText(*Device.screen, Device.watchedRow);
    if (Device.watched.empty() || Device.watched.back() != text) Device.watched.push_back(std::move(text));
}

void WhileCallWaitsOnDevice(const Grid&, bool) { ++Device.refreshes; }

void WritePlainOnDevice(std::string_view bytes) {
    if (UpdateFails()) return;
    Device.plain.append(bytes);
}

void WakeDeviceAfter(int milliseconds) { Device.wakes.push_back(milliseconds); }

int DeviceWriteFailure() { return Device.failed ? Device.failure : 0; }

void CloseDevice(const Grid& grid) {
    Device.screen->cursorColumn = grid.cursorColumn;
    Device.screen->cursorRow = grid.cursorRow;
    Device.closingAttribute = grid.attribute;
    ++Device.closes;
}
