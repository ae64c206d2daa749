#include "tests/support/pty_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <vterm.h>
}

#include "tests/support/ansi_colours.h"
#include "tests/support/counting_terminal.h"
#include "tests/support/cp437_expected.h"
#include "textio/write_posix.h"

namespace {

using Clock = std::chrono::steady_clock;

// After the program has ended, how long the terminal and the error pipe
// must stay quiet before the run is over when something else still holds
// them open: under wine the helper processes of the wine server keep the
// error pipe for seconds. The time counts from the last byte read, so a run
// whose output is still streaming in is read to its end, however slowly
// the harness gets to it.
constexpr std::chrono::milliseconds DrainGrace{500};

TerminalColour ColourOf(const VTermColor& colour, int defaultFlag) {
    TerminalColour result;
    result.isDefault = (colour.type & defaultFlag) != 0;
    if (!result.isDefault && VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
        result.index = colour.indexed.idx;
    }
    return result;
}

Screen ReadScreen(VTerm* terminal) {
    Screen screen;
    vterm_get_size(terminal, &screen.rows, &screen.columns);
    VTermScreen* emulated = vterm_obtain_screen(terminal);
    screen.cells.resize(static_cast<std::size_t>(screen.rows * screen.columns));
    for (int row = 0; row < screen.rows; ++row) {
        for (int column = 0; column < screen.columns; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(emulated, VTermPos{row, column}, &cell);
            ScreenCell& out = screen.cells[static_cast<std::size_t>(row * screen.columns + column)];
            for (int index = 0; index < VTERM_MAX_CHARS_PER_CELL && cell.chars[index] != 0; ++index) {
                out.text.push_back(static_cast<char32_t>(cell.chars[index]));
            }
            out.foreground = ColourOf(cell.fg, VTERM_COLOR_DEFAULT_FG);
            out.background = ColourOf(cell.bg, VTERM_COLOR_DEFAULT_BG);
        }
    }
    VTermState* state = vterm_obtain_state(terminal);
    VTermValue pen{};
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &pen);
    screen.penForeground = ColourOf(pen.color, VTERM_COLOR_DEFAULT_FG);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &pen);
    screen.penBackground = ColourOf(pen.color, VTERM_COLOR_DEFAULT_BG);
    VTermPos cursor{};
    vterm_state_get_cursorpos(state, &cursor);
    screen.cursorRow = cursor.row + 1;
    screen.cursorColumn = cursor.col + 1;
    return screen;
}

// The emulator's answers to the program's queries go back as typed input, as
// a real terminal's would.
void SendAnswer(const char* bytes, std::size_t length, void* master) {
    WriteAll(*static_cast<int*>(master), std::string_view(bytes, length));
}

[[noreturn]] void FailInChild(const char* what) {
    const char* reason = std::strerror(errno);
    WriteAll(STDERR_FILENO, "pty harness: ");
    WriteAll(STDERR_FILENO, what);
    WriteAll(STDERR_FILENO, ": ");
    WriteAll(STDERR_FILENO, reason);
    WriteAll(STDERR_FILENO, "\n");
    _exit(127);
}

