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
// With --save-restore: the first draw saves the cursor (DECSC, ESC 7) on the
// last digit's cell in light red; each update then starts with DECRC (ESC 8),
// which is just as absolute as a placement and brings back the colour too,
// steps left to the first changed digit, writes the changed digits (and the
// rest of the text when the number gains a digit, saving the cursor again on
// the new last digit), resets the colour and moves to the end of the text.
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

void WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The line number as decimal digits, counted up in place, so that the digits
// that change are known without comparing texts.
char Digits[24] = "1";
int DigitCount = 1;
int Prefix = 0;  // columns before the first digit
int SuffixLength = 0;
std::string Suffix;  // " of NAME..."
char Update[512];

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

// Counts the line number up and returns the index of the first digit that
// changed; -1 when a digit was added in front (then every digit changed).
int CountUp() {
    int at = DigitCount - 1;
    while (at >= 0 && Digits[at] == '9') Digits[at--] = '0';
    if (at >= 0) {
        ++Digits[at];
        return at;
    }
    // Digits holds far more digits than a file has lines; saying so lets the
    // compiler see the move's size.
    if (DigitCount < 1 || DigitCount + 1 >= static_cast<int>(sizeof Digits)) std::abort();
    std::memmove(Digits + 1, Digits, static_cast<std::size_t>(DigitCount));
    Digits[0] = '1';
    ++DigitCount;
    return -1;
}

// The move from the cell after the last digit to the end of the text: the
// shorter of a move right and an absolute placement.
char* AppendMoveToEnd(char* out) {
    const int textEnd = Prefix + DigitCount + SuffixLength + 1;  // the column after the text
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
    const int firstDigit = changed < 0 ? 0 : changed;
    out = AppendText(out, std::string_view(Digits + firstDigit,
                                           static_cast<std::size_t>(DigitCount - firstDigit)));
    if (changed < 0) {
        // A longer number moves the rest of the text.
        out = AppendText(out, Suffix);
        out = AppendText(out, "\x1b[m");
    } else {
        out = AppendText(out, "\x1b[m");
        out = AppendMoveToEnd(out);
    }
    WriteAll(std::string_view(Update, static_cast<std::size_t>(out - Update)));
}

// All the digits and the rest of the text, saving the cursor on the last
// digit's cell, in the colour the text is written in.
char* AppendTextSavingLastDigit(char* out) {
    out = AppendText(out, std::string_view(Digits, static_cast<std::size_t>(DigitCount - 1)));
    out = AppendText(out, "\x1b\x37");
    out = AppendText(out, std::string_view(Digits + DigitCount - 1, 1));
    out = AppendText(out, Suffix);
    return AppendText(out, "\x1b[m");
}

void ShowProgressRestored(bool first) {
    char* out = Update;
    if (first) {
        out = AppendText(out, "\x1b[5;1H\x1b[91mProcessing line #");
        out = AppendTextSavingLastDigit(out);
    } else {
        const int savedDigit = DigitCount - 1;
        const int changed = CountUp();
        out = AppendText(out, "\x1b\x38");
        if (changed >= 0) {
            out = AppendMoveLeft(out, savedDigit - changed);
            out = AppendText(out, std::string_view(Digits + changed,
                                                   static_cast<std::size_t>(DigitCount - changed)));
            out = AppendText(out, "\x1b[m");
            out = AppendMoveToEnd(out);
        } else {
            // A longer number moves the last digit and the rest of the text
            // one cell right.
            out = AppendMoveLeft(out, savedDigit);
            out = AppendTextSavingLastDigit(out);
        }
    }
    WriteAll(std::string_view(Update, static_cast<std::size_t>(out - Update)));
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
    Prefix = 17;  // "Processing line #"
    Suffix = " of " + name + "...";
    SuffixLength = static_cast<int>(Suffix.size());
    if (Suffix.size() > 400) {
        std::fprintf(stderr, "%s: name too long for one row\n", argv[0]);
        return 2;
    }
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
    WriteAll("\r\n\r\n\x1b[93m" + std::to_string(lineNumber) + " lines\x1b[m\r\n");
    return 0;
}
