#include "app/process.h"
#include "app/program.h"
#include "app/texts.h"
#include "console/console.h"

int ShowUsage() {
    // Nothing was counted: a calling script must not read this as success.
    if (!OutputIsConsole()) {
        WriteStandardError(UsageErrorLine);
        return UsageShown;
    }
    ClearScreen();
    WriteLine(Title);
    WriteLine("");
    WriteLine("ZORVIK <filename> <word to be counted>");
    WriteLine("");
    // A terminal that could not be written showed none of it.
    if (ConsoleWriteFailure() != 0) WriteStandardError(UsageErrorLine);
    return UsageShown;
}