// The caller's environment with the terminal's own entries and the request's.
std::vector<std::string> ChildEnvironment(const PtyRequest& request) {
    std::vector<std::string> changes = {"TERM=xterm", "LC_ALL=C.UTF-8"};
    changes.insert(changes.end(), request.environment.begin(), request.environment.end());
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(entries, [&](const std::string& entry) {
            return entry.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (change.find('=') != std::string::npos) entries.push_back(change);
    }
    return entries;
}

// The shell-like parent of a job takes the terminal's foreground back when
// the harness sends it SIGUSR1, as a shell does for `bg`.
void TakeForegroundBack(int) {
    const int savedErrno = errno;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    sigaction(SIGTTOU, &ignore, &previous);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    sigaction(SIGTTOU, &previous, nullptr);
    errno = savedErrno;
}

// Runs in the child between fork and exec. Splits off the job: a child in a
// process group of its own, made the terminal's foreground group unless it
// runs in the background, goes on to start the program; this process waits
// for it like a shell and ends the way it ended.
void BecomeJob(bool inBackground) {
    const pid_t job = fork();
    if (job < 0) FailInChild("fork");
    if (job == 0) {
        setpgid(0, 0);
        if (inBackground) return;
        // A background group that takes the terminal is sent SIGTTOU.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction previous {};
        sigaction(SIGTTOU, &ignore, &previous);
        if (tcsetpgrp(STDIN_FILENO, getpid()) != 0) FailInChild("tcsetpgrp");
        sigaction(SIGTTOU, &previous, nullptr);
        return;
    }
    setpgid(job, job);  // fails harmlessly once the job has started the program
    struct sigaction takeBack {};
    takeBack.sa_handler = TakeForegroundBack;
    sigaction(SIGUSR1, &takeBack, nullptr);
    int status = 0;
    while (waitpid(job, &status, inBackground ? WUNTRACED : 0) < 0) {
        if (errno != EINTR) FailInChild("waitpid");
    }
    if (WIFSTOPPED(status)) {
        kill(-job, SIGKILL);
        _exit(BackgroundJobStopped);
    }
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigaction(WTERMSIG(status), &standard, nullptr);
    kill(getpid(), WTERMSIG(status));
    _exit(128 + WTERMSIG(status));
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void StartChild(const PtyRequest& request, char* const* arguments, char* const* environment,
                             int errorPipe, int inputPipe, int settingsPipe) {
    // A user's terminal delivers Ctrl+C and its hang-up with the default
    // action, whatever the test runner that started us chose to ignore or
    // block.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (const int number : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP}) sigaction(number, &standard, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    if (request.ignoreHangUp) sigaction(SIGHUP, &ignore, nullptr);
    if (request.ignoreStop) sigaction(SIGTSTP, &ignore, nullptr);
    if (request.reportedColumns >= 0 && request.reportedRows >= 0) {
        winsize reported{};
        reported.ws_col = static_cast<unsigned short>(request.reportedColumns);
        reported.ws_row = static_cast<unsigned short>(request.reportedRows);
        ioctl(STDIN_FILENO, TIOCSWINSZ, &reported);
    }
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int number : request.blockedSignals) sigaddset(&blocked, number);
    sigprocmask(SIG_SETMASK, &blocked, nullptr);

    if (!request.echo) {
        termios settings{};
        if (tcgetattr(STDIN_FILENO, &settings) == 0) {
            settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(STDIN_FILENO, TCSANOW, &settings);
        }
    }
    if (request.stopBackgroundWrites) {
        termios settings{};
        if (tcgetattr(STDIN_FILENO, &settings) == 0) {
            settings.c_lflag |= TOSTOP;
            tcsetattr(STDIN_FILENO, TCSANOW, &settings);
        }
    }
    // The settings the program starts with go back to the harness.
    termios settings{};
    tcgetattr(STDIN_FILENO, &settings);
    WriteAll(settingsPipe, std::string_view(reinterpret_cast<const char*>(&settings), sizeof settings));
    close(settingsPipe);
    // A program that dumps core (SIGQUIT) leaves no file behind.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (request.asJob) BecomeJob(request.inBackground);
    if (!request.workingDirectory.empty() && chdir(request.workingDirectory.c_str()) != 0) {
        FailInChild("chdir");
    }
    if (request.standardOutputReadOnly) {
        const char* terminal = ttyname(STDIN_FILENO);
        const int readOnly = terminal == nullptr ? -1 : open(terminal, O_RDONLY | O_NOCTTY);
        if (readOnly < 0) FailInChild("open the terminal for reading");
        if (dup2(readOnly, STDOUT_FILENO) < 0) FailInChild("dup2");
        close(readOnly);
    }
    if (!request.standardOutputFile.empty()) {
        const int file = open(request.standardOutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0) FailInChild("open standard output file");
        if (dup2(file, STDOUT_FILENO) < 0) FailInChild("dup2");
        close(file);
    }
    if (errorPipe >= 0) {
        if (dup2(errorPipe, STDERR_FILENO) < 0) FailInChild("dup2");
        close(errorPipe);
    }
    if (inputPipe >= 0) {
        if (dup2(inputPipe, STDIN_FILENO) < 0) FailInChild("dup2");
        close(inputPipe);
    }
    execvpe(arguments[0], arguments, environment);
    FailInChild(arguments[0]);
}

void ReadChunk(int& descriptor, std::string& into, char* buffer, std::size_t capacity) {
    const ssize_t got = read(descriptor, buffer, capacity);
    if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
        return;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // EOF, or EIO once every holder of the terminal's other side has gone.
    close(descriptor);
    descriptor = -1;
}

// waitpid that also hands back the child's CPU time once it is reaped.
bool Reap(pid_t child, int& status, double& cpuSeconds, int options) {
    rusage usage{};
    pid_t got;
    do {
        got = wait4(child, &status, options, &usage);
    } while (got < 0 && errno == EINTR);
    if (got != child) return false;
    cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return true;
}

}  // namespace

