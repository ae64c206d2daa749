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

// Called each time a signal cuts a call of the file layer short, before the
// call goes on: an open or a read that waits for data (a FIFO, a pipe, the
// terminal), or a write that waits for room (`tookBytes`: the write took
// some of its bytes before it was cut short). After an interrupted read, a
// code it leaves pending ends the read as a failed one. Null: nothing is
// called. The console sets it, so that the program acts at once on what the
// signal meant.
extern void (*WhileCallWaits)(bool tookBytes);
