#pragma once

#include <cstdint>
#include <string>

// The operating system's file calls beneath the text input stream. Exactly
// one side is linked: file_posix.cpp, file_win32.cpp, or a test's own.
// Every failure hands back the system's error code unchanged.

using FileHandle = std::intptr_t;

struct FileResult {
    bool ok = false;
    int error = 0;  // the system's code when !ok
    // A signal cut the call short before it brought anything (a read of a
    // FIFO or a terminal that was waiting for data); call it again.
    bool interrupted = false;
};

// Opens an existing file for reading only, never creating it; other
// processes may read and write it meanwhile. A directory does not open.
FileResult OpenInputFile(const char* name, FileHandle& handle);

// One read of up to `capacity` bytes; `count` 0 is the end of the file.
// Interrupted rather than failed when a signal cut it short.
FileResult ReadInputFile(FileHandle handle, std::uint8_t* buffer, int capacity, int& count);

FileResult CloseInputFile(FileHandle handle);

// The system's own words for an error code, without a trailing line end.
std::string SystemErrorText(int code);
