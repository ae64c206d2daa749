// The console device on a POSIX terminal: standard output when it is a tty.

#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/device.h"
#include "console/terminal_render.h"
#include "textio/write_posix.h"

namespace {
// The signal handlers only set these; the next update reads and clears them
// (an update may be half built when a signal comes). TerminalDisturbed: the
// terminal may no longer show what was drawn, since the program was continued
// after a stop (the shell wrote on the terminal meanwhile) or the terminal was
// resized (it reflowed or dropped cells). One load per update tests it.
volatile std::sig_atomic_t TerminalDisturbed = 0;
// The terminal was resized; set before TerminalDisturbed.
volatile std::sig_atomic_t TerminalResized = 0;
}  // namespace

extern "C" {
static void NoteContinued(int) { TerminalDisturbed = 1; }
static void NoteResized(int) {
    TerminalResized = 1;
    TerminalDisturbed = 1;
}
}

namespace {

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

// Each flag is cleared before it is acted on, so a signal that comes in
// between is seen by the next update, not lost.
void TakeDisturbance(TerminalScreen& screen) {
    TerminalDisturbed = 0;
    if (TerminalResized != 0) {
        TerminalResized = 0;
        MeasureTerminal(screen);
    }
    screen.repaint = true;
}

// SA_RESTART: a read of a slow file (a FIFO) that the signal interrupts goes
// on waiting; the repaint waits for the next update. A stop (Ctrl+Z) keeps
// its default action: every update already ends in the default colours.
void WatchSignal(int number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

void Send(const Grid& grid) {
    if (TerminalDisturbed != 0) TakeDisturbance(Terminal.screen);
    RenderGridUpdate(grid, Terminal.screen, Terminal.update);
    WriteAll(STDOUT_FILENO, View(Terminal.update));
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
    WatchSignal(SIGCONT, NoteContinued);
    WatchSignal(SIGWINCH, NoteResized);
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
    if (Terminal.cursorPending || TerminalDisturbed != 0) Send(grid);
}