struct PtyControl {
    int& master;
    std::size_t readSize;
    VTerm* terminal;
    pid_t child;
    bool asJob;
    pid_t jobGroup = 0;  // once known
    std::string& output;
    Clock::time_point deadline;
    bool readingStopped = false;
};

namespace {

// Reads the chunk of output that is there into the run's output and the
// emulator; false when none came (the terminal may have closed).
bool ReadIntoTerminal(PtyControl& control) {
    char buffer[4096];
    std::string chunk;
    ReadChunk(control.master, chunk, buffer, std::min(sizeof buffer, control.readSize));
    if (chunk.empty()) return false;
    control.output += chunk;
    vterm_input_write(control.terminal, chunk.data(), chunk.size());
    return true;
}

// Reads one chunk of output into the emulator if one comes within `wait`.
bool TakeOutput(PtyControl& control, int waitMilliseconds) {
    if (control.master < 0) return false;
    pollfd watched{control.master, POLLIN, 0};
    if (poll(&watched, 1, waitMilliseconds) <= 0) return false;
    return ReadIntoTerminal(control);
}

// The process the program runs in; as a job, the leader of its group, kept
// once known.
pid_t FindProgramProcess(PtyControl& control) {
    if (!control.asJob) return control.child;
    // The job takes the terminal before it starts the program, so once the
    // program has written, the foreground group is the job's.
    if (control.jobGroup <= 0 && control.master >= 0) {
        const pid_t group = tcgetpgrp(control.master);
        if (group > 0 && group != control.child) control.jobGroup = group;
    }
    return control.jobGroup;
}

// The process's state letter in /proc (R running, S sleeping, T stopped...);
// 0 when it cannot be read.
char ProcessState(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t end = text.rfind(')');  // the name in parentheses may hold anything
    return end != std::string::npos && end + 2 < text.size() ? text[end + 2] : '\0';
}

bool IsStopped(pid_t process) { return ProcessState(process) == 'T'; }

void TakeSteps(const PtyRequest& request, PtyControl& control, PtyResult& result) {
    while (result.stepsTaken < request.steps.size() && request.steps[result.stepsTaken].when(control)) {
        request.steps[result.stepsTaken].action(control);
        ++result.stepsTaken;
    }
}

}  // namespace

Screen ScreenNow(const PtyControl& control) { return ReadScreen(control.terminal); }

const std::string& OutputSoFar(const PtyControl& control) { return control.output; }

void ResizeTerminal(PtyControl& control, int columns, int rows) {
    vterm_set_size(control.terminal, rows, columns);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (control.master >= 0) ioctl(control.master, TIOCSWINSZ, &size);
}

void SignalProgram(PtyControl& control, int number) {
    const pid_t process = FindProgramProcess(control);
    if (process <= 0) return;
    kill(control.asJob ? -process : process, number);
}

bool WaitUntilStopped(PtyControl& control) {
    const pid_t process = FindProgramProcess(control);
    if (process <= 0) return false;
    // The program may be waiting for room on the terminal: its output is read
    // while the stop takes effect.
    while (!IsStopped(process)) {
        if (Clock::now() >= control.deadline) return false;
        TakeOutput(control, 10);
    }
    while (TakeOutput(control, 0)) {
    }
    return true;
}

bool StopProgram(PtyControl& control) {
    SignalProgram(control, SIGTSTP);
    return WaitUntilStopped(control);
}

bool PutJobInBackground(PtyControl& control) {
    const pid_t job = FindProgramProcess(control);
    if (!control.asJob || job <= 0 || control.master < 0) return false;
    kill(control.child, SIGUSR1);
    while (tcgetpgrp(control.master) == job) {
        if (Clock::now() >= control.deadline) return false;
        TakeOutput(control, 10);
    }
    return true;
}

void WriteOnTerminal(PtyControl& control, std::string_view bytes) {
    vterm_input_write(control.terminal, bytes.data(), bytes.size());
}

