#pragma once

#include <unistd.h>

#include <csignal>
#include <string_view>

#include "textio/write_posix.h"

// What the program does around a POSIX terminal it writes on: the
// terminal's settings while it writes, the signals that stop, continue,
// resize and end it, a tick a few times a second, and the write of an
// update, which a signal waits for. device_posix.cpp alone uses it.

// Ticks come every TickMilliseconds while the program holds the terminal.
constexpr int TickMilliseconds = 50;
// An ending signal or a stop that comes while an update is being written
// waits for the write, but not once the terminal has taken no byte of it for
// this many ticks (200 ms): a terminal whose output was stopped (Ctrl+S), or
// whose reader stopped reading, must not keep the program from ending.
constexpr int HeldSignalTicks = 4;

// Takes the terminal on standard output: the handlers, the settings for
// drawing when the program is in the terminal's foreground (else at the
// first tick that finds it there), and the ticks.
void TakeTerminal();

// Stops the ticks and gives the terminal its settings back. Nothing of the
// terminal is taken again after it.
void GiveBackTerminal();

// What the write of an update shares with the signal handlers: set while an
// update's bytes are on their way to the terminal; the ending signal
// (its number) and the stop that came meanwhile and wait; and counted up by
// every write of an update that a signal cut short after the terminal took
// some of its bytes (a write waiting for room comes back so at every tick
// while the terminal takes bytes).
extern volatile std::sig_atomic_t UpdateInFlight;
extern volatile std::sig_atomic_t HeldEnd;
extern volatile std::sig_atomic_t HeldStop;
extern volatile std::sig_atomic_t WritesCutShort;

// Acts on the ending signal or the stop that waited for the write.
[[gnu::cold]] void ActOnHeldSignals();

// Writes every byte of an update to standard output, going on after partial
// writes and interruptions; an ending signal or a stop meanwhile is acted on
// once the write is done. Returns 0, or the errno of the write that failed.
// Here, to be taken into the update's path: it runs once for every update.
inline int WriteToTerminal(std::string_view bytes) {
    UpdateInFlight = 1;
    const int error = WriteAll(STDOUT_FILENO, bytes, &WritesCutShort);
    UpdateInFlight = 0;
    if ((HeldEnd | HeldStop) != 0) [[unlikely]]
        ActOnHeldSignals();
    return error;
}

// Set by the handlers when the terminal may no longer show what was drawn
// (the program was continued after a stop, was brought to the foreground, or
// the terminal was resized); cleared by TakeTerminalNotes. Here so that the
// test for it, made on every update, is one load.
extern volatile std::sig_atomic_t TerminalDisturbed;

// What the handlers noted since the last call: whether the terminal was
// disturbed, and whether it was resized.
struct TerminalNotes {
    bool disturbed = false;
    bool resized = false;
};
TerminalNotes TakeTerminalNotes();

// The ticks so far.
int TicksSoFar();
