#pragma once

#include <unistd.h>

#include <csignal>
#include <string_view>

#include "textio/write_posix.h"

// What the program does around a POSIX terminal it writes on: the
// terminal's settings while it draws, the signals that stop, continue,
// resize and end it, and the write of an update, which a signal waits for.
// device_posix.cpp alone uses it.
//
// The signal handlers only note what came. The program acts on the notes in
// its own flow: before each update (one load of TerminalNoted), after each
// update's write, and wherever a signal cut a call short (an open or a read
// that waits for data, a write that waits for room), which the console
// hears of through the file layer's hook. Only two things act in a handler,
// since nothing of an update can be cut then: an ending signal or a stop
// that comes while no update is in flight gives the settings back and takes
// the signal's default action at once.

// An ending signal or a stop that comes while an update is being written
// waits for the write, but not once the terminal has taken no byte of it for
// this long: a terminal whose output was stopped (Ctrl+S), or whose reader
// stopped reading, must not keep the program from ending.
constexpr int HeldSignalMilliseconds = 200;
// While the run is in the background it looks this often whether it was
// brought to the foreground: the shell's `fg` of a job that is not stopped
// sends no signal.
constexpr int ForegroundWatchMilliseconds = 50;

// Installs the handlers on standard output's terminal and lets the signals
// they handle through (a parent may have left them blocked). The settings
// are changed with the first update, and only in the terminal's foreground:
// until the program draws, the terminal stays as the user left it.
void StartTerminalControl();

// Stops the timer, gives the terminal its settings back, and acts on a stop
// that waited. Nothing of the terminal is changed again after it.
void EndTerminalControl();

// Set by every handler; cleared by ActOnTerminalNotes. Here so that the test
// for it, made on every update, is one load.
extern volatile std::sig_atomic_t TerminalNoted;
// Set while an update's bytes are on their way to the terminal: an ending
// signal or a stop then waits for them.
extern volatile std::sig_atomic_t UpdateInFlight;

// What the screen must do about the notes acted on.
struct TerminalNotes {
    // The terminal may no longer show what was drawn: the run was continued
    // or brought to the foreground (the shell wrote meanwhile), or the
    // terminal was resized.
    bool disturbed = false;
};

// Acts on what the handlers noted, with no update in flight: an ending
// signal or a stop that waited for an update, the terminal's settings (taken
// once the run is in the foreground), the timer.
TerminalNotes ActOnTerminalNotes();

// Called where a signal cut the write of an update short (`tookBytes`: the
// terminal took some of its bytes meanwhile): a held signal is acted on once
// the terminal has taken nothing for HeldSignalMilliseconds.
void WhileUpdateWaits(bool tookBytes);

// Makes a signal cut the program's wait short after this long, once (for a
// plain line that is due then).
void WakeAfter(int milliseconds);

// Writes every byte of an update to standard output, going on after partial
// writes and interruptions. Returns 0, or the errno of the write that failed.
// Here, to be taken into the update's path: it runs once for every update.
// A signal held while the write waits cuts it short, which starts the
// bound; one that came in the few instructions before the system call
// does not, and is acted on once the write comes back (a second ending
// signal ends the program at once).
inline int WriteToTerminal(std::string_view bytes) {
    UpdateInFlight = 1;
    const int error = WriteAll(STDOUT_FILENO, bytes);
    UpdateInFlight = 0;
    return error;
}
