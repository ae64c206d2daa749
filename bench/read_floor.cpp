// The least a scan may do with standard output not a console: read the file
// in 128-byte blocks, one read per block, to the end, and find every line end
// (LF). It keeps no line text, drops no CR, does not stop at Ctrl-Z and
// matches nothing. Prints the number of line ends.
//
//   zorvik_bench_read_floor FILE

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const int file = open(argv[1], O_RDONLY);
    if (file < 0) {
        std::perror(argv[1]);
        return 1;
    }
    char block[128];
    long lineEnds = 0;
    for (;;) {
        const ssize_t got = read(file, block, sizeof block);
        if (got <= 0) break;
        const char* at = block;
        const char* end = block + got;
        while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) !=
               nullptr) {
            ++lineEnds;
            ++at;
        }
    }
    close(file);
    std::printf("%ld\n", lineEnds);
    return 0;
}
