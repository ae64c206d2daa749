// Runs a program several times and prints the medians of its wall, user and
// system time, its peak resident set, and the bytes it wrote to standard
// output, which the driver reads as fast as it can: from a pipe, or with
// --pty from the master side of a pseudo-terminal of the given size that is
// the program's standard input, output, error and controlling terminal.
// It also prints its own CPU time per wall second (busy), to show that the
// reading side is not what limits the program.
//
//   zorvik_bench_drive [--runs N] [--pty COLUMNS ROWS] [--tail FILE] [--output FILE] -- PROGRAM ARGS...
// --tail saves the last 4096 bytes of the last run's output; --output saves
// all of it (to compare two programs' bytes).
// Output: one line of key=value fields.

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Run {
    double wall = 0;
    double user = 0;
    double system = 0;
    double busy = 0;
    long rssKib = 0;
    long long bytes = 0;
    int status = 0;
};

double Seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

double CpuSeconds(const rusage& usage) { return Seconds(usage.ru_utime) + Seconds(usage.ru_stime); }

std::string Tail;
std::FILE* Output = nullptr;

Run RunOnce(char** program, bool pty, int columns, int rows) {
    int readSide = -1;
    int writeSide = -1;
    if (pty) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        if (openpty(&readSide, &writeSide, nullptr, nullptr, &size) != 0) {
            std::perror("openpty");
            std::exit(1);
        }
    } else {
        int ends[2];
        if (pipe(ends) != 0) {
            std::perror("pipe");
            std::exit(1);
        }
        readSide = ends[0];
        writeSide = ends[1];
    }
    rusage selfBefore{};
    getrusage(RUSAGE_SELF, &selfBefore);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(readSide);
        if (pty) {
            setsid();
            ioctl(writeSide, TIOCSCTTY, 0);
            dup2(writeSide, STDIN_FILENO);
            dup2(writeSide, STDERR_FILENO);
        } else {
            const int null = open("/dev/null", O_RDONLY);
            dup2(null, STDIN_FILENO);
        }
        dup2(writeSide, STDOUT_FILENO);
        if (writeSide > STDERR_FILENO) close(writeSide);
        execvp(program[0], program);
        std::perror(program[0]);
        _exit(127);
    }
    close(writeSide);
    Run run;
    std::vector<char> buffer(1 << 16);
    Tail.clear();
    for (;;) {
        const ssize_t got = read(readSide, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // a pty's master reads EIO once the program is gone
        run.bytes += got;
        if (Output != nullptr) std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), Output);
        Tail.append(buffer.data(), static_cast<std::size_t>(got));
        if (Tail.size() > 8192) Tail.erase(0, Tail.size() - 4096);
    }
    rusage usage{};
    wait4(child, &run.status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    close(readSide);
    rusage selfAfter{};
    getrusage(RUSAGE_SELF, &selfAfter);
    run.wall = std::chrono::duration<double>(end - start).count();
    run.user = Seconds(usage.ru_utime);
    run.system = Seconds(usage.ru_stime);
    run.rssKib = usage.ru_maxrss;
    run.busy = (CpuSeconds(selfAfter) - CpuSeconds(selfBefore)) / run.wall;
    if (Tail.size() > 4096) Tail.erase(0, Tail.size() - 4096);
    return run;
}

template <typename Field>
double Median(std::vector<Run> runs, Field field) {
    std::sort(runs.begin(), runs.end(), [&](const Run& a, const Run& b) { return field(a) < field(b); });
    const std::size_t middle = runs.size() / 2;
    if (runs.size() % 2 == 1) return field(runs[middle]);
    return (field(runs[middle - 1]) + field(runs[middle])) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    bool pty = false;
    int columns = 80;
    int rows = 24;
    const char* tailFile = nullptr;
    const char* outputFile = nullptr;
    int index = 1;
    for (; index < argc && std::strcmp(argv[index], "--") != 0; ++index) {
        if (std::strcmp(argv[index], "--runs") == 0 && index + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++index]));
        } else if (std::strcmp(argv[index], "--pty") == 0 && index + 2 < argc) {
            pty = true;
            columns = std::atoi(argv[++index]);
            rows = std::atoi(argv[++index]);
        } else if (std::strcmp(argv[index], "--tail") == 0 && index + 1 < argc) {
            tailFile = argv[++index];
        } else if (std::strcmp(argv[index], "--output") == 0 && index + 1 < argc) {
            outputFile = argv[++index];
        } else {
            break;
        }
    }
    if (index + 1 >= argc || std::strcmp(argv[index], "--") != 0) {
        std::fprintf(
            stderr,
            "usage: %s [--runs N] [--pty COLUMNS ROWS] [--tail FILE] [--output FILE] -- PROGRAM ARGS...\n",
            argv[0]);
        return 2;
    }
    char** program = argv + index + 1;
    std::vector<Run> results;
    int failed = 0;
    for (int run = 0; run < runs; ++run) {
        if (outputFile != nullptr) {
            if (Output != nullptr) std::fclose(Output);
            Output = std::fopen(outputFile, "wb");
            if (Output == nullptr) {
                std::perror(outputFile);
                return 1;
            }
        }
        results.push_back(RunOnce(program, pty, columns, rows));
        if (!WIFEXITED(results.back().status) || WEXITSTATUS(results.back().status) != 0) ++failed;
    }
    if (Output != nullptr && std::fclose(Output) != 0) {
        std::perror(outputFile);
        return 1;
    }
    if (tailFile != nullptr) {
        if (std::FILE* out = std::fopen(tailFile, "wb")) {
            std::fwrite(Tail.data(), 1, Tail.size(), out);
            std::fclose(out);
        }
    }
    std::printf("wall=%.4f user=%.4f sys=%.4f rss_kib=%.0f bytes=%.0f busy=%.3f failed=%d\n",
                Median(results, [](const Run& r) { return r.wall; }),
                Median(results, [](const Run& r) { return r.user; }),
                Median(results, [](const Run& r) { return r.system; }),
                Median(results, [](const Run& r) { return static_cast<double>(r.rssKib); }),
                Median(results, [](const Run& r) { return static_cast<double>(r.bytes); }),
                Median(results, [](const Run& r) { return r.busy; }), failed);
    return 0;
}
