// The file calls on Windows. Error codes are GetLastError's, unchanged.

#include <windows.h>

#include <string>

#include "textio/file.h"
#include "textio/file_win32.h"

namespace {

HANDLE AsHandle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

FileResult LastFailure() { return FileResult{false, static_cast<int>(GetLastError())}; }

}  // namespace

FileResult OpenInputFile(const char* name, FileHandle& handle) {
    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.lpSecurityDescriptor = nullptr;
    inheritable.bInheritHandle = TRUE;
    // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
    const HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastFailure();
    handle = reinterpret_cast<FileHandle>(file);
    return FileResult{true, 0};
}

FileResult ReadInputFile(FileHandle handle, std::uint8_t* buffer, int capacity, int& count) {
    DWORD got = 0;
    if (!ReadFile(AsHandle(handle), buffer, static_cast<DWORD>(capacity), &got, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE) {  // the writing end closed: a plain end
            count = 0;
            return FileResult{true, 0};
        }
        return FileResult{false, static_cast<int>(error)};
    }
    count = static_cast<int>(got);
    return FileResult{true, 0};
}

FileResult CloseInputFile(FileHandle handle) {
    if (!CloseHandle(AsHandle(handle))) return LastFailure();
    return FileResult{true, 0};
}

std::string SystemErrorText(int code) {
    char text[512];
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' || reason.back() == ' ' ||
                               reason.back() == '\t')) {
        reason.pop_back();
    }
    if (reason.empty()) return "system error " + std::to_string(static_cast<DWORD>(code));
    // FormatMessageA speaks the ANSI code page, the console shows bytes in its
    // output code page. The words are meant for the console also when they
    // go to standard error (standard output redirected), as every console
    // program's output is; without a console they stay as they are.
    return RecodeText(reason, GetACP(), GetConsoleOutputCP());
}

std::string RecodeText(std::string_view text, unsigned from, unsigned to) {
    std::string unchanged(text);
    if (text.empty() || from == 0 || to == 0 || from == to) return unchanged;
    const int size = static_cast<int>(text.size());
    const int wideLength = MultiByteToWideChar(from, 0, text.data(), size, nullptr, 0);
    if (wideLength <= 0) return unchanged;
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(from, 0, text.data(), size, wide.data(), wideLength);
    // UTF-8 and UTF-7 lack no character and refuse a default one.
    const char* question = "?";
    int length = WideCharToMultiByte(to, 0, wide.data(), wideLength, nullptr, 0, question, nullptr);
    if (length <= 0) {
        question = nullptr;
        length = WideCharToMultiByte(to, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    }
    if (length <= 0) return unchanged;
    std::string recoded(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(to, 0, wide.data(), wideLength, recoded.data(), length, question, nullptr);
    return recoded;
}
