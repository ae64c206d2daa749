// Test launcher, a Windows program of the test suite. It prepares the
// console and the files the way a test needs, runs a command on the same
// console, waits for it and ends with its exit status:
//
//   zorvik_launch.exe [OPTION]... COMMAND...
//
//   --fill HH         every cell of the screen buffer gets the character HH
//                     (hex), so a test can see which cells the command left
//   --at COLUMN ROW   the console cursor goes to that cell (1-based)
//   --paint HH        the cell under the console cursor gets the attribute
//                     HH (hex); the options act in the order given
//   --hold PATH       PATH stays open for writing, shared for reading and
//                     writing, while the command runs
//   --lock PATH       PATH stays open for writing and shared with nobody
//   --serve NAME FILE a named pipe \\.\pipe\NAME hands the bytes of FILE to
//                     the first process that opens it, then closes
//   --serve-and-hold NAME FILE
//                     the same, but the pipe stays open once the bytes are
//                     out, until the command has ended: a read past them
//                     waits
//   --read-only-output
//                     the command's standard output is the console's screen
//                     buffer opened for reading only (CONOUT$ with
//                     GENERIC_READ), so that every write to it fails; its
//                     standard input and error stay the launcher's
//   --code-page CP    the console's output code page becomes CP
//   --arguments FILE  the bytes of FILE follow COMMAND as they are (below)
//   --dump FILE       afterwards the screen buffer as the command left it
//                     goes to FILE (below); FILE is made, empty, as soon as
//                     the option is read
//
// COMMAND is the rest of the command line, passed on as typed. Wine hands a
// Windows program Unix paths as they were typed; a path that begins with '/'
// (the command's program or a PATH or FILE above) is used through drive Z:,
// which wine maps to the Unix root.
//
// Wine makes a Windows program's command line out of the Unix arguments it
// is given, quoting each one the way the C runtime splits them again: a
// blank, a tab or a double quote in an argument comes out quoted or escaped.
// A test that needs one exact command line puts its tail into a file for
// --arguments; CreateProcessA hands the whole line to the command unchanged.
//
// On a loaded machine wine now and then fails the CreateProcessA of the
// command with ERROR_INTERNAL_ERROR: the new process ended before it had
// finished starting, before any of its own code ran. Nothing was drawn then,
// so the launcher starts it again, a few times at most; every other failure,
// and whatever the command does once it runs, is the test's to see. Wine may
// also start the launcher itself without its console; it then ends at once
// with status 122, before it makes the dump file, so that the test knows it
// never began.
//
// A console control event does not end the launcher, so the status it hands
// back is always the command's own. When standard error is not a console the
// whole status also goes there as "exit 0x%08X\n": the Unix side sees only
// its low byte.
//
// The dump, read back with ReadConsoleOutputA: a first line
// "size COLUMNS ROWS cursor COLUMN ROW" (1-based cursor), then for each row
// one line of the cells' characters as bytes, then for each row one line of
// their attributes as two hex digits per cell.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

BOOL WINAPI LeaveEventToCommand(DWORD) { return TRUE; }

// Starts of the command that wine's own failure (above) may take.
constexpr int MostStarts = 5;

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

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "zorvik_launch: %s failed (error %lu)\n", what, GetLastError());
    std::exit(120);
}

[[noreturn]] void Usage(const char* problem) {
    std::fprintf(stderr, "zorvik_launch: %s\n", problem);
    std::exit(121);
}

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

unsigned long Number(const std::string& text, int base, unsigned long limit) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, base);
    if (text.empty() || *end != '\0' || value > limit) Usage("bad number in an option");
    return value;
}

struct PipeService {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    std::string bytes;
    bool hold = false;  // the pipe stays open after the bytes
};

// Waits for the one client, hands it the bytes and closes the pipe: the
// client's next read then fails with ERROR_BROKEN_PIPE. A held pipe is
// closed by the launcher's end instead.
DWORD WINAPI ServePipe(LPVOID parameter) {
    auto* service = static_cast<PipeService*>(parameter);
    if (ConnectNamedPipe(service->pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
        DWORD written = 0;
        WriteFile(service->pipe, service->bytes.data(), static_cast<DWORD>(service->bytes.size()), &written,
                  nullptr);
        FlushFileBuffers(service->pipe);
    }
    if (!service->hold) CloseHandle(service->pipe);
    return 0;
}

// A standard handle of the launcher as the command inherits it.
HANDLE InheritableCopy(DWORD which) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(which), GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
        Fail("DuplicateHandle");
    }
    return copy;
}

std::string FileBytes(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) Usage("cannot read a file an option names");
    std::string bytes;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
    std::fclose(file);
    return bytes;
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
        SMALL_RECT region{0, static_cast<SHORT>(row), static_cast<SHORT>(columns - 1),
                          static_cast<SHORT>(row)};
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

HANDLE OpenForWriting(const std::string& path, DWORD share) {
    const HANDLE file = CreateFileA(WindowsPath(path).c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail("opening the file to hold");
    return file;
}

}  // namespace

