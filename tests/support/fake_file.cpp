/*
 * Serves one file from memory through the open, read and close calls, all of which act on the
 * shared FakeFile. A test calls ResetFakeFile first and sets failures and limits after it, since
 * the reset wipes them; the counts and misuses are then there to check.
 */
#include "tests/support/fake_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "textio/file.h"

FakeFileLayer FakeFile;

namespace {

// The handle the fake hands out; any other value is a caller's mistake.
constexpr FileHandle OpenHandle = 42;

}  // namespace

void ResetFakeFile(const std::string& content) {
    FakeFile = FakeFileLayer{};
    FakeFile.content = content;
}

FileResult OpenInputFile(const char* name, FileHandle& handle) {
    ++FakeFile.openCalls;
    FakeFile.openedName = name;
    // A failed open leaves `handle` unset and the file's state as it was.
    if (FakeFile.openError != 0) return FileResult{false, FakeFile.openError};
    if (FakeFile.isOpen) ++FakeFile.misuses;
    FakeFile.isOpen = true;
    FakeFile.position = 0;
    handle = OpenHandle;
    return FileResult{true, 0};
}

FileResult ReadInputFile(FileHandle handle, std::uint8_t* buffer, int capacity, int& count) {
    // Recorded before any check, so the list's size is this read's 1-based number; refused and
    // interrupted reads count too.
    FakeFile.readCapacities.push_back(capacity);
    if (handle != OpenHandle || !FakeFile.isOpen) {
        ++FakeFile.misuses;
        return FileResult{false, EBADF};
    }
    if (FakeFile.interruptions > 0) {
        --FakeFile.interruptions;
        return FileResult{false, EINTR, true};
    }
    if (static_cast<int>(FakeFile.readCapacities.size()) == FakeFile.failingRead) {
        return FileResult{false, FakeFile.readError};
    }
    std::size_t wanted = static_cast<std::size_t>(std::max(capacity, 0));
    if (FakeFile.bytesPerRead > 0) wanted = std::min(wanted, static_cast<std::size_t>(FakeFile.bytesPerRead));
    if (!FakeFile.readLimits.empty()) {
        // With limits {3, 1}, reads 1, 2 and 3 bring at most 3, 1 and 3 bytes.
        const std::size_t turn = (FakeFile.readCapacities.size() - 1) % FakeFile.readLimits.size();
        wanted = std::min(wanted, static_cast<std::size_t>(std::max(FakeFile.readLimits[turn], 1)));
    }
    const std::size_t left = FakeFile.content.size() - FakeFile.position;
    const std::size_t given = std::min(wanted, left);
    std::memcpy(buffer, FakeFile.content.data() + FakeFile.position, given);
    FakeFile.position += given;
    // At the end of the content this is 0, and the read still succeeds.
    count = static_cast<int>(given);
    return FileResult{true, 0};
}

FileResult CloseInputFile(FileHandle handle) {
    ++FakeFile.closeCalls;
    if (handle != OpenHandle || !FakeFile.isOpen) {
        ++FakeFile.misuses;
        return FileResult{false, EBADF};
    }
    // Closed even when closeError is reported, so closing again counts as a misuse.
    FakeFile.isOpen = false;
    if (FakeFile.closeError != 0) return FileResult{false, FakeFile.closeError};
    return FileResult{true, 0};
}

std::string SystemErrorText(int code) { return std::strerror(code); }
