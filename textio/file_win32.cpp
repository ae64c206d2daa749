// The file calls on Windows. Error codes are GetLastError's, unchanged.

#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "textio/file.h"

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
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() &&
           (reason.back() == '\r' || reason.back() == '\n' || reason.back() == ' ' || reason.back() == '\t')) {
        reason.pop_back();
    }
    if (reason.empty()) reason = "system error " + std::to_string(static_cast<DWORD>(code));
    return reason;
}
