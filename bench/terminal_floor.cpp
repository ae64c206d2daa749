// The least a scan may write to a terminal: the same 128-byte reads and line
// ends as the read floor, and for every line, before the next one is taken,
// one write that brings the progress line up to date: an absolute placement on
// the first cell that changed, the colour, the cells from there to the last
// one that changed, a colour reset, and the cursor back to the end of the text
// (by the shorter of a relative and an absolute move). Around the scan it
// clears the screen and writes the title, and at the end a count line (of
// line ends, not of matches), so that a terminal shows about what zorvik
// shows. It keeps no grid, matches nothing, drops no CR, does not stop at
// Ctrl-Z, and assumes the progress text fits on one row.
//
//   zorvik_bench_terminal_floor FILE

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int ProgressRow = 5;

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

void AppendNumber(std::string& out, long value) { out += std::to_string(value); }

void AppendPlacement(std::string& out, int column) {
    out += "\x1b[";
    AppendNumber(out, ProgressRow);
    out.push_back(';');
    AppendNumber(out, column);
    out.push_back('H');
}

std::string Shown;  // the progress text on the terminal
std::string Text;
std::string Update;

void ShowProgress(long lineNumber, const std::string& name) {
    Text = "Processing line #";
    AppendNumber(Text, lineNumber);
    Text += " of ";
    Text += name;
    Text += "...";
    std::size_t first = 0;
    while (first < Shown.size() && first < Text.size() && Shown[first] == Text[first]) ++first;
    std::size_t last = Text.size();
    while (last > first && last <= Shown.size() && Shown[last - 1] == Text[last - 1]) --last;
    Update.clear();
    AppendPlacement(Update, static_cast<int>(first) + 1);
    Update += "\x1b[91m";
    Update.append(Text, first, last - first);
    Update += "\x1b[m";
    if (last != Text.size()) {
        const int distance = static_cast<int>(Text.size() - last);
        std::string relative = "\x1b[" + std::to_string(distance) + "C";
        std::string absolute;
        AppendPlacement(absolute, static_cast<int>(Text.size()) + 1);
        Update += relative.size() <= absolute.size() ? relative : absolute;
    }
    WriteAll(Update);
    Shown = Text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const int file = open(argv[1], O_RDONLY);
    if (file < 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::string name = argv[1];
    for (char& byte : name) {
        if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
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
            const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
            if (lineEnd == nullptr) {
                lineOpen = true;
                break;
            }
            lineOpen = false;
            ShowProgress(++lineNumber, name);
            at = lineEnd + 1;
        }
    }
    if (lineOpen) ShowProgress(++lineNumber, name);
    close(file);
    WriteAll("\r\n\r\n\x1b[93m" + std::to_string(lineNumber) + " lines\x1b[m\r\n");
    return 0;
}