termios TerminalSettingsNow(const PtyControl& control) {
    termios settings{};
    if (control.master >= 0) tcgetattr(control.master, &settings);
    return settings;
}

void TypeOnTerminal(PtyControl& control, std::string_view bytes) {
    if (control.master >= 0) WriteAll(control.master, bytes);
}

void StopReading(PtyControl& control) { control.readingStopped = true; }

bool ProgramSleeps(const PtyControl& control) {
    const pid_t process = ProgramProcess(control);
    return process > 0 && ProcessState(process) == 'S';
}

pid_t ProgramProcess(const PtyControl& control) {
    if (!control.asJob || control.jobGroup > 0) return control.asJob ? control.jobGroup : control.child;
    // The job is the one child of its shell-like parent, in the foreground
    // or not.
    std::ifstream children("/proc/" + std::to_string(control.child) + "/task/" +
                           std::to_string(control.child) + "/children");
    pid_t job = 0;
    return children >> job ? job : 0;
}

long VoluntarySwitches(pid_t process) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    const std::string field = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, field.size(), field) == 0) return std::stol(line.substr(field.size()));
    }
    return -1;
}

PtyResult RunOnPty(const PtyRequest& request) {
    PtyResult result;
    if (request.command.empty()) {
        result.failure = "no command";
        return result;
    }
    std::vector<std::string> argumentStore = request.command;
    std::vector<char*> arguments;
    for (std::string& argument : argumentStore) arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    std::vector<std::string> environmentStore = ChildEnvironment(request);
    std::vector<char*> environment;
    for (std::string& entry : environmentStore) environment.push_back(entry.data());
    environment.push_back(nullptr);

    int errorPipe[2] = {-1, -1};
    if (request.captureStandardError && pipe2(errorPipe, O_CLOEXEC) != 0) {
        result.failure = std::string("pipe: ") + std::strerror(errno);
        return result;
    }

    int inputPipe[2] = {-1, -1};
    if (request.standardInputPipe) {
        if (request.standardInput.size() > 65536 || pipe2(inputPipe, O_CLOEXEC) != 0) {
            result.failure = "standard input pipe";
            if (errorPipe[0] >= 0) close(errorPipe[0]), close(errorPipe[1]);
            return result;
        }
        // Within a pipe's capacity, the bytes wait there for the program.
        WriteAll(inputPipe[1], request.standardInput);
        close(inputPipe[1]);
        inputPipe[1] = -1;
    }

    int settingsPipe[2] = {-1, -1};
    if (pipe2(settingsPipe, O_CLOEXEC) != 0) {
        result.failure = std::string("pipe: ") + std::strerror(errno);
        if (errorPipe[0] >= 0) close(errorPipe[0]), close(errorPipe[1]);
        if (inputPipe[0] >= 0) close(inputPipe[0]);
        return result;
    }

    TerminalCounts counts;
    VTerm* terminal = NewCountingTerminal(request.columns, request.rows, request.utf8, counts);
    VTermScreen* emulated = vterm_obtain_screen(terminal);
    vterm_input_write(terminal, request.prefill.data(), request.prefill.size());

    winsize size{};
    size.ws_row = static_cast<unsigned short>(request.rows);
    size.ws_col = static_cast<unsigned short>(request.columns);
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        result.failure = std::string("forkpty: ") + std::strerror(errno);
        vterm_free(terminal);
        if (errorPipe[0] >= 0) close(errorPipe[0]), close(errorPipe[1]);
        if (inputPipe[0] >= 0) close(inputPipe[0]);
        close(settingsPipe[0]), close(settingsPipe[1]);
        return result;
    }
    if (child == 0) {
        if (errorPipe[0] >= 0) close(errorPipe[0]);
        close(settingsPipe[0]);
        StartChild(request, arguments.data(), environment.data(), errorPipe[1], inputPipe[0],
                   settingsPipe[1]);
    }
    if (errorPipe[1] >= 0) close(errorPipe[1]);
    if (inputPipe[0] >= 0) close(inputPipe[0]);
    close(settingsPipe[1]);
    // Written just before the program starts; nothing when the child failed.
    {
        std::string bytes;
        char part[sizeof(termios)];
        int reading = settingsPipe[0];
        while (reading >= 0) ReadChunk(reading, bytes, part, sizeof part);
        if (bytes.size() == sizeof(termios))
            std::memcpy(&result.settingsBefore, bytes.data(), sizeof(termios));
    }
    // Both hold the terminal's master side: the settings are read through
    // this one after the loop has closed the other; the slave side keeps
    // what was typed and not read.
    int settingsReader = dup(master);
    int heldSlave = -1;
    if (request.readUnreadInput) heldSlave = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    int errorRead = errorPipe[0];
    vterm_output_set_callback(terminal, SendAnswer, &master);

    const Clock::time_point deadline = Clock::now() + request.timeout;
    PtyControl control{master, request.readSize, terminal, child, request.asJob, 0, result.output, deadline};
    Clock::time_point lastActivity{};  // once reaped: the reap or the last byte read since
    bool reaped = false;
    int status = 0;
    char buffer[4096];
    while (master >= 0 || errorRead >= 0) {
        if (!reaped && Reap(child, status, result.cpuSeconds, WNOHANG)) {
            reaped = true;
            lastActivity = Clock::now();
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            result.timedOut = true;
            break;
        }
        // Quiet for the grace: one last look without waiting takes in what a
        // stall of this thread let pile up.
        const bool lastLook = reaped && !request.untilClosed && now - lastActivity >= DrainGrace;

        pollfd watched[2];
        int count = 0;
        // A terminal that stopped reading leaves the program's output where it is.
        if (master >= 0 && (!control.readingStopped || reaped)) watched[count++] = pollfd{master, POLLIN, 0};
        if (errorRead >= 0) watched[count++] = pollfd{errorRead, POLLIN, 0};
        // The wait is bounded so that the end of the program is noticed even
        // while something else keeps the terminal open.
        if (poll(watched, static_cast<nfds_t>(count), lastLook ? 0 : 50) <= 0) {
            if (lastLook) break;
            // A step may wait on the program rather than on its output (a
            // program that waits for room on a terminal that stopped reading).
            if (!reaped) TakeSteps(request, control, result);
            continue;
        }
        if (reaped) lastActivity = Clock::now();
        for (int index = 0; index < count; ++index) {
            if (watched[index].revents == 0) continue;
            if (watched[index].fd == errorRead) {
                ReadChunk(errorRead, result.standardError, buffer, sizeof buffer);
                continue;
            }
            if (!ReadIntoTerminal(control)) continue;
            if (!result.sent && request.sendWhen && request.sendWhen(ReadScreen(terminal))) {
                WriteAll(master, request.sendBytes);
                if (request.sendAction) request.sendAction(master);
                result.sent = true;
                if (request.hangUp) {
                    close(master);
                    master = -1;
                    close(settingsReader);
                    settingsReader = -1;
                    break;
                }
            }
            if (!reaped) {
                if (request.asJob) FindProgramProcess(control);  // known in case it must be killed
                TakeSteps(request, control, result);
                if (request.afterEveryChunk) request.afterEveryChunk(control);
            }
        }
    }
    // The terminal has closed; the program may still be on its way out.
    while (!reaped && !result.timedOut) {
        if (Reap(child, status, result.cpuSeconds, WNOHANG)) {
            reaped = true;
        } else if (Clock::now() >= deadline) {
            result.timedOut = true;
        } else {
            poll(nullptr, 0, 10);
        }
    }
    if (!reaped) {
        if (request.asJob && control.jobGroup > 0) kill(-control.jobGroup, SIGKILL);
        kill(child, SIGKILL);
        Reap(child, status, result.cpuSeconds, 0);
    }
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signalled = true;
        result.signalNumber = WTERMSIG(status);
    }
    if (settingsReader >= 0) {
        tcgetattr(settingsReader, &result.settingsAfter);
        close(settingsReader);
    }
    if (heldSlave >= 0) {
        // One line a read while the input is canonical; EAGAIN once none is left.
        for (;;) {
            const ssize_t got = read(heldSlave, buffer, sizeof buffer);
            if (got <= 0) break;
            result.unreadInput.append(buffer, static_cast<std::size_t>(got));
        }
        close(heldSlave);
    }
    if (master >= 0) close(master);
    if (errorRead >= 0) close(errorRead);
    vterm_screen_flush_damage(emulated);
    result.screen = ReadScreen(terminal);
    result.scrollbackRows = counts.scrollbackRows;
    vterm_free(terminal);
    return result;
}

