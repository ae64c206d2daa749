// The command-line splitter on any raw text, against the plain model below:
// no fault, at most two arguments, none empty, none holding a double quote,
// and the same arguments as the model. The same input, cut at its NUL bytes,
// is an argument list as POSIX hands it over. Arguments are kept whole,
// however long.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool Separates(char byte) {
    const auto value = static_cast<std::uint8_t>(byte);
    return value >= 0x01 && value <= 0x20;
}

// The splitting rules one byte at a time: a double quote flips between
// quoted and not, a separator outside quotes ends a token. The program name
// is skipped (or one leading separator byte, when there is none), empty
// pairs of quotes between arguments are no argument, and an empty token
// ends the list.
std::vector<std::string> ModelSplit(std::string_view line) {
    std::vector<std::string> arguments;
    std::size_t at = 0;
    if (!line.empty() && Separates(line[0])) {
        at = 1;
    } else {
        bool quoted = false;
        while (at < line.size() && (quoted || !Separates(line[at]))) {
            if (line[at] == '"') quoted = !quoted;
            ++at;
        }
        if (at == line.size()) return arguments;
        ++at;
    }
    while (arguments.size() < 2) {
        while (at < line.size()) {
            if (Separates(line[at])) {
                ++at;
            } else if (line[at] == '"' && at + 1 < line.size() && line[at + 1] == '"') {
                at += 2;
            } else {
                break;
            }
        }
        if (at == line.size()) break;
        std::string token;
        bool quoted = false;
        while (at < line.size() && (quoted || !Separates(line[at]))) {
            if (line[at] == '"') {
                quoted = !quoted;
            } else {
                token.push_back(line[at]);
            }
            ++at;
        }
        if (token.empty()) break;
        arguments.push_back(token);
    }
    return arguments;
}

void CheckArguments(const CommandLineArguments& got, const std::vector<std::string>& wanted,
                    const std::string& what) {
    FUZZ_CHECK(got.count >= 0 && got.count <= 2, what + ": " + std::to_string(got.count) + " arguments");
    FUZZ_CHECK(static_cast<std::size_t>(got.count) == wanted.size(),
               what + ": " + std::to_string(got.count) + " arguments, the model's " +
                   std::to_string(wanted.size()));
    for (int index = 1; index <= 2; ++index) {
        const std::string argument = ArgumentText(got, index);
        if (index > got.count) {
            FUZZ_CHECK(argument.empty(), what + ": argument " + std::to_string(index) + " past the count");
            continue;
        }
        const std::string& expected = wanted[static_cast<std::size_t>(index - 1)];
        FUZZ_CHECK(!argument.empty(), what + ": argument " + std::to_string(index) + " empty");
        // Whole, however long.
        FUZZ_CHECK(argument == expected, what + ": argument " + std::to_string(index) + " is \"" +
                                             Printable(argument) + "\", the model's \"" + Printable(expected) +
                                             "\"");
    }
    FUZZ_CHECK(ArgumentText(got, 0).empty() && ArgumentText(got, 3).empty(),
               what + ": an argument outside 1-2");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);

    const CommandLineArguments split = SplitCommandLine(line);
    const std::vector<std::string> wanted = ModelSplit(line);
    CheckArguments(split, wanted, "split");
    for (int index = 1; index <= split.count; ++index) {
        FUZZ_CHECK(ArgumentText(split, index).find('"') == std::string::npos,
                   "split: argument " + std::to_string(index) + " holds a double quote");
    }

    // As an argument list: NUL ends each argument, empty ones are dropped.
    std::vector<std::string> parts(1);
    for (const char byte : line) {
        if (byte == '\0') {
            parts.emplace_back();
        } else {
            parts.back().push_back(byte);
        }
    }
    std::vector<const char*> list;
    std::vector<std::string> listed;
    for (const std::string& part : parts) {
        list.push_back(part.c_str());
        if (!part.empty() && listed.size() < 2) listed.push_back(part);
    }
    CheckArguments(ArgumentsFromList(static_cast<int>(list.size()), list.data()), listed, "list");
    return 0;
}
