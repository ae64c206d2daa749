// The settings, the signals and the ticks of a POSIX terminal, and the write
// of an update (terminal_control_posix.h).

#include "console/terminal_control_posix.h"

#include <signal.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

// What the signal handlers note for the program, and what the write of an
// update shares with them (terminal_control_posix.h):
//
// TerminalDisturbed: the terminal may no longer show what was drawn, since
// the program was continued after a stop or brought to the foreground (the
// shell wrote on the terminal meanwhile), or the terminal was resized (it
// reflowed or dropped cells). One load per update tests it.
//
// While an update is in flight, an ending signal (its number in HeldEnd) or
// a stop (HeldStop) waits for the write to finish, so that the terminal gets
// whole updates only, never one cut inside a control sequence; but only
// while the terminal goes on taking the update's bytes.
volatile std::sig_atomic_t TerminalDisturbed = 0;
volatile std::sig_atomic_t UpdateInFlight = 0;
volatile std::sig_atomic_t HeldEnd = 0;
volatile std::sig_atomic_t HeldStop = 0;
volatile std::sig_atomic_t WritesCutShort = 0;

namespace {
// The terminal was resized; set before TerminalDisturbed.
volatile std::sig_atomic_t TerminalResized = 0;
volatile std::sig_atomic_t Ticks = 0;
// The tick handler's own: what it saw the tick before, and for how many
// ticks in a row the terminal took nothing while a signal was held.
std::sig_atomic_t WritesSeenByTick = 0;
int TicksWithoutBytes = 0;

// The terminal's settings as they were before the program changed them, and
// whether the changed ones are in force. Only the foreground process group
// may change them, so a run in the background does not, until a tick finds it
// brought to the foreground.
termios SavedSettings{};
volatile std::sig_atomic_t SettingsChanged = 0;
// Between TakeTerminal and GiveBackTerminal: only then is anything taken.
volatile std::sig_atomic_t TerminalHeld = 0;

// The signals that end the program, after the update in flight.
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int TickSignal = SIGALRM;

// The only way the program reads a note: it is cleared before it is acted on,
// so a signal that comes in between is noted again for the next look, never
// lost.
int TakeNote(volatile std::sig_atomic_t& note) {
    const int value = note;
    if (value != 0) note = 0;
    return value;
}

// Everything from here to the handlers runs in a signal handler too: only
// async-signal-safe calls.

sigset_t HandledSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int ending : EndingSignals) sigaddset(&signals, ending);
    for (const int other : {SIGTSTP, SIGCONT, SIGWINCH, TickSignal}) sigaddset(&signals, other);
    return signals;
}

// Holds off every signal the program handles; gives back the mask before.
sigset_t HoldHandledSignals() {
    const sigset_t handled = HandledSignals();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &handled, &previous);
    return previous;
}

void RestoreSignalMask(const sigset_t& previous) { sigprocmask(SIG_SETMASK, &previous, nullptr); }

// SIGTTOU blocked: a process that has just been put in the background is let
// through instead of being stopped halfway.
void SetTerminalSettings(const termios& settings) {
    sigset_t terminalOutput;
    sigemptyset(&terminalOutput);
    sigaddset(&terminalOutput, SIGTTOU);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &terminalOutput, &previous);
    tcsetattr(STDOUT_FILENO, TCSANOW, &settings);
    RestoreSignalMask(previous);
}

// Echo off: keys typed while the program draws stay queued, unseen and in
// order, for the shell to read after it (canonical input is kept). NOFLSH:
// Ctrl+C does not throw away output the terminal has not shown yet. True
// when the settings were taken now.
bool TakeTerminalSettings() {
    if (TerminalHeld == 0 || SettingsChanged != 0 || tcgetpgrp(STDOUT_FILENO) != getpgrp()) return false;
    if (tcgetattr(STDOUT_FILENO, &SavedSettings) != 0) return false;
    termios drawing = SavedSettings;
    drawing.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    drawing.c_lflag |= NOFLSH;
    // Noted first: a signal that ends the program during the change restores.
    SettingsChanged = 1;
    SetTerminalSettings(drawing);
    return true;
}

// TCSANOW: given back at once, whatever output the terminal has not taken.
void GiveBackTerminalSettings() {
    if (SettingsChanged == 0) return;
    SetTerminalSettings(SavedSettings);
    SettingsChanged = 0;
}

// No SA_RESTART: a read of a slow file (a FIFO, the terminal) that a signal
// interrupts comes back, so that a repaint after a stop or a resize need not
// wait for data; the file's reads and the terminal's writes go on after an
// interruption themselves. An ending signal does not need the read to come
// back: with no update in flight it ends the program from its handler. Each
// handler runs with the others held off.
void SetHandler(int number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = HandledSignals();
    action.sa_flags = 0;
    sigaction(number, &action, nullptr);
}

