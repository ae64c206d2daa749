// The POSIX file layer where the system itself takes part: a terminal named
// as the file, and a read of a pipe that a signal cuts short while it waits.

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/interrupting_signal.h"
#include "tests/textio/read_all_lines.h"
#include "textio/file.h"
#include "textio/io_error.h"
#include "textio/text_input.h"
#include "textio/write_posix.h"

namespace {

// When set, the next close lets go of the descriptor and then says EINTR, as
// Linux does for a close that a signal cut short (on a file system that
// flushes on close).
bool InterruptNextClose = false;

}  // namespace

extern "C" int close(int descriptor) {
    using Real = int (*)(int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "close"));
    const int result = real(descriptor);
    if (!InterruptNextClose || result != 0) return result;
    InterruptNextClose = false;
    errno = EINTR;
    return -1;
}

namespace {

// The tty field of /proc/self/stat: the device of the process's controlling
// terminal, 0 when it has none; -1 when the file cannot be read.
long ControllingTerminalField() {
    std::ifstream file("/proc/self/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command's name, in parentheses, may hold blanks and parentheses.
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return -1;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string state;
    long parent = 0;
    long group = 0;
    long session = 0;
    long terminal = -1;
    fields >> state >> parent >> group >> session >> terminal;
    return fields ? terminal : -1;
}

// A session leader without a controlling terminal takes the first terminal
// it opens without O_NOCTTY as its own: the terminal's Ctrl+C and hang-up
// would then reach it, and a terminal named as the file would change hands.
// The child makes itself such a leader, opens a fresh pseudo-terminal's
// slave side as the file, and reports what it then has, in one line.
std::string WhatASessionLeaderHasAfterOpening(const char* slave) {
    int report[2];
    if (pipe(report) != 0) return std::string("pipe: ") + std::strerror(errno);
    const pid_t child = fork();
    if (child < 0) return std::string("fork: ") + std::strerror(errno);
    if (child == 0) {
        close(report[0]);
        std::string line;
        FileHandle handle = 0;
        if (setsid() < 0) {
            line = std::string("setsid: ") + std::strerror(errno);
        } else if (ControllingTerminalField() != 0) {
            line = "a controlling terminal before the open";
        } else if (const FileResult opened = OpenInputFile(slave, handle); !opened.ok) {
            line = "the open failed: " + SystemErrorText(opened.error);
        } else {
            line = "tty field " + std::to_string(ControllingTerminalField());
            // Only a process with a controlling terminal can open it by this name.
            const int own = open("/dev/tty", O_RDONLY | O_NOCTTY);
            line += own >= 0 ? ", /dev/tty opens" : ", /dev/tty does not open";
        }
        WriteAll(report[1], line);
        _exit(0);
    }
    close(report[1]);
    std::string line;
    char chunk[256];
    for (ssize_t got; (got = read(report[0], chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        line.append(chunk, static_cast<std::size_t>(got));
    }
    close(report[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return line;
}

TEST(InputFile, TerminalNamedAsTheFileDoesNotBecomeTheControllingTerminal) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0) << std::strerror(errno);
    ASSERT_EQ(grantpt(master), 0) << std::strerror(errno);
    ASSERT_EQ(unlockpt(master), 0) << std::strerror(errno);
    const std::string slave = ptsname(master);
    EXPECT_EQ(WhatASessionLeaderHasAfterOpening(slave.c_str()), "tty field 0, /dev/tty does not open");
    close(master);
}

std::atomic<int> ReadWaits{0};

void CountReadWait(bool) { ReadWaits.fetch_add(1); }

// How many SIGUSR1 the test sends, each once the one before was handled,
// before it gives up on one finding the reader asleep in its read.
constexpr int MostSignals = 10000;

// The reader takes the first line, then waits in a read of the empty pipe
// until a signal cuts it short; only then does the rest come. The line reader
// calls the hook and reads again, and every line arrives.
TEST(InputFile, ReadThatASignalCutShortGoesOn) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0) << std::strerror(errno);
    InterruptingSignal signal;
    ASSERT_TRUE(signal.Installed());
    ReadWaits = 0;
    WhileCallWaits = CountReadWait;

    std::vector<std::string> lines;
    int error = -1;
    std::atomic<bool> readerDone{false};
    std::thread reader([&] {
        TextInput input;
        OpenForReading(input, "/dev/fd/" + std::to_string(ends[0]));
        lines = ReadAllLines(input);
        error = PendingIoError;
        CloseText(input);
        readerDone = true;
    });
    WriteAll(ends[1], "apple pie\n");
    // A signal that comes while the reader is not inside its read is handled
    // and changes nothing; the next one is sent once it was.
    for (int sent = 0; sent < MostSignals && ReadWaits.load() == 0 && !readerDone; ++sent) {
        const int handled = SignalsHandled.load();
        ASSERT_EQ(pthread_kill(reader.native_handle(), SIGUSR1), 0);
        while (SignalsHandled.load() == handled && !readerDone) std::this_thread::yield();
    }
    const int waits = ReadWaits.load();
    WriteAll(ends[1], "banana\napple apple\n");
    close(ends[1]);
    reader.join();
    close(ends[0]);
    WhileCallWaits = nullptr;

    EXPECT_GE(waits, 1) << "no read was cut short, or the line reader did not say so";
    EXPECT_EQ(error, 0) << SystemErrorText(error);
    EXPECT_EQ(lines, (std::vector<std::string>{"apple pie", "banana", "apple apple"}));
}

// The open of a FIFO waits for a writer; a signal meanwhile cuts it short.
// The file layer calls the hook and opens again, and the open succeeds once
// the writer comes.
TEST(InputFile, OpenOfAFifoThatASignalCutShortGoesOn) {
    char directory[] = "/tmp/zorvik-fifo-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr) << std::strerror(errno);
    const std::string fifo = std::string(directory) + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    InterruptingSignal signal;
    ASSERT_TRUE(signal.Installed());
    ReadWaits = 0;
    WhileCallWaits = CountReadWait;

    FileResult opened;
    FileHandle handle = -1;
    std::atomic<bool> openerDone{false};
    std::thread opener([&] {
        opened = OpenInputFile(fifo.c_str(), handle);
        openerDone = true;
    });
    for (int sent = 0; sent < MostSignals && ReadWaits.load() == 0 && !openerDone; ++sent) {
        const int handled = SignalsHandled.load();
        ASSERT_EQ(pthread_kill(opener.native_handle(), SIGUSR1), 0);
        while (SignalsHandled.load() == handled && !openerDone) std::this_thread::yield();
    }
    const int waits = ReadWaits.load();
    // A writer that does not wait: it opens once the opener waits in its
    // open, and never after the opener gave up.
    int writer = -1;
    while (writer < 0 && !openerDone) {
        writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer < 0) std::this_thread::yield();
    }
    opener.join();
    WhileCallWaits = nullptr;
    if (writer >= 0) close(writer);
    if (opened.ok) CloseInputFile(handle);
    unlink(fifo.c_str());
    rmdir(directory);

    EXPECT_GE(waits, 1) << "no open was cut short, or the file layer did not say so";
    EXPECT_TRUE(opened.ok) << SystemErrorText(opened.error);
}

// A close that a signal cut short has let go of the descriptor all the same:
// no failure, and no second close (which could close a descriptor opened
// since).
TEST(InputFile, CloseThatASignalCutShortIsNoFailure) {
    FileHandle handle = -1;
    ASSERT_TRUE(OpenInputFile("/dev/null", handle).ok);
    InterruptNextClose = true;
    const FileResult closed = CloseInputFile(handle);
    EXPECT_FALSE(InterruptNextClose) << "the file layer did not close";
    EXPECT_TRUE(closed.ok) << SystemErrorText(closed.error);
}

}  // namespace
