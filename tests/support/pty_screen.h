#pragma once

// Runs a program on a pseudo-terminal whose output feeds a terminal emulator
// (libvterm), and hands back what that terminal shows when the program is
// gone: every cell with its glyph and colours, the cursor, how the process
// ended, and the raw bytes the program wrote.

#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A colour as the terminal emulator reports it.
struct TerminalColour {
    bool isDefault = true;  // the terminal's own default colour for this layer
    int index = -1;         // 0-15 for an indexed ANSI colour, else -1
};

struct ScreenCell {
    std::u32string text;  // the cell's code points; empty for an erased cell
    TerminalColour foreground;
    TerminalColour background;
};

struct Screen {
    int rows = 0;
    int columns = 0;
    std::vector<ScreenCell> cells;  // row by row
    int cursorColumn = 0;           // 1-based
    int cursorRow = 0;
    // The colours the terminal would write the next character in.
    TerminalColour penForeground;
    TerminalColour penBackground;

    const ScreenCell& At(int column, int row) const {
        return cells[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
    }
};

// A running program and its terminal, as the steps of a run see them.
struct PtyControl;

// Once the run satisfies `when`, `action` runs, once. A run's steps are taken
// in order; the next one is looked at after every chunk of output and at
// once after the step before it has acted.
struct PtyStep {
    std::function<bool(const PtyControl&)> when;
    std::function<void(PtyControl&)> action;
};

// What the terminal shows now.
Screen ScreenNow(const PtyControl& control);
// Every byte the terminal has received so far.
const std::string& OutputSoFar(const PtyControl& control);
// Resizes the terminal as a terminal window does: the emulator's screen,
// then the terminal's size (the system sends SIGWINCH to the program).
void ResizeTerminal(PtyControl& control, int columns, int rows);
// Sends a signal to the program (to its process group when it runs as a
// job).
void SignalProgram(PtyControl& control, int number);
// Sends SIGTSTP, waits until the program has stopped and puts what it wrote
// before it stopped on the screen. False when it did not stop in time; only a
// program run as a job can stop.
bool StopProgram(PtyControl& control);
// Waits until the program has stopped (by a signal sent to it), reading its
// output meanwhile. False when it did not stop in time.
bool WaitUntilStopped(PtyControl& control);
// For a job: its shell-like parent takes the terminal's foreground back, as
// a shell does for `bg` or when a job stops; the job is then in the
// background. False when the foreground did not change in time.
bool PutJobInBackground(PtyControl& control);
// Bytes the emulator takes as if another program (the shell) had written them
// on the terminal.
void WriteOnTerminal(PtyControl& control, std::string_view bytes);
// The terminal's settings now, as tcgetattr gives them.
termios TerminalSettingsNow(const PtyControl& control);
// Bytes typed on the terminal's keyboard: the terminal echoes them, when its
// echo is on, where its cursor stands.
void TypeOnTerminal(PtyControl& control, std::string_view bytes);
// From now until the program has ended the terminal reads nothing of what it
// writes, as a terminal whose reader hangs: once the system's buffer is full
// the program's writes wait.
void StopReading(PtyControl& control);
// True while the program's process sleeps in a call that waits (for room on
// the terminal, for data): what it is waiting on is up to the test to know.
bool ProgramSleeps(const PtyControl& control);
// The program's process id (the job's, when it runs as one); 0 until known.
pid_t ProgramProcess(const PtyControl& control);
// How many times the process has given up the processor of its own accord
// (voluntary_ctxt_switches in /proc/PID/status): each wait it came back
// from, for a signal among them. -1 when it cannot be read.
long VoluntarySwitches(pid_t process);

struct PtyRequest {
    std::vector<std::string> command;  // program first; looked up like execvp
    int rows = 24;
    int columns = 80;
    std::string workingDirectory;  // empty: the caller's

    // The program's environment is the caller's with TERM=xterm and
    // LC_ALL=C.UTF-8, the terminal the emulator is, whatever the test runner
    // had; "NAME=value" entries here come after those and win, and a bare
    // "NAME" removes the variable.
    std::vector<std::string> environment;

    // False: the emulator is an 8-bit terminal that decodes no UTF-8, so bytes
    // 0x80-0x9F act on it as C1 controls.
    bool utf8 = true;

    // Bytes the emulator takes before the program starts, to paint cells that
    // the program must leave alone.
    std::string prefill;

    // When set, the program's standard output is this file (created or
    // truncated) and only standard input and error stay on the terminal.
    std::string standardOutputFile;
    // When true, standard error goes to a pipe and is handed back.
    bool captureStandardError = false;

    // The terminal's echo of typed input. The echo is the terminal's, not the
    // program's; a test that types while output streams in can turn it off.
    bool echo = true;

