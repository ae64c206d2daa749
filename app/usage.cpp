#include "app/program.h"
#include "console/console.h"

int ShowUsage() {
    ClearScreen();
    WriteLine(Title);
    WriteLine("");
    WriteLine("ZORVIK <filename> <word to be counted>");
    WriteLine("");
    // Nothing was counted: a calling script must not read this as success.
    return UsageShown;
}
