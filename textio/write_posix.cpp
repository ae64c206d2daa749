#include "textio/write_posix.h"

#include <unistd.h>

#include <cerrno>

#include "textio/io_error.h"

namespace {

// After a write that did not take every byte: on through partial writes and
// interruptions, the hook called after each. Out of line, so that the write
// of every update stays a call and a compare.
[[gnu::noinline, gnu::cold]] int WriteRest(int descriptor, std::string_view bytes, ssize_t written) {
    for (;;) {
        if (written <= 0) {
            if (written < 0 && errno == EINTR) {
                if (WhileCallWaits != nullptr) WhileCallWaits(false);
            } else {
                return written < 0 ? errno : EIO;
            }
        } else {
            // A signal cut the write short once the descriptor took these.
            bytes.remove_prefix(static_cast<std::size_t>(written));
            if (bytes.empty()) return 0;
            if (WhileCallWaits != nullptr) WhileCallWaits(true);
        }
        written = write(descriptor, bytes.data(), bytes.size());
    }
}

}  // namespace

int WriteAll(int descriptor, std::string_view bytes) {
    if (bytes.empty()) return 0;
    const ssize_t written = write(descriptor, bytes.data(), bytes.size());
    if (written == static_cast<ssize_t>(bytes.size())) [[likely]]
        return 0;
    return WriteRest(descriptor, bytes, written);
}
