#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/process.h"
#include "console/console.h"
#include "textio/io_error.h"

CommandLineArguments ReadCommandLine(int argc, char** argv) {
    return ArgumentsFromList(argc - 1, argv + 1);
}

void WriteStandardError(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(STDERR_FILENO, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void EndProcess(int status) {
    PendingIoError = 0;
    FinishConsole();
    std::exit(status);  // closes the standard streams; the screen wrote through unbuffered
}
