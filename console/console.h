#pragma once

#include <cstdint>
#include <string_view>

// The console screen operations the program draws with. Each one has reached
// the screen when it returns, except that a device may hold a cursor move
// that changes no cell until the next update or FinishConsole. When standard
// output is not a console they do nothing at all: nothing is ever drawn.
//
// The console output is a text stream: a write to it that fails becomes the
// PendingIoError, as a failed read of the file does, and nothing more is
// written to it.

// Measures the console and prepares it; call once, before anything else.
void StartConsole();

// True when standard output is a console (a terminal on POSIX), one drawn
// on or one that takes plain lines.
bool OutputIsConsole();

// 0, or the system's code of the write to the console that failed.
int ConsoleWriteFailure();

void ClearScreen();
void MoveCursor(std::uint8_t column, std::uint8_t row);
void SetTextColour(std::uint8_t colour);

// Text output: does nothing at all while a PendingIoError code is pending.
void WriteText(std::string_view text);
void WriteLine(std::string_view text);

// Exit processing of the console: leaves the visible cursor on the program
// cursor and lets go of the device.
void FinishConsole();
