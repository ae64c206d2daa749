/*
 * Pushes a byte view through write, trimming what was taken until nothing remains.
 */
#include "textio/write_posix.h"

#include <unistd.h>

#include <cerrno>

int WriteAll(int descriptor, std::string_view bytes, volatile std::sig_atomic_t* writesCutShort) {
    while (!bytes.empty()) {
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written <= 0) {
            // An interrupted write took no bytes, so the same view is retried uncounted.
            if (written < 0 && errno == EINTR) continue;
            return written < 0 ? errno : EIO;
        }
        const auto taken = static_cast<std::size_t>(written);
        // Leaves before the counter: 10 of 10 taken is not a short write, 4 of 10 is.
        if (taken == bytes.size()) return 0;
        bytes.remove_prefix(taken);
        if (writesCutShort != nullptr) *writesCutShort = *writesCutShort + 1;
    }
    return 0;
}
