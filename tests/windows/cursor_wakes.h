#pragma once

#include <atomic>

// What cursor_wakes.cpp saw of the console device's calls to kernel32.

// SetEvent calls: each wakes the cursor thread.
extern std::atomic<int> WakeUps;
// Waits with a time limit begun: the cursor thread's, one per turn of its loop.
extern std::atomic<int> TimedWaitsBegun;
// The thread that began them: the cursor thread; 0 until its first wait.
extern std::atomic<unsigned long> CursorThreadId;
// While true, a wait with a time limit waits for its event alone, so that a
// move the main thread did not wake the thread for is never made.
extern std::atomic<bool> WaitWithoutTimeLimit;
// Waits with a time limit begun by another thread than the cursor thread:
// the control handler's, for the main thread to park. They wait without
// the limit, so that only the park ends them.
extern std::atomic<int> ControlWaitsBegun;
