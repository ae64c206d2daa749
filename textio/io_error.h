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

// Called each time a signal cuts a read of the input file short before it
// brought anything, before the read goes on; a code it leaves pending ends
// the read as a failed one. Null: nothing is called. The console output sets
// it, so that while the program waits for a slow file (a FIFO, a pipe, the
// terminal) it draws at once what a stop or a resize disturbed.
extern void (*WhileReadWaits)();
