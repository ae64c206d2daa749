// The process on Windows: the raw command line and ExitProcess.

#include <windows.h>

#include "app/process.h"
#include "console/console.h"

CommandLineArguments ReadCommandLine(int, char**) {
    // The C runtime's argv follows other quoting rules; the program splits
    // the command line as the system hands it over.
    return SplitCommandLine(GetCommandLineA());
}

void WriteStandardError(std::string_view bytes) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == INVALID_HANDLE_VALUE || error == nullptr) return;
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(error, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written == 0) {
            return;
        }
        bytes.remove_prefix(written);
    }
}

void EndProcess(int status) {
    FinishConsole();
    // Nothing to flush: the screen and standard error were written with
    // WriteConsoleOutputA and WriteFile, never through the C streams.
    ExitProcess(static_cast<UINT>(status));
}
