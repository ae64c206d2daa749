// Feeds files to a fuzz target's entry function, for the ordinary test suite:
// the seed corpus and every input that ever found a fault. No libFuzzer is
// needed; a failing check aborts the run.
//
//   <target>_replay DIRECTORY_OR_FILE...
//
// Every directory named must hold at least one file, so that a corpus that
// went missing fails rather than passing on nothing.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void Replay(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A copy of exactly the file's size, so that the sanitizers see a read past it.
    std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
    std::fprintf(stderr, "%s (%zu bytes)\n", path.c_str(), input.size());
    LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY_OR_FILE...\n", argv[0]);
        return 2;
    }
    int replayed = 0;
    for (int index = 1; index < argc; ++index) {
        const std::filesystem::path path = argv[index];
        if (std::filesystem::is_directory(path)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
            if (files.empty()) {
                std::fprintf(stderr, "%s holds no inputs\n", path.c_str());
                return 1;
            }
            std::sort(files.begin(), files.end());
            for (const auto& file : files) Replay(file);
            replayed += static_cast<int>(files.size());
        } else if (std::filesystem::is_regular_file(path)) {
            Replay(path);
            ++replayed;
        } else {
            std::fprintf(stderr, "%s: no such file or directory\n", path.c_str());
            return 1;
        }
    }
    std::printf("%d inputs replayed, no check failed\n", replayed);
    return 0;
}
