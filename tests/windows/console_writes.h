#pragma once

#include <windows.h>

#include <atomic>

// What console_writes.cpp sees of the console device's WriteConsoleOutputA
// calls, and how it may steer them.

// WriteConsoleOutputA calls made.
extern std::atomic<int> ConsoleWrites;
// While above 0, the next call goes to GrantedOutput in place of the handle
// the device gave, and the count goes down by one: a device whose handle
// cannot write has that many of its calls go through all the same.
extern std::atomic<int> WritesGranted;
extern std::atomic<HANDLE> GrantedOutput;
