#pragma once

// A handler for SIGUSR1 without SA_RESTART, so that a call the signal cuts
// short comes back at once: a write short once some bytes went through, a
// read that has brought nothing with EINTR. The handler only counts.

#include <signal.h>

#include <atomic>

inline std::atomic<int> SignalsHandled{0};

inline void CountSignal(int) { SignalsHandled.fetch_add(1); }

// Installed while it lives; the handler before it comes back after.
class InterruptingSignal {
public:
    InterruptingSignal() {
        struct sigaction action {};
        action.sa_handler = CountSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        installed_ = sigaction(SIGUSR1, &action, &previous_) == 0;
    }
    ~InterruptingSignal() {
        if (installed_) sigaction(SIGUSR1, &previous_, nullptr);
    }
    InterruptingSignal(const InterruptingSignal&) = delete;
    InterruptingSignal& operator=(const InterruptingSignal&) = delete;

    bool Installed() const { return installed_; }

private:
    struct sigaction previous_ {};
    bool installed_ = false;
};
