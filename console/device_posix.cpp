// The console device on a POSIX terminal: standard output when it is a tty.

#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/device.h"
#include "console/terminal_render.h"
#include "textio/write_posix.h"

namespace {
// What the signal handlers note for the program. The program reads them only
// through TakeNote.
//
// TerminalDisturbed: the terminal may no longer show what was drawn, since
// the program was continued after a stop (the shell wrote on the terminal
// meanwhile) or the terminal was resized (it reflowed or dropped cells). One
// load per update tests it.
volatile std::sig_atomic_t TerminalDisturbed = 0;
// The terminal was resized; set before TerminalDisturbed.
volatile std::sig_atomic_t TerminalResized = 0;
// Set while an update's bytes are on their way to the terminal. An ending
// signal (its number in HeldEnd) or a stop (HeldStop) that comes meanwhile
// waits for the write to finish: the terminal gets whole updates only, never
// one cut inside a control sequence.
volatile std::sig_atomic_t UpdateInFlight = 0;
volatile std::sig_atomic_t HeldEnd = 0;
volatile std::sig_atomic_t HeldStop = 0;

// The terminal's settings as they were before the program changed them, and
// whether the changed ones are in force. Only the foreground process group
// may change them, so a run in the background never does.
termios SavedSettings{};
volatile std::sig_atomic_t SettingsChanged = 0;

// The signals that end the program, after the update in flight.
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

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

// SIGTTOU blocked: a process that has just been put in the background is let
// through instead of being stopped halfway.
void SetTerminalSettings(const termios& settings) {
    sigset_t terminalOutput;
    sigemptyset(&terminalOutput);
    sigaddset(&terminalOutput, SIGTTOU);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &terminalOutput, &previous);
    tcsetattr(STDOUT_FILENO, TCSANOW, &settings);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Echo off: keys typed while the program draws stay queued, unseen and in
// order, for the shell to read after it (canonical input is kept). NOFLSH:
// Ctrl+C does not throw away output the terminal has not shown yet.
void TakeTerminalSettings() {
    if (SettingsChanged != 0 || tcgetpgrp(STDOUT_FILENO) != getpgrp()) return;
    if (tcgetattr(STDOUT_FILENO, &SavedSettings) != 0) return;
    termios drawing = SavedSettings;
    drawing.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    drawing.c_lflag |= NOFLSH;
    // Noted first: a signal that ends the program during the change restores.
    SettingsChanged = 1;
    SetTerminalSettings(drawing);
}

void GiveBackTerminalSettings() {
    if (SettingsChanged == 0) return;
    SetTerminalSettings(SavedSettings);
    SettingsChanged = 0;
}

// SA_RESTART: a read of a slow file (a FIFO) that SIGCONT or SIGWINCH
// interrupts goes on waiting; the repaint waits for the next update. An
// ending signal does not need the read to come back: with no update in
// flight it ends the program from its handler. Each handler runs with the
// others held off.
void SetHandler(int number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (const int ending : EndingSignals) sigaddset(&action.sa_mask, ending);
    for (const int other : {SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART;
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
    sigprocmask(SIG_SETMASK, &previous, nullptr);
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
// A second ending signal while the write is still held up (a terminal that
// reads nothing) ends the program at once.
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

struct TerminalDevice {
    TerminalScreen screen;
    UpdateBytes update;  // one operation's bytes, sent in one write
    // The program cursor moved but nothing has carried it to the terminal yet.
    bool cursorPending = false;
};

TerminalDevice Terminal;

void MeasureTerminal(TerminalScreen& screen) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        screen.columns = size.ws_col;
        screen.rows = size.ws_row;
    }
}

void TakeDisturbance(TerminalScreen& screen) {
    if (TakeNote(TerminalDisturbed) == 0) return;
    if (TakeNote(TerminalResized) != 0) MeasureTerminal(screen);
    screen.repaint = true;
}

// The update's bytes all go out before a held signal is acted on.
void WriteUpdate(std::string_view bytes) {
    UpdateInFlight = 1;
    WriteAll(STDOUT_FILENO, bytes);
    UpdateInFlight = 0;
    if (const int number = TakeNote(HeldEnd); number != 0) EndBySignal(number);
    if (TakeNote(HeldStop) != 0) StopAtOnce();
}

void Send(const Grid& grid) {
    TakeDisturbance(Terminal.screen);
    RenderGridUpdate(grid, Terminal.screen, Terminal.update);
    WriteUpdate(View(Terminal.update));
    Terminal.cursorPending = false;
}

// A terminal that cannot place the cursor (TERM=dumb: an editor's shell
// buffer) is no screen to draw on.
bool TerminalCanDraw() {
    const char* type = std::getenv("TERM");
    return type == nullptr || std::strcmp(type, "dumb") != 0;
}

// The locale's character set says whether the terminal decodes UTF-8. The
// program's own work stays in the C locale: the locale is looked at here
// and put back.
GlyphSet TerminalGlyphs() {
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    const std::string kept = previous != nullptr ? previous : "C";
    GlyphSet glyphs = GlyphSet::PrintableAscii;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const char* set = nl_langinfo(CODESET);
        if (set != nullptr && (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "utf8") == 0)) {
            glyphs = GlyphSet::Cp437Utf8;
        }
    }
    // The locale in force before takes again: it was accepted once already.
    static_cast<void>(std::setlocale(LC_CTYPE, kept.c_str()));
    return glyphs;
}

}  // namespace

DeviceMeasure OpenDevice() {
    DeviceMeasure measure;
    measure.isConsole = isatty(STDOUT_FILENO) == 1 && TerminalCanDraw();
    if (!measure.isConsole) return measure;
    Terminal = TerminalDevice{};
    MeasureTerminal(Terminal.screen);
    SetHandler(SIGCONT, NoteContinued);
    SetHandler(SIGWINCH, NoteResized);
    for (const int number : EndingSignals) SetHandlerUnlessIgnored(number, EndOrHold);
    SetHandlerUnlessIgnored(SIGTSTP, StopOrHold);
    TakeTerminalSettings();
    Terminal.screen.glyphs = TerminalGlyphs();
    measure.columns = std::min(Terminal.screen.columns, MaxGridColumns);
    measure.rows = std::min(Terminal.screen.rows, MaxGridRows);
    // Every path clears the screen before it draws, so the terminal is never
    // asked where its cursor is; a terminal cannot report a cell's colour, so
    // the start-up attribute is the one its default colours stand for.
    measure.cursorColumn = 1;
    measure.cursorRow = 1;
    measure.attribute = 0x07;
    return measure;
}

void ShowOnDevice(const Grid& grid) {
    // A move of the cursor alone goes out with the next update, which ends on
    // the program cursor anyway, or at the end: one write per progress line.
    // The program waits for nothing but file reads meanwhile.
    if (!GridHasChanges(grid)) {
        Terminal.cursorPending = true;
        return;
    }
    Send(grid);
}

void CloseDevice(const Grid& grid) {
    // Every update already left the colours reset and the cursor on the
    // program cursor, unless the cursor moved since or the terminal was
    // disturbed after the last update.
    TakeDisturbance(Terminal.screen);
    if (Terminal.cursorPending || Terminal.screen.repaint) Send(grid);
    GiveBackTerminalSettings();
}