int Cp437Byte(char32_t code) {
    static const std::map<char32_t, int> Bytes = [] {
        std::map<char32_t, int> bytes;
        bytes[U' '] = ' ';  // byte 0 shows as a blank too; a blank is 0x20
        for (std::size_t byte = 0; byte < Cp437Expected.size(); ++byte) {
            bytes.emplace(Cp437Expected[byte], static_cast<int>(byte));
        }
        return bytes;
    }();
    const auto found = Bytes.find(code);
    return found == Bytes.end() ? -1 : found->second;
}

std::string RowText(const Screen& screen, int row) {
    std::string text;
    for (int column = 1; column <= screen.columns; ++column) {
        const ScreenCell& cell = screen.At(column, row);
        if (cell.text.empty()) {
            text.push_back(' ');
        } else if (cell.text.size() == 1 && Cp437Byte(cell.text[0]) >= 0) {
            text.push_back(static_cast<char>(Cp437Byte(cell.text[0])));
        } else {
            text.push_back('\0');
        }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

namespace {

int ConsoleColour(const TerminalColour& colour, int defaultColour) {
    if (colour.isDefault) return defaultColour;
    if (colour.index < 0) return -1;
    return ConsoleFromAnsi(colour.index);
}

}  // namespace

int ConsoleForeground(const ScreenCell& cell) { return ConsoleColour(cell.foreground, 7); }
int ConsoleBackground(const ScreenCell& cell) { return ConsoleColour(cell.background, 0); }

std::string PrefillRowText(int row, int columns) {
    std::string text = "row " + std::to_string(row) + " ";
    const char mark = static_cast<char>('a' + row % 26);
    while (static_cast<int>(text.size()) < columns) text.push_back(mark);
    text.resize(static_cast<std::size_t>(columns));
    return text;
}

std::string PrefillRows(int first, int last, int columns) {
    std::string bytes;
    for (int row = first; row <= last; ++row) {
        bytes += "\x1b[" + std::to_string(row) + ";1H";
        bytes += PrefillRowText(row, columns);
    }
    bytes += "\x1b[H";
    return bytes;
}

std::string SettingsDifference(const termios& before, const termios& after) {
    std::ostringstream text;
    text << std::hex;
    const auto compare = [&](const char* name, unsigned long was, unsigned long is) {
        if (was != is) text << name << " 0x" << was << " became 0x" << is << "; ";
    };
    compare("c_iflag", before.c_iflag, after.c_iflag);
    compare("c_oflag", before.c_oflag, after.c_oflag);
    compare("c_cflag", before.c_cflag, after.c_cflag);
    compare("c_lflag", before.c_lflag, after.c_lflag);
    for (std::size_t index = 0; index < NCCS; ++index) {
        compare(("c_cc[" + std::to_string(index) + "]").c_str(), before.c_cc[index], after.c_cc[index]);
    }
    compare("input speed", cfgetispeed(&before), cfgetispeed(&after));
    compare("output speed", cfgetospeed(&before), cfgetospeed(&after));
    return text.str();
}

bool EndsOutsideAnyControlSequence(std::string_view bytes) {
    // What the parser makes of the probe byte that follows the bytes.
    struct Probe {
        std::string text;
        bool sequence = false;
    };
    VTermParserCallbacks callbacks{};
    callbacks.text = [](const char* text, std::size_t length, void* user) {
        static_cast<Probe*>(user)->text.append(text, length);
        return static_cast<int>(length);
    };
    callbacks.control = [](unsigned char, void* user) {
        static_cast<Probe*>(user)->sequence = true;
        return 1;
    };
    callbacks.escape = [](const char*, std::size_t, void* user) {
        static_cast<Probe*>(user)->sequence = true;
        return 1;
    };
    callbacks.csi = [](const char*, const long*, int, const char*, char, void* user) {
        static_cast<Probe*>(user)->sequence = true;
        return 1;
    };
    callbacks.osc = [](const char*, std::size_t, void* user) {
        static_cast<Probe*>(user)->sequence = true;
        return 1;
    };
    callbacks.dcs = callbacks.osc;
    VTerm* terminal = vterm_new(24, 80);
    vterm_set_utf8(terminal, 1);
    Probe probe;
    vterm_parser_set_callbacks(terminal, &callbacks, &probe);
    vterm_input_write(terminal, bytes.data(), bytes.size());
    probe = Probe{};
    vterm_input_write(terminal, "Z", 1);
    vterm_free(terminal);
    return probe.text == "Z" && !probe.sequence;
}