// The signal's default action, at once: its handler set back to the
// default, the signal let through and raised again.
void TakeDefaultAction(int number) {
    SetHandler(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    sigset_t previous;
    sigprocmask(SIG_UNBLOCK, &only, &previous);
    static_cast<void>(raise(number));
    RestoreSignalMask(previous);
}

// With the terminal's settings given back, the shell sees the status it sees
// for any program the signal kills.
void EndBySignal(int number) {
    GiveBackTerminalSettings();
    TakeDefaultAction(number);
    _exit(128 + number);  // not reached: the default action of each ending signal ends the process
}

// Stops as SIGTSTP's default action does (which the system discards for an
// orphaned process group), with the terminal's settings given back for the
// shell; SIGCONT takes them again.
void StopAtOnce();

// A signal held for the update in flight is acted on once the terminal has
// taken no byte of it for HeldSignalTicks ticks in a row.
void ActOnHeldSignalWhenStalled() {
    const std::sig_atomic_t writes = WritesCutShort;
    const bool holding = UpdateInFlight != 0 && (HeldEnd != 0 || HeldStop != 0);
    if (!holding || writes != WritesSeenByTick) {
        WritesSeenByTick = writes;
        TicksWithoutBytes = 0;
        return;
    }
    if (++TicksWithoutBytes < HeldSignalTicks) return;
    TicksWithoutBytes = 0;
    if (const int number = TakeNote(HeldEnd); number != 0) EndBySignal(number);
    if (TakeNote(HeldStop) != 0) StopAtOnce();
}

}  // namespace

extern "C" {
static void NoteContinued(int) {
    const int savedErrno = errno;
    TakeTerminalSettings();
    TerminalDisturbed = 1;
    errno = savedErrno;
}
static void NoteResized(int) {
    TerminalResized = 1;
    TerminalDisturbed = 1;
}
// The shell brings a running job to the foreground without a signal (bash's
// fg and bg on a job that is not stopped): the tick finds it there. The shell
// wrote the job's command line meanwhile.
static void NoteTick(int) {
    const int savedErrno = errno;
    Ticks = Ticks + 1;
    if (TakeTerminalSettings()) TerminalDisturbed = 1;
    ActOnHeldSignalWhenStalled();
    errno = savedErrno;
}
// A second ending signal while the write is still held up ends the program at
// once.
static void EndOrHold(int number) {
    if (UpdateInFlight != 0 && HeldEnd == 0) {
        HeldEnd = number;
        return;
    }
    EndBySignal(number);
}
static void StopOrHold(int) {
    const int savedErrno = errno;
    if (UpdateInFlight != 0) {
        HeldStop = 1;
    } else {
        StopAtOnce();
    }
    errno = savedErrno;
}
}

namespace {

// A signal ignored from the start (under nohup, or a background job of a
// shell without job control) stays ignored.
void SetHandlerUnlessIgnored(int number, void (*handler)(int)) {
    struct sigaction current {};
    if (sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
    SetHandler(number, handler);
}

void StopAtOnce() {
    GiveBackTerminalSettings();
    TakeDefaultAction(SIGTSTP);
    // Continued.
    SetHandler(SIGTSTP, StopOrHold);
}

void SetTicks(int milliseconds) {
    itimerval timer{};
    // Under a second, as a tick is.
    timer.it_interval.tv_usec = static_cast<suseconds_t>(milliseconds) * 1000;
    timer.it_value = timer.it_interval;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

}  // namespace

void TakeTerminal() {
    SetHandler(SIGCONT, NoteContinued);
    SetHandler(SIGWINCH, NoteResized);
    SetHandler(TickSignal, NoteTick);
    for (const int number : EndingSignals) SetHandlerUnlessIgnored(number, EndOrHold);
    SetHandlerUnlessIgnored(SIGTSTP, StopOrHold);
    TerminalHeld = 1;
    TakeTerminalSettings();
    SetTicks(TickMilliseconds);
}

void GiveBackTerminal() {
    const sigset_t previous = HoldHandledSignals();
    SetTicks(0);
    TerminalHeld = 0;
    GiveBackTerminalSettings();
    RestoreSignalMask(previous);
}

void ActOnHeldSignals() {
    // Held off, so that no tick takes the settings again between giving them
    // back and the end or the stop.
    const sigset_t previous = HoldHandledSignals();
    if (const int number = TakeNote(HeldEnd); number != 0) EndBySignal(number);
    if (TakeNote(HeldStop) != 0) StopAtOnce();
    RestoreSignalMask(previous);
}

TerminalNotes TakeTerminalNotes() {
    TerminalNotes notes;
    if (TakeNote(TerminalDisturbed) == 0) return notes;
    notes.disturbed = true;
    notes.resized = TakeNote(TerminalResized) != 0;
    return notes;
}

int TicksSoFar() { return Ticks; }
