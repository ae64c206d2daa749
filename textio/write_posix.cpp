#include "textio/write_posix.h"

#include <unistd.h>

#include <cerrno>

int WriteAll(int descriptor, std::string_view bytes, volatile std::sig_atomic_t* writesTaken) {
    while (!bytes.empty()) {
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(written));
        if (writesTaken != nullptr) *writesTaken = *writesTaken + 1;
    }
    return 0;
}
