// The least a scan may write to a terminal: the same 128-byte reads and line
// ends as the read floor, and for every line, before the next one is taken,
// one write that brings the progress line up to date. Around the scan it
// clears the screen and writes the title, and at the end a count line (of
// line ends, not of matches), so that a terminal shows about what zorvik
// shows. It keeps no grid, matches nothing, drops no CR, does not stop at
// Ctrl-Z, and assumes the progress text fits on one row.
//
// Each update, by default: an absolute placement on the first cell that
// changed, the colour, the cells from there to the last one that changed, a
// colour reset, and the cursor back to the end of the text (by the shorter of
// a relative and an absolute move).
//
// With --save-restore, the bytes zorvik sends on a terminal for the same
// updates, byte for byte (bench/run compares them), from the least program
// that sends them: the first draw saves the cursor (DECSC, ESC 7) before the
// last cell of the text, in light red. Each update then starts with DECRC
// (ESC 8), which is as absolute as a placement and brings back the colour
// too, steps left to the first changed cell (up to three backspaces, else
// CSI n D), writes the changed cells, saving the cursor again before the last
// of them when it is not saved there already, resets the colour and moves to
// the end of the text. When only the last digit changes and the cursor is
// saved on it (nine updates in ten), the update is one prebuilt sequence with
// the digit put in.
//
//   zorvik_bench_terminal_floor [--save-restore] FILE

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void WriteAll(const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(STDOUT_FILENO, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

void WriteAll(std::string_view bytes) { WriteAll(bytes.data(), bytes.size()); }

// The progress text from the line number on: its decimal digits, counted up
// in place so that the cells that change are known without comparing texts,
// and then " of NAME...".
char Text[512] = "1";
int DigitCount = 1;
int SuffixLength = 0;
const int Prefix = 17;  // "Processing line #"
char Update[1024];

// The save-restore floor's memory: the cell the cursor was last saved on,
// counted from the first digit, and the update of the common case.
int SavedCell = 0;
char CommonUpdate[32];
std::size_t CommonLength = 0;
const int CommonDigitAt = 2;  // after ESC 8

int TextCells() { return DigitCount + SuffixLength; }

char* AppendNumber(char* out, int value) {
    char reversed[12];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0) *out++ = reversed[--count];
    return out;
}

int DigitsOf(int value) {
    int count = 1;
    while (value >= 10) {
        value /= 10;
        ++count;
    }
    return count;
}

char* AppendText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// The cells of Text from first to last, both included.
std::string_view Cells(int first, int last) {
    return {Text + first, static_cast<std::size_t>(last + 1 - first)};
}

// Counts the line number up and returns the index of the first digit that
// changed; -1 when a digit was added in front (then every cell changed).
int CountUp() {
    int at = DigitCount - 1;
    while (at >= 0 && Text[at] == '9') Text[at--] = '0';
    if (at >= 0) {
        ++Text[at];
        return at;
    }
    // Text holds far more than one row; saying so lets the compiler see the
    // move's size.
    if (DigitCount < 1 || TextCells() + 1 >= static_cast<int>(sizeof Text)) std::abort();
    std::memmove(Text + 1, Text, static_cast<std::size_t>(TextCells()));
    Text[0] = '1';
    ++DigitCount;
    return -1;
}

// The move from the cell after the last digit to the end of the text: the
// shorter of a move right and an absolute placement.
char* AppendMoveToEnd(char* out) {
    const int textEnd = Prefix + TextCells() + 1;  // the column after the text
    const int distance = SuffixLength;
    out = AppendText(out, "\x1b[");
    if (DigitsOf(distance) <= DigitsOf(textEnd) + 2) {
        out = AppendNumber(out, distance);
        *out++ = 'C';
    } else {
        out = AppendText(out, "5;");
        out = AppendNumber(out, textEnd);
        *out++ = 'H';
    }
    return out;
}

// Steps left on the row: a backspace is one byte, CSI n D at least three.
char* AppendMoveLeft(char* out, int steps) {
    if (steps <= 3) {
        for (int step = 0; step < steps; ++step) *out++ = '\b';
        return out;
    }
    out = AppendText(out, "\x1b[");
    out = AppendNumber(out, steps);
    *out++ = 'D';
    return out;
}

void ShowProgressPlaced(bool first) {
    const int changed = first ? -2 : CountUp();
    char* out = Update;
    out = AppendText(out, "\x1b[5;");
    if (changed == -2) {
        out = AppendText(out, "1H\x1b[91mProcessing line #");
    } else {
        out = AppendNumber(out, Prefix + 1 + (changed < 0 ? 0 : changed));
        out = AppendText(out, "H\x1b[91m");
    }
    if (changed < 0) {
        // A longer number moves the rest of the text.
        out = AppendText(out, Cells(0, TextCells() - 1));
        out = AppendText(out, "\x1b[m");
    } else {
        out = AppendText(out, Cells(changed, DigitCount - 1));
        out = AppendText(out, "\x1b[m");
        out = AppendMoveToEnd(out);
    }
    WriteAll(Update, static_cast<std::size_t>(out - Update));
}

// The update when only the last digit changes and the cursor is saved on it:
// ESC 8, the digit, the colour reset and the move to the end. Only the digit
// changes until the number gains one.
void PrepareCommonUpdate() {
    char* out = CommonUpdate;
    out = AppendText(out, "\x1b\x38");
    *out++ = Text[DigitCount - 1];
    out = AppendText(out, "\x1b[m");
    out = AppendMoveToEnd(out);
    CommonLength = static_cast<std::size_t>(out - CommonUpdate);
}

// The cells from first to last, saving the cursor before the last of them
// unless it is saved there already.
char* AppendCellsSavingLast(char* out, int first, int last) {
    out = AppendText(out, Cells(first, last - 1));
    if (SavedCell != last) {
        out = AppendText(out, "\x1b\x37");
        SavedCell = last;
    }
    *out++ = Text[last];
    return AppendText(out, "\x1b[m");
}

void ShowProgressRestored(bool first) {
    const int lastDigit = DigitCount - 1;
    if (!first && SavedCell == lastDigit && Text[lastDigit] != '9') {
        ++Text[lastDigit];
        CommonUpdate[CommonDigitAt] = Text[lastDigit];
        WriteAll(CommonUpdate, CommonLength);
        return;
    }
    char* out = Update;
    if (first) {
        out = AppendText(out, "\x1b[5;1H\x1b[91mProcessing line #");
        SavedCell = -1;
        out = AppendCellsSavingLast(out, 0, TextCells() - 1);
        PrepareCommonUpdate();
    } else {
        const int changed = CountUp();
        const int firstChanged = changed < 0 ? 0 : changed;
        out = AppendText(out, "\x1b\x38");
        out = AppendMoveLeft(out, SavedCell - firstChanged);
        if (changed < 0) {
            // A longer number moves the rest of the text one cell right.
            out = AppendCellsSavingLast(out, 0, TextCells() - 1);
            PrepareCommonUpdate();
        } else {
            out = AppendCellsSavingLast(out, changed, DigitCount - 1);
            out = AppendMoveToEnd(out);
        }
    }
    WriteAll(Update, static_cast<std::size_t>(out - Update));
}

bool SaveRestore = false;

void ShowLine(long& lineNumber) {
    if (SaveRestore) {
        ShowProgressRestored(lineNumber == 0);
    } else {
        ShowProgressPlaced(lineNumber == 0);
    }
    ++lineNumber;
}

}  // namespace

