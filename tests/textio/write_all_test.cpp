// WriteAll on a descriptor that takes less than it is given: a pipe whose
// writer is interrupted by a signal once some bytes went through.

#include "textio/write_posix.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/expected_texts.h"
#include "tests/support/interrupting_signal.h"

namespace {

int BytesInPipe(int readEnd) {
    int count = 0;
    if (ioctl(readEnd, FIONREAD, &count) != 0) return -1;
    return count;
}

std::string ReadToEnd(int descriptor) {
    std::string bytes;
    char chunk[4096];
    for (;;) {
        const ssize_t count = read(descriptor, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return bytes;
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
}

TEST(WriteAll, GoesOnAfterAWriteASignalCutShort) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0) << std::strerror(errno);
    const int readEnd = ends[0];
    const int writeEnd = ends[1];
    // The smallest pipe there is: one page. A write of more cannot finish
    // until the test reads.
    const int capacity = fcntl(writeEnd, F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0) << std::strerror(errno);
    const std::string sent = Pattern(16 * capacity + 77);

    InterruptingSignal signal;
    ASSERT_TRUE(signal.Installed());
    SignalsHandled = 0;
    std::thread writer([&] {
        WriteAll(writeEnd, sent);
        close(writeEnd);
    });

    // The pipe is full only while the first write, far larger, is still
    // inside the system: the signal cuts it short at what went through.
    int filled = 0;
    while ((filled = BytesInPipe(readEnd)) >= 0 && filled < capacity) std::this_thread::yield();
    ASSERT_EQ(filled, capacity);
    ASSERT_EQ(pthread_kill(writer.native_handle(), SIGUSR1), 0);

    const std::string received = ReadToEnd(readEnd);
    writer.join();
    close(readEnd);
    EXPECT_EQ(SignalsHandled.load(), 1);
    ASSERT_EQ(received.size(), sent.size()) << "bytes lost after the short write";
    EXPECT_TRUE(received == sent) << "the bytes came in another order";
}

}  // namespace
