/*
 * Puts the two arguments into the globals that RunScan reads, or shows the usage if either is
 * empty, then ends through EndProcess.
 */
#include "app/process.h"
#include "app/program.h"
#include "console/console.h"

std::string FileName;
std::string TargetWord;

int main(int argc, char** argv) {
    StartConsole();
    const CommandLineArguments arguments = ReadCommandLine(argc, argv);
    FileName = ArgumentText(arguments, 1);
    TargetWord = ArgumentText(arguments, 2);
    if (FileName.empty() || TargetWord.empty()) EndProcess(ShowUsage());
    EndProcess(RunScan());
}
