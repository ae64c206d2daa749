// The console device on a POSIX terminal: standard output when it is a tty.

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "console/device.h"
#include "console/terminal_control_posix.h"
#include "console/terminal_render.h"
#include "textio/io_error.h"

namespace {

struct TerminalDevice {
    DeviceKind kind = DeviceKind::None;
    TerminalScreen screen;
    UpdateBytes update;  // one operation's bytes, sent in one write
    // The program cursor moved but nothing has carried it to the terminal yet.
    bool cursorPending = false;
    // The system's code of the write that failed; nothing is written after it.
    int failure = 0;
    // The first update came: from then on the terminal holds what the
    // program drew, which a stop or a resize may disturb.
    bool drawing = false;
};

TerminalDevice Terminal;

void MeasureTerminal(TerminalScreen& screen) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        screen.columns = size.ws_col;
        screen.rows = size.ws_row;
    }
}

// What the signal handlers noted, acted on with no update in flight; the
// screen is repainted, and measured again after a resize. Out of line: the
// caller's test of TerminalNoted, made for every update, is one load.
[[gnu::noinline, gnu::cold]] void ActOnNotes(TerminalScreen& screen) {
    Terminal.drawing = true;
    const TerminalNotes notes = ActOnTerminalNotes();
    if (!notes.disturbed) return;
    // Measured after a continue too: a run in the background is not told of
    // a resize (SIGWINCH goes to the foreground).
    MeasureTerminal(screen);
    RequestRepaint(screen);
}

[[gnu::noinline, gnu::cold]] void NoteFailure(int failure) {
    Terminal.failure = failure;
    PendingIoError = failure;
}

// Requires: no write failed before. Inline: the one write of every update.
[[gnu::always_inline]] inline void Write(std::string_view bytes) {
    if (const int failure = WriteToTerminal(bytes); failure != 0) [[unlikely]]
        NoteFailure(failure);
}

[[gnu::always_inline]] inline void Render(const Grid& grid) {
    RenderGridUpdate(grid, Terminal.screen, Terminal.update);
    Terminal.cursorPending = false;
    Write(View(Terminal.update));
}

// A signal that came during the write: a held end or stop is acted on now,
// and what a stop, a continue or a resize disturbed is drawn again at once,
// for the program may go on to wait for data (once: a signal after it waits
// for the next update).
[[gnu::noinline, gnu::cold]] void AfterDisturbedWrite(const Grid& grid) {
    ActOnNotes(Terminal.screen);
    if (Terminal.screen.repaint && Terminal.failure == 0) Render(grid);
}

// Before an update with a write failed or notes taken: false after a failed
// write, else the notes acted on. Out of line, so that Send tests the two
// with one branch.
[[gnu::noinline, gnu::cold]] bool ReadyAfterNotesOrFailure() {
    if (Terminal.failure != 0) return false;
    ActOnNotes(Terminal.screen);
    return true;
}

// One update of the grid's changes: nothing after a write that failed, and
// the notes acted on first. In line: the update of every progress line
// comes here.
[[gnu::always_inline]] inline void Send(const Grid& grid) {
    if ((TerminalNoted | Terminal.failure) != 0 && !ReadyAfterNotesOrFailure()) [[unlikely]]
        return;
    Render(grid);
    if (TerminalNoted != 0) [[unlikely]]
        AfterDisturbedWrite(grid);
}

// A terminal that cannot place the cursor (TERM=dumb: an editor's shell
// buffer, a serial line) is no screen to draw on, but takes plain lines
// (console/plain_lines.h says how they are written).
DeviceKind TerminalKind() {
    const char* type = std::getenv("TERM");
    return type != nullptr && std::strcmp(type, "dumb") == 0 ? DeviceKind::PlainLines : DeviceKind::Screen;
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

// True when the terminal shows `view` already: the grid's part that it shows
// holds the view's cells down to the cursor's row, and the cursor with them.
bool ShowsView(const Grid& grid, const Grid& view) {
    if (view.cursorColumn != grid.cursorColumn || view.cursorRow != grid.cursorRow) return false;
    for (int row = 0; row <= view.cursorRow; ++row) {
        if (!std::equal(view.cells[row], view.cells[row] + view.columns, grid.cells[row])) return false;
    }
    return true;
}

// The end of a run: a terminal made narrower than the grid cuts every text
// at its edge, the count among them; one made shorter leaves the cursor's row
// out of view; on a small one the report may have scrolled off the top. The
// terminal then shows the end of the run laid out for its size (GridEndView),
// as the Windows console scrolls its window to follow the cursor. False when
// it shows that already.
bool SendEndView(const Grid& grid) {
    // On a terminal as large as the grid, with nothing scrolled off, the
    // view is the grid itself.
    const TerminalScreen& screen = Terminal.screen;
    if (screen.columns >= grid.columns && screen.rows >= grid.rows && grid.scrolledOff.count == 0)
        return false;
    const auto view = std::make_unique<Grid>();
    GridEndView(*view, grid, Terminal.screen.columns, Terminal.screen.rows);
    if (ShowsView(grid, *view)) return false;
    // Not through Send, whose every other call draws the console's one grid.
    RenderGridRepaint(*view, Terminal.screen, Terminal.update);
    Write(View(Terminal.update));
    return true;
}

}  // namespace

DeviceMeasure OpenDevice() {
    DeviceMeasure measure;
    if (isatty(STDOUT_FILENO) != 1) return measure;
    Terminal = TerminalDevice{};
    Terminal.kind = TerminalKind();
    MeasureTerminal(Terminal.screen);
    Terminal.screen.keepsRowsBelowGrid = Terminal.screen.rows > MaxGridRows;
    StartTerminalControl();
    Terminal.screen.glyphs = TerminalGlyphs();
    measure.kind = Terminal.kind;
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
    if (!GridHasChanges(grid)) {
        Terminal.cursorPending = true;
        return;
    }
    Send(grid);
}

void WhileCallWaitsOnDevice(const Grid& grid, bool tookBytes) {
    if (UpdateInFlight != 0) {
        WhileUpdateWaits(tookBytes);
        return;
    }
    // Until the first update the terminal is the user's: nothing to draw
    // again, no settings to take.
    if (!Terminal.drawing || Terminal.failure != 0 || TerminalNoted == 0) return;
    ActOnNotes(Terminal.screen);
    if (Terminal.kind == DeviceKind::Screen && Terminal.screen.repaint) Send(grid);
}

void WritePlainOnDevice(std::string_view bytes) {
    if (Terminal.failure != 0) return;
    // Plain lines are never drawn again; the notes are acted on all the same
    // (the settings, a stop that waited).
    if (TerminalNoted != 0) ActOnNotes(Terminal.screen);
    Terminal.screen.repaint = false;
    Write(bytes);
}

void WakeDeviceAfter(int milliseconds) { WakeAfter(milliseconds); }

int DeviceWriteFailure() { return Terminal.failure; }

void CloseDevice(const Grid& grid) {
    if (Terminal.kind == DeviceKind::None) return;
    if (Terminal.kind == DeviceKind::Screen && Terminal.failure == 0) {
        // Every update already left the colours reset and the cursor on the
        // program cursor, unless the cursor moved since, or the terminal was
        // disturbed after the last update. The end is decided on the size the
        // last note gave.
        if (TerminalNoted != 0) ActOnNotes(Terminal.screen);
        if (!SendEndView(grid) && (Terminal.cursorPending || Terminal.screen.repaint)) Send(grid);
    }
    EndTerminalControl();
}