    // Once the screen satisfies `sendWhen`, `sendBytes` is typed into the
    // terminal, once. The screen is looked at after every chunk of output.
    std::function<bool(const Screen&)> sendWhen;
    std::string sendBytes;
    // Called once at the same moment, with the terminal's master side (to
    // resize the terminal, say).
    std::function<void(int master)> sendAction;
    // When true, at the same moment the terminal goes away: its master side
    // is closed, as when a terminal window is closed.
    bool hangUp = false;
    // When true, the program starts with SIGHUP ignored, as under nohup.
    bool ignoreHangUp = false;
    // When true, the program starts with SIGTSTP ignored, as a shell without
    // job control starts a background job.
    bool ignoreStop = false;
    // Signals the program starts with blocked, as a parent may leave them.
    std::vector<int> blockedSignals;
    // The terminal's TOSTOP: a job in the background that writes on it is
    // stopped (SIGTTOU).
    bool stopBackgroundWrites = false;
    // When set (both), the size the terminal reports to the program, in
    // place of the emulator's: a terminal that reports nonsense (0 rows).
    int reportedColumns = -1;
    int reportedRows = -1;
    // When true, standard output is the terminal opened for reading only,
    // as in `zorvik FILE WORD 1</dev/tty`: a terminal no write can reach.
    bool standardOutputReadOnly = false;

    // The program runs as a job under a shell-like parent: in a process group
    // of its own that is the terminal's foreground group, as a shell starts
    // it. The system discards the stop signals of a session leader's group
    // (it has no parent in its session to continue it), so a test that stops
    // the program runs it so.
    bool asJob = false;
    // With asJob: the job's group is not made the terminal's foreground
    // group, as for `program &`. A job that stops is killed and the run ends
    // with BackgroundJobStopped.
    bool inBackground = false;
    std::vector<PtyStep> steps;
    // Called after every chunk of output while the program runs (not after
    // it has ended).
    std::function<void(PtyControl&)> afterEveryChunk;

    // When set, standard input is a pipe that holds these bytes and then ends
    // (at most 64 KiB), in place of the terminal.
    bool standardInputPipe = false;
    std::string standardInput;

    // When true, the harness holds the terminal open beside the program, so
    // that what was typed and never read is still there when the program is
    // gone: it comes back in `unreadInput`. The end of the run is then seen
    // once the terminal has been quiet for a while after the program ended.
    bool readUnreadInput = false;

    // When true, the run ends only once every process has let go of the
    // terminal and of the error pipe (or at the timeout), however long after
    // the program's own end: for a program whose helpers write on after it
    // ended and then let go (wine's console). When false, the run ends once
    // both have been quiet for a moment after the program's end, since
    // something it started may hold them for good. Not with readUnreadInput,
    // which holds the terminal itself.
    bool untilClosed = false;

    // At most this many bytes of output are read at a time, as by a
    // terminal that is busy drawing.
    std::size_t readSize = 4096;

    // Safety net only: past it the program is killed and the run fails.
    std::chrono::milliseconds timeout{60000};
};

struct PtyResult {
    Screen screen;
    bool exited = false;  // ended by exit(): `exitStatus` holds its status
    int exitStatus = -1;
    bool signalled = false;  // ended by a signal: `signalNumber`
    int signalNumber = 0;
    bool timedOut = false;
    bool sent = false;  // `sendBytes` went out
    std::size_t stepsTaken = 0;
    std::string output;         // every byte the terminal received, in order
    std::string standardError;  // when captured
    std::string failure;        // what went wrong in the harness itself
    double cpuSeconds = 0;      // user and system time the program used
    // The terminal's settings just before the program started (after the
    // request's own changes) and once it has ended.
    termios settingsBefore{};
    termios settingsAfter{};
    std::string unreadInput;  // with readUnreadInput
    // Rows the terminal pushed into its scrollback: those a scroll of the
    // whole screen (or of a region from its top) moved off the top.
    int scrollbackRows = 0;
};

// The exit status of a run whose background job stopped.
constexpr int BackgroundJobStopped = 125;

// True when a terminal that took `bytes` is at rest between sequences: its
// parser is inside no escape or control sequence, so the next byte shows as
// text.
bool EndsOutsideAnyControlSequence(std::string_view bytes);

// The settings a program may change, field by field; empty when `before` and
// `after` are the same.
std::string SettingsDifference(const termios& before, const termios& after);

PtyResult RunOnPty(const PtyRequest& request);

// The bytes the program wrote to show the cells of a row, trailing blanks
// dropped: each glyph goes back through the code page 437 table, an erased
// cell is a blank, and a cell that no byte shows becomes NUL.
std::string RowText(const Screen& screen, int row);

// The byte that code page 437 shows as `code`, or -1 when none does.
int Cp437Byte(char32_t code);

// The console's 4-bit colour number for a cell: ANSI colours come back from
// their red-green-blue bit order, bright ones with bit 3; the terminal's
// default foreground stands for 7 and its default background for 0.
// -1 when the colour is neither the default nor one of the 16.
int ConsoleForeground(const ScreenCell& cell);
int ConsoleBackground(const ScreenCell& cell);

// Bytes that fill every cell of rows `first`-`last` (1-based) with text that
// PrefillRowText gives back, so a test can see which rows kept it.
std::string PrefillRows(int first, int last, int columns);
std::string PrefillRowText(int row, int columns);
