#include "tests/app/memory_device.h"

MemoryDevice Device;

void ResetMemoryDevice(bool isConsole, int columns, int rows) {
    Device = MemoryDevice{};
    Device.measure.isConsole = isConsole;
    Device.measure.columns = columns;
    Device.measure.rows = rows;
    Device.measure.cursorColumn = 1;
    Device.measure.cursorRow = 1;
    Device.measure.attribute = 0x07;
}

std::string RowText(const Grid& grid, int row) {
    std::string text;
    for (int column = 1; column <= grid.columns; ++column) {
        text.push_back(static_cast<char>(CellAt(grid, column, row).character));
    }
    const std::size_t end = text.find_last_not_of(static_cast<char>(BlankCharacter));
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

DeviceMeasure OpenDevice() { return Device.measure; }

void ShowOnDevice(const Grid& grid) {
    Device.shown = &grid;
    ++Device.shows;
    if (Device.watchedRow == 0) return;
    std::string text = RowText(grid, Device.watchedRow);
    if (Device.watched.empty() || Device.watched.back() != text) Device.watched.push_back(std::move(text));
}

void CloseDevice(const Grid& grid) {
    Device.shown = &grid;
    ++Device.closes;
}
