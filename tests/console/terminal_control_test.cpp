// The POSIX terminal's settings and signals at the moments a run on a real
// terminal cannot reach on purpose: a signal that comes while the settings
// are read or right after they changed, or in the middle of giving them
// back, or twice during one write; and the times at which the program acts.
// The test stands in for tcgetattr and tcsetattr (forwarding to the
// system's) and for WriteAll, so that a signal can be raised at exactly that
// moment; for the monotonic clock and setitimer, so that time passes as the
// test says and each setting of the timer is seen; and for tcgetpgrp, so
// that the run is in the foreground or not as the test says. Each case runs
// in a child that has a pseudo-terminal of its own as its controlling
// terminal and standard output.

#include <dlfcn.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
// The write end of a pipe that learns when a write came back, and what else
// a case says.
int WriteReturned = -1;

// Raised once, from within tcgetattr, before the settings are read.
int RaiseBeforeGettingSettings = 0;

// When set, the monotonic clock stands at FakeNow (milliseconds), and the
// timer is not set but each setting said through the pipe.
bool FakeTime = false;
long FakeNow = 0;

// When set, tcgetpgrp says the run is in the foreground when InForeground.
bool FakeForeground = false;
bool InForeground = true;

void Say(const std::string& text) {
    if (WriteReturned >= 0 &&
        write(WriteReturned, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        _exit(3);
}

}  // namespace

extern "C" int tcgetattr(int descriptor, termios* settings) {
    using Real = int (*)(int, termios*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "tcgetattr"));
    if (RaiseBeforeGettingSettings != 0) {
        const int number = RaiseBeforeGettingSettings;
        RaiseBeforeGettingSettings = 0;
        raise(number);
    }
    return real(descriptor, settings);
}

extern "C" int clock_gettime(clockid_t clock, timespec* time) {
    using Real = int (*)(clockid_t, timespec*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "clock_gettime"));
    if (!FakeTime || clock != CLOCK_MONOTONIC) return real(clock, time);
    time->tv_sec = FakeNow / 1000;
    time->tv_nsec = (FakeNow % 1000) * 1000000;
    return 0;
}

extern "C" int setitimer(__itimer_which_t which, const itimerval* value, itimerval* old) {
    using Real = int (*)(__itimer_which_t, const itimerval*, itimerval*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "setitimer"));
    if (!FakeTime) return real(which, value, old);
    const auto milliseconds = [](const timeval& time) {
        return std::to_string(time.tv_sec * 1000 + time.tv_usec / 1000);
    };
    Say("timer " + milliseconds(value->it_value) + "/" + milliseconds(value->it_interval) + ";");
    return 0;
}

extern "C" pid_t tcgetpgrp(int descriptor) {
    using Real = pid_t (*)(int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "tcgetpgrp"));
    if (!FakeForeground) return real(descriptor);
    return InForeground ? getpgrp() : getpgrp() + 1;
}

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

// Signals that come while the settings are read at the start (the tcgetattr
// of the first update): the settings saved, and given back at the end, are
// the user's, the echo on.
TEST(TerminalControl, TheSettingsSavedAreTheUsersWhateverSignalComesMeanwhile) {
    for (const int number : {SIGCONT, SIGWINCH, SIGALRM}) {
        SCOPED_TRACE(number);
        const ChildOutcome outcome = RunOnTerminalOfItsOwn([number] {
            StartTerminalControl();
            RaiseBeforeGettingSettings = number;
            static_cast<void>(ActOnTerminalNotes());
            static_cast<void>(ActOnTerminalNotes());
            termios drawing{};
            tcgetattr(STDOUT_FILENO, &drawing);
            Say((drawing.c_lflag & ECHO) == 0 ? "drawing;" : "echo on while drawing;");
            EndTerminalControl();
        });
        EXPECT_EQ(outcome.signal, 0);
        EXPECT_EQ(outcome.written, "drawing;");
        EXPECT_TRUE(outcome.echoOn) << "the settings given back were those the program had set";
    }
}

// A parent may leave the signals the program handles blocked: the program
// lets them through, else a stalled terminal would never end it and a
// resize never be seen.
TEST(TerminalControl, TheHandledSignalsAreLetThroughAtTheStart) {
    const ChildOutcome outcome = RunOnTerminalOfItsOwn([] {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int number : {SIGALRM, SIGWINCH, SIGCONT, SIGINT, SIGTSTP}) sigaddset(&blocked, number);
        sigprocmask(SIG_SETMASK, &blocked, nullptr);
        StartTerminalControl();
        sigset_t now;
        sigprocmask(SIG_SETMASK, nullptr, &now);
        for (const int number : {SIGALRM, SIGWINCH, SIGCONT, SIGINT, SIGTSTP}) {
            if (sigismember(&now, number) == 1) Say("blocked " + std::to_string(number) + ";");
        }
    });
    EXPECT_EQ(outcome.written, "");
}