int main(int argc, char** argv) {
    SaveRestore = argc == 3 && std::strcmp(argv[1], "--save-restore") == 0;
    if (argc != (SaveRestore ? 3 : 2)) {
        std::fprintf(stderr, "usage: %s [--save-restore] FILE\n", argv[0]);
        return 2;
    }
    const char* path = argv[argc - 1];
    const int file = open(path, O_RDONLY);
    if (file < 0) {
        std::perror(path);
        return 1;
    }
    std::string name = path;
    for (char& byte : name) {
        if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
    }
    const std::string suffix = " of " + name + "...";
    if (suffix.size() > 400) {
        std::fprintf(stderr, "%s: name too long for one row\n", argv[0]);
        return 2;
    }
    std::memcpy(Text + DigitCount, suffix.data(), suffix.size());
    SuffixLength = static_cast<int>(suffix.size());
    WriteAll("\x1b[2J\x1b[3;1HZorvik v0.1 - terminal floor\r\n");
    char block[128];
    long lineNumber = 0;
    bool lineOpen = false;  // bytes seen since the last line end
    for (;;) {
        const ssize_t got = read(file, block, sizeof block);
        if (got <= 0) break;
        const char* at = block;
        const char* end = block + got;
        while (at < end) {
            const char* lineEnd =
                static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
            if (lineEnd == nullptr) {
                lineOpen = true;
                break;
            }
            lineOpen = false;
            ShowLine(lineNumber);
            at = lineEnd + 1;
        }
    }
    if (lineOpen) ShowLine(lineNumber);
    close(file);
    // The count line two rows below the progress line, placed as zorvik places
    // its own, so that the updates end where zorvik's end.
    WriteAll("\x1b[7;1H\x1b[93m" + std::to_string(lineNumber) + " lines\x1b[m\r\n");
    return 0;
}
