// Test launcher, a Windows program of the test suite:
//
//   zorvik_launch.exe [--dump FILE] ATTRIBUTE COMMAND...
//
// Paints the console cell under the cursor in ATTRIBUTE (two hex digits),
// then runs COMMAND (the rest of the command line, passed on as typed) on the
// same console, waits for it and ends with its exit status. A console
// control event does not end the launcher, so that the status it hands back
// is always the child's own. When standard error is not a console, the
// child's whole status also goes there in hex ("exit 0x...\n"): the Unix side
// sees only its low byte.
//
// With --dump, the launcher afterwards writes the screen buffer as the child
// left it to FILE, read back with ReadConsoleOutputA: a first line
// "size COLUMNS ROWS cursor COLUMN ROW" (1-based cursor), then for each row
// one line of the cells' characters as bytes, then for each row one line of
// their attributes as two hex digits per cell. A test can so check the
// console itself, apart from how a terminal shows it.

#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

BOOL WINAPI LeaveEventToChild(DWORD) { return TRUE; }

bool IsSeparator(char byte) { return byte > 0 && byte <= ' '; }

// Skips one token (quotes group blanks) and the separators after it.
const char* SkipToken(const char* text) {
    bool quoted = false;
    while (*text != '\0' && (quoted || !IsSeparator(*text))) {
        if (*text == '"') quoted = !quoted;
        ++text;
    }
    while (IsSeparator(*text)) ++text;
    return text;
}

void Fail(const char* what) {
    std::fprintf(stderr, "zorvik_launch: %s failed (error %lu)\n", what, GetLastError());
    std::exit(120);
}

// Wine hands a Windows program Unix paths as they were typed; a leading '/'
// names the same file through drive Z:, which wine maps to the Unix root.
std::string WindowsPath(std::string path) {
    if (path.empty() || path[0] != '/') return path;
    for (char& byte : path) {
        if (byte == '/') byte = '\\';
    }
    return "Z:" + path;
}

// The command with its program's path made a Windows path; the arguments
// stay as typed.
std::string WindowsCommand(const char* command) {
    const char* end = command;
    while (*end != '\0' && !IsSeparator(*end)) ++end;
    return WindowsPath(std::string(command, end)) + end;
}

bool DumpScreenBuffer(HANDLE output, const std::string& path) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output, &info)) return false;
    const int columns = info.dwSize.X;
    const int rows = info.dwSize.Y;
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(columns));
    std::string characters;
    std::string attributes;
    char hex[3];
    for (int row = 0; row < rows; ++row) {
        SMALL_RECT region{0, static_cast<SHORT>(row), static_cast<SHORT>(columns - 1), static_cast<SHORT>(row)};
        if (!ReadConsoleOutputA(output, cells.data(), COORD{static_cast<SHORT>(columns), 1}, COORD{0, 0},
                                &region)) {
            return false;
        }
        for (const CHAR_INFO& cell : cells) {
            characters += cell.Char.AsciiChar;
            std::snprintf(hex, sizeof hex, "%02X", cell.Attributes & 0xFF);
            attributes += hex;
        }
        characters += '\n';
        attributes += '\n';
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::fprintf(file, "size %d %d cursor %d %d\n", columns, rows, info.dwCursorPosition.X + 1,
                 info.dwCursorPosition.Y + 1);
    std::fwrite(characters.data(), 1, characters.size(), file);
    std::fwrite(attributes.data(), 1, attributes.size(), file);
    return std::fclose(file) == 0;
}

// The next token, without its quotes.
std::string TokenText(const char* text) {
    std::string token;
    bool quoted = false;
    for (; *text != '\0' && (quoted || !IsSeparator(*text)); ++text) {
        if (*text == '"') {
            quoted = !quoted;
        } else {
            token += *text;
        }
    }
    return token;
}

void Usage() {
    std::fprintf(stderr, "usage: zorvik_launch [--dump FILE] ATTRIBUTE COMMAND...\n");
    std::exit(121);
}

}  // namespace

int main() {
    const char* rest = SkipToken(GetCommandLineA());
    std::string dumpPath;
    if (TokenText(rest) == "--dump") {
        rest = SkipToken(rest);
        dumpPath = TokenText(rest);
        if (dumpPath.empty()) Usage();
        rest = SkipToken(rest);
    }
    char* attributeEnd = nullptr;
    const unsigned long attribute = std::strtoul(rest, &attributeEnd, 16);
    if (attributeEnd == rest || !IsSeparator(*attributeEnd) || attribute > 0xFF) Usage();
    rest = SkipToken(rest);
    if (*rest == '\0') Usage();

    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output, &info)) Fail("GetConsoleScreenBufferInfo");
    DWORD painted = 0;
    if (!FillConsoleOutputAttribute(output, static_cast<WORD>(attribute), 1, info.dwCursorPosition,
                                    &painted) ||
        painted != 1) {
        Fail("FillConsoleOutputAttribute");
    }

    SetConsoleCtrlHandler(LeaveEventToChild, TRUE);
    std::string command = WindowsCommand(rest);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        Fail("CreateProcessA");
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    if (!GetExitCodeProcess(process.hProcess, &status)) Fail("GetExitCodeProcess");
    if (!dumpPath.empty() && !DumpScreenBuffer(output, WindowsPath(dumpPath))) Fail("dumping the screen buffer");
    DWORD mode = 0;
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (!GetConsoleMode(error, &mode)) {
        char line[32];
        const int length = std::snprintf(line, sizeof line, "exit 0x%08lX\n", status);
        DWORD written = 0;
        WriteFile(error, line, static_cast<DWORD>(length), &written, nullptr);
    }
    ExitProcess(status);
}
