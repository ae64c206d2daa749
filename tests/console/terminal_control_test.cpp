// The POSIX terminal's settings and signals at the moments a run on a real
// terminal cannot reach on purpose: a signal that comes right after the
// settings changed, or in the middle of giving them back, or twice during
// one write. The test stands in for tcsetattr (forwarding to the system's)
// and for WriteAll, so that a signal can be raised at exactly that moment,
// and runs each case in a child that has a pseudo-terminal of its own as
// its controlling terminal and standard output.

#include <dlfcn.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <string_view>

#include "console/terminal_control_posix.h"
#include "textio/write_posix.h"

namespace {

// Raised once, from within tcsetattr, after the settings took effect: when
// the echo goes off, or when it comes on again.
int RaiseWhenEchoGoesOff = 0;
int RaiseWhenEchoComesOn = 0;

// Raised from within WriteAll, the update's bytes on their way.
int RaiseDuringWrite = 0;
int RaisesDuringWrite = 0;
// The write end of a pipe that learns when a write came back.
int WriteReturned = -1;

}  // namespace

extern "C" int tcsetattr(int descriptor, int actions, const termios* settings) {
    using Real = int (*)(int, int, const termios*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "tcsetattr"));
    const int result = real(descriptor, actions, settings);
    int& raising = (settings->c_lflag & ECHO) == 0 ? RaiseWhenEchoGoesOff : RaiseWhenEchoComesOn;
    if (raising != 0) {
        const int number = raising;
        raising = 0;
        raise(number);
    }
    return result;
}

int WriteAll(int, std::string_view) {
    for (int time = 0; time < RaisesDuringWrite; ++time) raise(RaiseDuringWrite);
    if (WriteReturned >= 0 && write(WriteReturned, "r", 1) != 1) _exit(3);
    return 0;
}

namespace {

struct ChildOutcome {
    int signal = 0;       // that ended the child; 0 when it exited
    bool echoOn = false;  // on its terminal once it was gone
    std::string written;  // what came through the pipe
};

// Runs `body` in a child whose controlling terminal and standard output are
// a new pseudo-terminal with the echo on, in its foreground.
ChildOutcome RunOnTerminalOfItsOwn(const std::function<void()>& body) {
    ChildOutcome outcome;
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "openpty failed";
        return outcome;
    }
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return outcome;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(master);
        close(pipeEnds[0]);
        WriteReturned = pipeEnds[1];
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDOUT_FILENO);
        body();
        _exit(0);
    }
    close(slave);
    close(pipeEnds[1]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    termios after{};
    tcgetattr(master, &after);
    outcome.echoOn = (after.c_lflag & ECHO) != 0;
    char buffer[16];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        outcome.written.append(buffer, got);
    close(pipeEnds[0]);
    close(master);
    return outcome;
}

// Ctrl+C right after the echo went off at the start: the settings were noted
// as changed before they changed, so the end gives them back.
TEST(TerminalControl, ASignalRightAfterTheSettingsChangedGivesThemBack) {
    const ChildOutcome outcome = RunOnTerminalOfItsOwn([] {
        RaiseWhenEchoGoesOff = SIGINT;
        StartTerminalControl();
        static_cast<void>(ActOnTerminalNotes());
    });
    EXPECT_EQ(outcome.signal, SIGINT);
    EXPECT_TRUE(outcome.echoOn) << "the echo was left off";
}

// A SIGTERM while Ctrl+C gives the settings back waits: the program ends by
// the first signal, with the settings given back whole.
TEST(TerminalControl, AnEndingSignalHoldsTheOthersOffWhileItActs) {
    const ChildOutcome outcome = RunOnTerminalOfItsOwn([] {
        StartTerminalControl();
        static_cast<void>(ActOnTerminalNotes());
        RaiseWhenEchoComesOn = SIGTERM;
        raise(SIGINT);
    });
    EXPECT_EQ(outcome.signal, SIGINT) << "a signal that came while the first acted ended the program";
    EXPECT_TRUE(outcome.echoOn);
}

// The first Ctrl+C during an update's write waits for the write; a second
// one ends the program at once, before the write comes back.
TEST(TerminalControl, ASecondEndingSignalDuringAWriteEndsTheProgramAtOnce) {
    struct Case {
        int raises;
        const char* written;  // through the pipe once the write came back
        const char* why;
    };
    const Case cases[] = {
        {1, "r", "one signal: the write went on to its end first"},
        {2, "", "the second signal waited for the write too"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.raises);
        const ChildOutcome outcome = RunOnTerminalOfItsOwn([&test] {
            StartTerminalControl();
            static_cast<void>(ActOnTerminalNotes());
            RaiseDuringWrite = SIGINT;
            RaisesDuringWrite = test.raises;
            static_cast<void>(WriteToTerminal("update"));
            static_cast<void>(ActOnTerminalNotes());
        });
        EXPECT_EQ(outcome.signal, SIGINT);
        EXPECT_EQ(outcome.written, test.written) << test.why;
        EXPECT_TRUE(outcome.echoOn);
    }
}

}  // namespace
