#include <string>

#include "app/match.h"
#include "app/process.h"
#include "app/program.h"
#include "app/texts.h"
#include "console/console.h"
#include "textio/io_error.h"
#include "textio/text_input.h"

std::int64_t MatchCount = 0;
std::int64_t LineNumber = 1;
BoundedString LineText;

namespace {

// On the screen in light red when there is one; on standard error when there
// is none or it could not be written.
[[gnu::noinline, gnu::cold]] int ShowFailure(const std::string& sentence) {
    // A terminal that failed left its code pending: this reports it.
    static_cast<void>(TakePendingIoError());
    SetTextColour(FailureColour);
    WriteLine(sentence);
    SetTextColour(LightGrey);
    if (!OutputIsConsole() || ConsoleWriteFailure() != 0) WriteStandardError(StandardErrorLine(sentence));
    return ScanFailed;
}

// A terminal that went away or cannot be written ends the scan: what it had
// to show never reached the user.
[[gnu::noinline, gnu::cold]] int ShowTerminalFailure() {
    return ShowFailure(TerminalFailureText(IoErrorText(ConsoleWriteFailure())));
}

}  // namespace

int RunScan() {
    TextInput input;
    OpenForReading(input, FileName);
    MatchCount = 0;
    LineNumber = 1;
    const int openError = TakePendingIoError();

    ClearScreen();
    MoveCursor(1, 3);
    WriteLine(Title);
    if (openError != 0) {
        MoveCursor(1, 5);
        return ShowFailure(OpenFailureText(FileName, IoErrorText(openError)));
    }

    // Without a console nothing is shown, so no progress text is built. A
    // terminal that takes plain lines shows it a few times a second.
    const bool drawing = OutputIsConsole();
    const std::string shownName = drawing ? UpperCased(FileName) : std::string();
    // Built once, for the first line; after each line's show only the digits
    // that change are counted up, for the next.
    std::string progress;
    if (drawing) BuildProgressText(progress, LineNumber, shownName);
    const WordToFind word = PrepareWord(TargetWord);
    std::int64_t failedLine = 0;
    // LineText holds the line only where it had to be copied; `lineText` is
    // the line either way.
    std::string_view lineText;
    while (ReadNextLine(input, LineText, lineText)) {
        if (PendingIoError != 0) failedLine = LineNumber;
        if (drawing) {
            MoveCursor(1, 5);
            SetTextColour(ProgressColour);
            WriteText(progress);
            CountUpProgressText(progress, shownName.size());
        }
        if (ContainsWord(lineText, word)) ++MatchCount;
        ++LineNumber;
    }
    // A read that failed while testing for the end failed on the next line.
    if (PendingIoError != 0 && failedLine == 0) failedLine = LineNumber;
    const int readError = TakePendingIoError();
    CloseText(input);
    const int closeError = TakePendingIoError();
    // A failed write to the terminal is pending as a read's would be: it
    // ended the scan, and the code taken above may be the terminal's.
    if (ConsoleWriteFailure() != 0) return ShowTerminalFailure();

    WriteLine("");
    WriteLine("");
    // When both fail the read's failure is shown: it came first and is the
    // cause; the close's would hide it.
    if (readError != 0) {
        return ShowFailure(ReadFailureText(FileName, failedLine, IoErrorText(readError)));
    }
    if (closeError != 0) return ShowFailure(CloseFailureText(FileName, IoErrorText(closeError)));
    SetTextColour(ReportColour);
    WriteLine(ReportText(TargetWord, MatchCount));
    SetTextColour(LightGrey);
    if (ConsoleWriteFailure() != 0) return ShowTerminalFailure();
    return ScanSucceeded;
}
