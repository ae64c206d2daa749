// The settings, the signals and the timer of a POSIX terminal
// (terminal_control_posix.h).

#include "console/terminal_control_posix.h"

#include <signal.h>
#include <sys/time.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

// What the handlers note. Each is set by a handler and cleared by the
// program's flow, which reads it with TakeNote; TerminalNoted is set with
// every one of them, so that one load tells the flow whether to look.
volatile std::sig_atomic_t TerminalNoted = 0;
volatile std::sig_atomic_t UpdateInFlight = 0;

namespace {

volatile std::sig_atomic_t ContinuedNote = 0;
volatile std::sig_atomic_t ResizedNote = 0;
volatile std::sig_atomic_t TimerNote = 0;
// The ending signal (its number) and the stop that came while an update was
// in flight, and wait for it.
volatile std::sig_atomic_t HeldEnd = 0;
volatile std::sig_atomic_t HeldStop = 0;

// The terminal's settings as they were before the program changed them, and
// whether the changed ones are in force. The flow changes them with the
// handled signals held off; a handler that ends or stops the program at once
// reads them to give them back.
termios SavedSettings{};
volatile std::sig_atomic_t SettingsChanged = 0;

// The flow's own. Between StartTerminalControl and EndTerminalControl the
// settings are wanted: they are taken at the first update that finds the run
// in the terminal's foreground.
bool SettingsWanted = false;
// The run is in the background with the settings wanted: the timer ticks
// every ForegroundWatchMilliseconds until it is brought to the foreground.
bool WatchingForeground = false;
// On the monotonic clock, in milliseconds; 0 for none: when a held signal's
// bound ends (restarted whenever the terminal takes bytes), and when a wake
// was asked for.
std::int64_t BoundEnd = 0;
std::int64_t WakeAt = 0;
// What the timer was last set to: off, ticking, or once at `ArmedAt`.
enum class TimerState { Off, Ticking, Once };
TimerState Armed = TimerState::Off;
std::int64_t ArmedAt = 0;

// The signals that end the program, after the update in flight.
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int TimerSignal = SIGALRM;

// The only way the program reads a note: it is cleared before it is acted on,
// so a signal that comes in between is noted again for the next look, never
// lost.
int TakeNote(volatile std::sig_atomic_t& note) {
    const int value = note;
    if (value != 0) note = 0;
    return value;
}

// The monotonic clock: the bound of a held signal and a wake are timed on it,
// read in the flow; a one-shot SIGALRM then cuts short the call the program
// waits in when the time comes (setitimer, which the system also has on
// macOS, unlike timer_create).
std::int64_t NowMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// From here to the handlers: called by the handlers too, so only
// async-signal-safe calls.

sigset_t HandledSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int ending : EndingSignals) sigaddset(&signals, ending);
    for (const int other : {SIGTSTP, SIGCONT, SIGWINCH, TimerSignal}) sigaddset(&signals, other);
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

// TCSANOW: given back at once, whatever output the terminal has not taken.
void GiveBackSettings() {
    if (SettingsChanged == 0) return;
    SetTerminalSettings(SavedSettings);
    SettingsChanged = 0;
}

// No SA_RESTART: a call that waits (an open or a read of a FIFO, a write to
// a terminal that takes nothing) comes back when a signal comes, so that the
// program acts on the note at once; the file layer and the writes go on
// after an interruption themselves. Each handler runs with the others held
// off.
void SetHandler(int number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = HandledSignals();
    action.sa_flags = 0;
    sigaction(number, &action, nullptr);
}

// The signal's handler set back to the default, the signal let through and
// raised again.
void RaiseWithDefaultAction(int number) {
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
[[noreturn]] void EndBySignal(int number) {
    GiveBackSettings();
    RaiseWithDefaultAction(number);
    _exit(128 + number);  // not reached: the default action of each ending signal ends the process
}

// Stops as SIGTSTP's default action does (which the system discards for an
// orphaned process group), with the terminal's settings given back for the
// shell; the flow takes them again once the run is continued.
void StopAtOnce();

}  // namespace

extern "C" {
static void NoteContinued(int) {
    ContinuedNote = 1;
    TerminalNoted = 1;
}
static void NoteResized(int) {
    ResizedNote = 1;
    TerminalNoted = 1;
}
static void NoteTimer(int) {
    TimerNote = 1;
    TerminalNoted = 1;
}
// A second ending signal while the write is still held up ends the program at
// once.
static void EndOrHold(int number) {
    if (UpdateInFlight == 0 || HeldEnd != 0) EndBySignal(number);
    HeldEnd = number;
    TerminalNoted = 1;
}
static void StopOrHold(int) {
    if (UpdateInFlight == 0) {
        const int savedErrno = errno;
        StopAtOnce();
        errno = savedErrno;
        return;
    }
    HeldStop = 1;
    TerminalNoted = 1;
}
}