int main() {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO console{};
    if (!GetConsoleScreenBufferInfo(output, &console)) {
        std::fprintf(stderr, "zorvik_launch: no console (error %lu)\n", GetLastError());
        std::exit(122);
    }
    std::string dumpPath;
    std::string argumentBytes;
    std::vector<HANDLE> heldFiles;
    PipeService service;
    bool readOnlyOutput = false;

    const char* rest = SkipToken(GetCommandLineA());
    for (std::string option = TokenText(rest); option.rfind("--", 0) == 0; option = TokenText(rest)) {
        rest = SkipToken(rest);
        if (option == "--read-only-output") {
            readOnlyOutput = true;
            continue;
        }
        const std::string first = TokenText(rest);
        if (first.empty()) Usage("an option lacks its value");
        rest = SkipToken(rest);
        if (option == "--dump") {
            dumpPath = WindowsPath(first);
            // Made empty at once: a test that finds no file knows that the
            // launcher never ran.
            std::FILE* file = std::fopen(dumpPath.c_str(), "wb");
            if (file == nullptr || std::fclose(file) != 0) Fail("making the dump file");
        } else if (option == "--fill") {
            CONSOLE_SCREEN_BUFFER_INFO info{};
            if (!GetConsoleScreenBufferInfo(output, &info)) Fail("GetConsoleScreenBufferInfo");
            DWORD filled = 0;
            if (!FillConsoleOutputCharacterA(output, static_cast<CHAR>(Number(first, 16, 0xFF)),
                                             static_cast<DWORD>(info.dwSize.X) * info.dwSize.Y, COORD{0, 0},
                                             &filled)) {
                Fail("FillConsoleOutputCharacterA");
            }
        } else if (option == "--at") {
            const std::string second = TokenText(rest);
            rest = SkipToken(rest);
            const COORD cell{static_cast<SHORT>(Number(first, 10, 0x7FFF) - 1),
                             static_cast<SHORT>(Number(second, 10, 0x7FFF) - 1)};
            if (!SetConsoleCursorPosition(output, cell)) Fail("SetConsoleCursorPosition");
        } else if (option == "--paint") {
            CONSOLE_SCREEN_BUFFER_INFO info{};
            if (!GetConsoleScreenBufferInfo(output, &info)) Fail("GetConsoleScreenBufferInfo");
            DWORD painted = 0;
            if (!FillConsoleOutputAttribute(output, static_cast<WORD>(Number(first, 16, 0xFF)), 1,
                                            info.dwCursorPosition, &painted) ||
                painted != 1) {
                Fail("FillConsoleOutputAttribute");
            }
        } else if (option == "--code-page") {
            if (!SetConsoleOutputCP(static_cast<UINT>(Number(first, 10, 0xFFFF)))) Fail("SetConsoleOutputCP");
        } else if (option == "--arguments") {
            argumentBytes = FileBytes(WindowsPath(first));
        } else if (option == "--hold") {
            heldFiles.push_back(OpenForWriting(first, FILE_SHARE_READ | FILE_SHARE_WRITE));
        } else if (option == "--lock") {
            heldFiles.push_back(OpenForWriting(first, 0));
        } else if (option == "--serve" || option == "--serve-and-hold") {
            service.hold = option == "--serve-and-hold";
            service.bytes = FileBytes(WindowsPath(TokenText(rest)));
            rest = SkipToken(rest);
            service.pipe = CreateNamedPipeA(("\\\\.\\pipe\\" + first).c_str(), PIPE_ACCESS_OUTBOUND,
                                            PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
            if (service.pipe == INVALID_HANDLE_VALUE) Fail("CreateNamedPipeA");
        } else {
            Usage("unknown option");
        }
    }
    if (*rest == '\0') Usage("no command");

    HANDLE server = nullptr;
    if (service.pipe != INVALID_HANDLE_VALUE) {
        server = CreateThread(nullptr, 0, ServePipe, &service, 0, nullptr);
        if (server == nullptr) Fail("CreateThread");
    }

    SetConsoleCtrlHandler(LeaveEventToCommand, TRUE);
    const std::string command = WindowsCommand(rest) + argumentBytes;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (readOnlyOutput) {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        startup.hStdOutput = CreateFileA("CONOUT$", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         &inherited, OPEN_EXISTING, 0, nullptr);
        if (startup.hStdOutput == INVALID_HANDLE_VALUE) Fail("opening CONOUT$ for reading");
        startup.hStdInput = InheritableCopy(STD_INPUT_HANDLE);
        startup.hStdError = InheritableCopy(STD_ERROR_HANDLE);
        startup.dwFlags = STARTF_USESTDHANDLES;
    }
    PROCESS_INFORMATION process{};
    for (int start = 1;; ++start) {
        // CreateProcessA may write into the line it is given.
        std::string line = command;
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                           &process)) {
            break;
        }
        if (GetLastError() != ERROR_INTERNAL_ERROR || start == MostStarts) Fail("CreateProcessA");
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    if (!GetExitCodeProcess(process.hProcess, &status)) Fail("GetExitCodeProcess");
    if (!dumpPath.empty() && !DumpScreenBuffer(output, dumpPath)) Fail("dumping the screen buffer");
    for (const HANDLE file : heldFiles) CloseHandle(file);
    // A command that never opened the pipe leaves the server waiting; the
    // launcher's end ends it.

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
