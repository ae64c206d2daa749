#pragma once

#include <string>
#include <vector>

// A file layer for tests, linked in place of the operating system's: it
// serves one file's bytes from memory, records every call made to it, and
// fails an open, a given read or a close on request.

struct FakeFileLayer {
    // The file that opens, and what it is told to do.
    std::string content;
    int openError = 0;     // the open fails with this code when not 0
    int failingRead = 0;   // the read with this number (1-based) fails; 0: none
    int readError = 0;     // ... with this code
    int closeError = 0;    // the close fails with this code when not 0
    int bytesPerRead = 0;  // hands back at most this many bytes a read; 0: as asked
    // Read n (1-based) hands back at most readLimits[(n - 1) % size] bytes,
    // on top of bytesPerRead; each limit at least 1.
    std::vector<int> readLimits;
    // The next this many reads are cut short by a signal before they bring
    // anything (each is a call of its own, recorded in readCapacities).
    int interruptions = 0;

    // What was done to it.
    int openCalls = 0;
    int closeCalls = 0;
    std::string openedName;
    std::vector<int> readCapacities;  // one entry per read call
    int misuses = 0;                  // reads or closes on a handle that is not open

    // Its own state.
    bool isOpen = false;
    std::size_t position = 0;
};

extern FakeFileLayer FakeFile;

// Forgets every call and every order, and makes `content` the file.
void ResetFakeFile(const std::string& content);
