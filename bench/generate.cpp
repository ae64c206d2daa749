// Writes the benchmark's input: LINES lines of 3 to 15 short words, about half
// of which contain WORD. The same seed gives the same bytes on every machine:
// the numbers come from a fixed 64-bit generator, not from a library
// distribution whose results may differ between standard libraries.
//
//   zorvik_bench_generate FILE LINES WORD
// Prints the number of lines that contain WORD.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::uint64_t State = 0x5A4F52564B2D3038;  // fixed seed

std::uint64_t Next() {  // splitmix64
    std::uint64_t z = (State += 0x9E3779B97F4A7C15);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
}

int Below(int bound) { return static_cast<int>(Next() % static_cast<std::uint64_t>(bound)); }

// Short words of 2 to 8 lower-case letters, none of them 'q', so that no word
// and no run of words can hold the target word, which starts with 'q'.
std::vector<std::string> Vocabulary() {
    static constexpr char Letters[] = "abcdefghijklmnoprstuvwxyz";
    std::vector<std::string> words;
    for (int index = 0; index < 4096; ++index) {
        std::string word;
        const int length = 2 + Below(7);
        for (int letter = 0; letter < length; ++letter) word.push_back(Letters[Below(sizeof Letters - 1)]);
        words.push_back(word);
    }
    return words;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || argv[3][0] != 'q') {
        std::fprintf(stderr, "usage: %s FILE LINES WORD (WORD starts with q)\n", argv[0]);
        return 2;
    }
    const long lines = std::strtol(argv[2], nullptr, 10);
    const std::string target = argv[3];
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const std::vector<std::string> words = Vocabulary();
    long matching = 0;
    std::string line;
    for (long number = 0; number < lines; ++number) {
        const int count = 3 + Below(13);
        const int targetAt = Below(2) == 0 ? Below(count) : -1;
        line.clear();
        for (int word = 0; word < count; ++word) {
            if (word > 0) line.push_back(' ');
            line += word == targetAt ? target : words[static_cast<std::size_t>(Below(4096))];
        }
        line.push_back('\n');
        if (targetAt >= 0) ++matching;
        std::fwrite(line.data(), 1, line.size(), out);
    }
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%ld\n", matching);
    return 0;
}