namespace {

void StopAtOnce() {
    GiveBackSettings();
    RaiseWithDefaultAction(SIGTSTP);
    // Continued.
    SetHandler(SIGTSTP, StopOrHold);
}

// A signal ignored from the start (under nohup, or a background job of a
// shell without job control) stays ignored.
void SetHandlerUnlessIgnored(int number, void (*handler)(int)) {
    struct sigaction current {};
    if (sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
    SetHandler(number, handler);
}

// The rest runs in the flow alone.

bool InForeground() { return tcgetpgrp(STDOUT_FILENO) == getpgrp(); }

// Echo off: keys typed while the program draws stay queued, unseen and in
// order, for the shell to read after it (canonical input is kept). NOFLSH:
// Ctrl+C does not throw away output the terminal has not shown yet. The
// handled signals are held off by the caller, so that what is saved is what
// the user had, whatever signal comes meanwhile.
void SaveAndSetDrawingSettings() {
    if (tcgetattr(STDOUT_FILENO, &SavedSettings) != 0) return;
    termios drawing = SavedSettings;
    drawing.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    drawing.c_lflag |= NOFLSH;
    SettingsChanged = 1;
    SetTerminalSettings(drawing);
}

// Sets the timer to what is wanted now, with a system call only when that
// changed: ticking while the run watches for the foreground, else once at
// the nearest of the bound's end and the wake, else off.
void SetTimer() {
    TimerState wanted = TimerState::Off;
    std::int64_t at = 0;
    if (WatchingForeground) {
        wanted = TimerState::Ticking;
    } else if (BoundEnd != 0 || WakeAt != 0) {
        wanted = TimerState::Once;
        at = BoundEnd == 0 ? WakeAt : (WakeAt == 0 || BoundEnd < WakeAt ? BoundEnd : WakeAt);
    }
    if (wanted == Armed && at == ArmedAt) return;
    itimerval timer{};
    if (wanted == TimerState::Ticking) {
        timer.it_interval.tv_usec = static_cast<suseconds_t>(ForegroundWatchMilliseconds) * 1000;
        timer.it_value = timer.it_interval;
    } else if (wanted == TimerState::Once) {
        std::int64_t left = at - NowMilliseconds();
        if (left < 1) left = 1;
        timer.it_value.tv_sec = static_cast<time_t>(left / 1000);
        timer.it_value.tv_usec = static_cast<suseconds_t>(left % 1000) * 1000;
    }
    setitimer(ITIMER_REAL, &timer, nullptr);
    Armed = wanted;
    ArmedAt = at;
}

// A one-shot timer that fired is off.
void TakeTimerNote() {
    if (TakeNote(TimerNote) == 0) return;
    if (Armed == TimerState::Once) Armed = TimerState::Off;
    if (WakeAt != 0 && NowMilliseconds() >= WakeAt) WakeAt = 0;
}

// Acts on a held ending signal or stop, with the handled signals held off by
// the caller. True when the run was stopped and has been continued.
bool ActOnHeldSignals() {
    BoundEnd = 0;
    if (const int number = TakeNote(HeldEnd); number != 0) EndBySignal(number);
    if (TakeNote(HeldStop) == 0) return false;
    StopAtOnce();
    return true;
}

}  // namespace

void StartTerminalControl() {
    SetHandler(SIGCONT, NoteContinued);
    SetHandler(SIGWINCH, NoteResized);
    SetHandler(TimerSignal, NoteTimer);
    for (const int number : EndingSignals) SetHandlerUnlessIgnored(number, EndOrHold);
    SetHandlerUnlessIgnored(SIGTSTP, StopOrHold);
    SettingsWanted = true;
    // The first update looks at the notes, and takes the settings.
    TerminalNoted = 1;
    const sigset_t handled = HandledSignals();
    sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

void EndTerminalControl() {
    const sigset_t previous = HoldHandledSignals();
    SettingsWanted = false;
    WatchingForeground = false;
    WakeAt = 0;
    BoundEnd = 0;
    SetTimer();
    GiveBackSettings();
    ActOnHeldSignals();
    RestoreSignalMask(previous);
}

TerminalNotes ActOnTerminalNotes() {
    TerminalNotes notes;
    if (TakeNote(TerminalNoted) == 0) return notes;
    sigset_t previous = HoldHandledSignals();
    const bool continued = ActOnHeldSignals();
    if (continued) {
        // What came while the run was stopped (a resize, the continue) was
        // held off: let it be noted first.
        RestoreSignalMask(previous);
        previous = HoldHandledSignals();
    }
    const bool resumed = TakeNote(ContinuedNote) != 0 || continued;
    notes.disturbed = (TakeNote(ResizedNote) != 0) || resumed;
    TakeTimerNote();
    if (SettingsWanted && SettingsChanged == 0) {
        if (InForeground()) {
            SaveAndSetDrawingSettings();
            // Brought to the foreground by the shell, which wrote the job's
            // command line meanwhile.
            if (WatchingForeground) notes.disturbed = true;
            WatchingForeground = false;
        } else {
            WatchingForeground = true;
        }
    }
    SetTimer();
    RestoreSignalMask(previous);
    return notes;
}

void WhileUpdateWaits(bool tookBytes) {
    if ((HeldEnd | HeldStop) == 0) return;
    const sigset_t previous = HoldHandledSignals();
    TakeTimerNote();
    const std::int64_t now = NowMilliseconds();
    if (BoundEnd == 0 || tookBytes) {
        BoundEnd = now + HeldSignalMilliseconds;
    } else if (now >= BoundEnd) {
        // A stop leaves the continue noted: the update after the write
        // repaints what the shell wrote meanwhile.
        if (ActOnHeldSignals()) ContinuedNote = 1;
    }
    SetTimer();
    RestoreSignalMask(previous);
    TerminalNoted = 1;
}

void WakeAfter(int milliseconds) {
    const sigset_t previous = HoldHandledSignals();
    WakeAt = NowMilliseconds() + milliseconds;
    SetTimer();
    RestoreSignalMask(previous);
}
