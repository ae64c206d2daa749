#include "app/process.h"
#include "app/program.h"
#include "console/console.h"

BoundedString FileName;
BoundedString TargetWord;

int main(int argc, char** argv) {
    StartConsole();
    const CommandLineArguments arguments = ReadCommandLine(argc, argv);
    FileName = ArgumentText(arguments, 1);
    TargetWord = ArgumentText(arguments, 2);
    if (FileName.length == 0 || TargetWord.length == 0) EndProcess(ShowUsage());
    EndProcess(RunScan());
}
