#pragma once

// The error code that the text streams of a thread share: the input file and
// the console output. 0 means none. A failed open, read or close stores the
// operating system's code unchanged; while a code is pending every read,
// end-of-text test and text output does nothing.
// constinit: no dynamic initialisation, so every use is a plain thread-local
// access, not a call through an initialisation wrapper.
extern thread_local constinit int PendingIoError;

// The stream layer's own code, for closing a stream that never opened. It is
// negative so that it can never equal an operating system's code.
constexpr int StreamNotOpenError = -1;

// Returns the pending code and clears it.
inline int TakePendingIoError() {
    int code = PendingIoError;
    PendingIoError = 0;
    return code;
}
