#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "textio/file.h"
#include "textio/io_error.h"

FileResult OpenInputFile(const char* name, FileHandle& handle) {
    // The open of a FIFO waits for a writer; a signal meanwhile is no failure.
    int descriptor = open(name, O_RDONLY | O_NOCTTY);
    while (descriptor < 0 && errno == EINTR) {
        if (WhileCallWaits != nullptr) WhileCallWaits(false);
        descriptor = open(name, O_RDONLY | O_NOCTTY);
    }
    if (descriptor < 0) return FileResult{false, errno};
    // open() takes a directory for reading; the program treats it as a file
    // that cannot be opened.
    struct stat status {};
    if (fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
        close(descriptor);
        return FileResult{false, EISDIR};
    }
    handle = descriptor;
    return FileResult{true, 0};
}

FileResult ReadInputFile(FileHandle handle, std::uint8_t* buffer, int capacity, int& count) {
    const ssize_t got = read(static_cast<int>(handle), buffer, static_cast<std::size_t>(capacity));
    if (got >= 0) {
        count = static_cast<int>(got);
        return FileResult{true, 0};
    }
    if (errno == EINTR) return FileResult{false, EINTR, true};
    return FileResult{false, errno};
}

FileResult CloseInputFile(FileHandle handle) {
    // A close that a signal cuts short (on a file system that flushes on
    // close) is no failure of the file's: on Linux the
    // descriptor is let go of all the same, and a second close could close
    // one that was opened since.
    if (close(static_cast<int>(handle)) != 0 && errno != EINTR) return FileResult{false, errno};
    return FileResult{true, 0};
}

std::string SystemErrorText(int code) { return std::strerror(code); }
