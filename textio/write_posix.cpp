#include "textio/write_posix.h"

#include <unistd.h>

#include <cerrno>

#include "textio/io_error.h"

int WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written <= 0) {
            if (written < 0 && errno == EINTR) {
                if (WhileCallWaits != nullptr) WhileCallWaits(false);
                continue;
            }
            return written < 0 ? errno : EIO;
        }
        const auto taken = static_cast<std::size_t>(written);
        if (taken == bytes.size()) return 0;
        // A signal cut the write short once the descriptor took these.
        bytes.remove_prefix(taken);
        if (WhileCallWaits != nullptr) WhileCallWaits(true);
    }
    return 0;
}
