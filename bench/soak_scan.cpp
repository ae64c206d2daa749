// The scan of a real file on a memory screen: what the terminal would show
// at the end, for files too large to run on a pseudo-terminal. Prints the
// last progress text, the report, the exit status of the scan, the number
// of updates and the peak memory.
//
//   soak_scan FILE WORD

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/program.h"
#include "console/console.h"
#include "console/device.h"
#include "tests/support/memory_device.h"

std::string FileName;
std::string TargetWord;

namespace {

// The console layer's grid lives as long as the process, so the device can
// keep a pointer to it; copying it on every update would cost more than the
// scan itself.
const Grid* Shown = nullptr;
long long Shows = 0;

}  // namespace

DeviceMeasure OpenDevice() {
    DeviceMeasure measure;
    measure.kind = DeviceKind::Screen;  // so that every update reaches the device
    measure.columns = 80;
    measure.rows = 24;
    return measure;
}

void ShowOnDevice(const Grid& grid) {
    Shown = &grid;
    ++Shows;
}

void WhileCallWaitsOnDevice(const Grid&, bool) {}
void WritePlainOnDevice(std::string_view) {}
void WakeDeviceAfter(int) {}
int DeviceWriteFailure() { return 0; }
void CloseDevice(const Grid&) {}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: soak_scan FILE WORD\n");
        return 64;
    }
    StartConsole();
    FileName = argv[1];
    TargetWord = argv[2];
    const auto start = std::chrono::steady_clock::now();
    const int status = RunScan();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Rows 5 and 7 of the screen: the grid's 4 and 6.
    const std::string progress = Shown != nullptr ? RowText(*Shown, 4) : std::string();
    const std::string report = Shown != nullptr ? RowText(*Shown, 6) : std::string();
    std::printf("progress: %s\nreport: %s\nstatus: %d\nupdates: %lld\nseconds: %.1f\npeak_rss_kb: %ld\n",
                progress.c_str(), report.c_str(), status, Shows, seconds, usage.ru_maxrss);
    return 0;
}