// An ending signal (or a stop) held for an update's write is acted on once
// the terminal has taken none of its bytes for 200 ms; bytes taken start the
// 200 ms again. The write comes back at each `at` (the signal itself, then
// the timer): with some bytes taken or none. The timer is set once, for the
// bound, and a stop acted on leaves the update in flight: an ending signal
// after it waits for the write too.
TEST(TerminalControl, AHeldSignalActsOnceTheTerminalTookNothingFor200Milliseconds) {
    struct Return {
        long at;
        bool tookBytes;
    };
    struct Case {
        const char* name;
        int held;
        std::vector<Return> returns;
        const char* written;  // through the pipe: the timer's settings, each return the case outlived
    };
    const Case cases[] = {
        {"nothing taken",
         SIGINT,
         {{1000, false}, {1199, false}, {1200, false}, {1300, false}},
         "timer 200/0;1000;1199;"},
        {"bytes taken start the bound again",
         SIGINT,
         {{1000, false}, {1150, true}, {1349, false}, {1350, false}},
         "timer 200/0;1000;timer 200/0;1150;1349;"},
        {"a stop, then an ending signal that waits for the write",
         SIGTSTP,
         {{1000, false}, {1200, false}},
         "timer 200/0;1000;timer 0/0;1200;echo on;held;"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const ChildOutcome outcome = RunOnTerminalOfItsOwn([&test] {
            FakeTime = true;
            FakeNow = 1000;
            StartTerminalControl();
            static_cast<void>(ActOnTerminalNotes());
            UpdateInFlight = 1;
            raise(test.held);
            for (const Return& back : test.returns) {
                FakeNow = back.at;
                WhileUpdateWaits(back.tookBytes);
                Say(std::to_string(back.at) + ";");
            }
            if (test.held == SIGTSTP) {
                termios now{};
                tcgetattr(STDOUT_FILENO, &now);
                Say((now.c_lflag & ECHO) != 0 ? "echo on;" : "echo off;");
                raise(SIGINT);
                Say("held;");
            }
            UpdateInFlight = 0;
            static_cast<void>(ActOnTerminalNotes());
        });
        EXPECT_EQ(outcome.signal, SIGINT);
        EXPECT_EQ(outcome.written, test.written);
        EXPECT_TRUE(outcome.echoOn);
    }
}

// A run in the background leaves the settings alone and looks every 50 ms
// whether it is in the foreground; once it is, it takes them, draws again
// (the shell wrote the job's command line) and the timer stops. A run in the
// foreground sets no timer at all.
TEST(TerminalControl, OnlyARunInTheBackgroundLooksForTheForeground) {
    struct Case {
        const char* name;
        bool startInForeground;
        const char* written;
    };
    const Case cases[] = {
        {"started in the background", false, "timer 50/50;echo on;timer 0/0;disturbed;echo off;"},
        {"started in the foreground", true, "echo off;echo off;"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const ChildOutcome outcome = RunOnTerminalOfItsOwn([&test] {
            FakeTime = true;
            FakeForeground = true;
            InForeground = test.startInForeground;
            const auto sayEcho = [] {
                termios now{};
                tcgetattr(STDOUT_FILENO, &now);
                Say((now.c_lflag & ECHO) != 0 ? "echo on;" : "echo off;");
            };
            StartTerminalControl();
            static_cast<void>(ActOnTerminalNotes());
            sayEcho();
            InForeground = true;
            raise(SIGALRM);
            if (ActOnTerminalNotes().disturbed) Say("disturbed;");
            sayEcho();
            EndTerminalControl();
        });
        EXPECT_EQ(outcome.signal, 0);
        EXPECT_EQ(outcome.written, test.written);
        EXPECT_TRUE(outcome.echoOn);
    }
}

// Once the settings are given back at the end nothing takes them again: not
// a continue, not the first look after it.
TEST(TerminalControl, NothingIsTakenAgainAfterTheEnd) {
    const ChildOutcome outcome = RunOnTerminalOfItsOwn([] {
        StartTerminalControl();
        static_cast<void>(ActOnTerminalNotes());
        EndTerminalControl();
        raise(SIGCONT);
        static_cast<void>(ActOnTerminalNotes());
    });
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_TRUE(outcome.echoOn) << "the settings were taken again after the end";
}

}  // namespace
