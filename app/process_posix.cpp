#include <unistd.h>

#include <cstdlib>

#include "app/process.h"
#include "console/console.h"
#include "textio/write_posix.h"

CommandLineArguments ReadCommandLine(int argc, char** argv) { return ArgumentsFromList(argc - 1, argv + 1); }

void WriteStandardError(std::string_view bytes) { WriteAll(STDERR_FILENO, bytes); }

void EndProcess(int status) {
    FinishConsole();
    std::exit(status);  // closes the standard streams; the screen wrote through unbuffered
}
