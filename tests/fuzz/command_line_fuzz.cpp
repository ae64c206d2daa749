// The command-line splitter on any raw text, against the state machine
// below: no fault, at most two arguments, none empty, the same arguments as
// the model, and the same again when they are split once more, each written
// in quotes. The same input, cut at its NUL bytes,
// is an argument list as POSIX hands it over. Arguments are kept whole,
// however long.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// What a byte is to the splitting rules: 0x01-0x20 separate, a double quote
// groups, every other byte (NUL and 0x80-0xFF included) is text.
enum class ByteClass { Separator, Quote, Text };

ByteClass ClassOf(char byte) {
    const auto value = static_cast<std::uint8_t>(byte);
    if (value >= 0x01 && value <= 0x20) return ByteClass::Separator;
    return byte == '"' ? ByteClass::Quote : ByteClass::Text;
}

// Where the reading of the command line stands.
enum class Place {
    LineStart,      // nothing read yet
    Name,           // in the program's name
    NameQuoted,     // in a quoted section of the program's name
    Between,        // before an argument: separators and empty pairs pass
    BetweenQuote,   // a quote before an argument: a pair, or a section opens
    Argument,       // in an argument
    ArgumentQuoted  // in a quoted section of an argument
};

// The splitting rules as one pass of a state machine over the whole line,
// each byte taken by its class alone. The name's ending separator and a
// leading separator both lead to Between, where any further separators are
// skipped anyway. An argument is kept when a separator or the end of the
// line ends it; only a lone quote at the very end makes an empty one, and
// that ends the list.
std::vector<std::string> ModelSplit(std::string_view line) {
    std::vector<std::string> arguments;
    std::string argument;
    Place place = Place::LineStart;
    for (const char byte : line) {
        if (arguments.size() == 2) break;
        const ByteClass kind = ClassOf(byte);
        switch (place) {
            case Place::LineStart:
                place = kind == ByteClass::Separator ? Place::Between
                        : kind == ByteClass::Quote   ? Place::NameQuoted
                                                     : Place::Name;
                break;
            case Place::Name:
                if (kind == ByteClass::Separator) place = Place::Between;
                if (kind == ByteClass::Quote) place = Place::NameQuoted;
                break;
            case Place::NameQuoted:
                if (kind == ByteClass::Quote) place = Place::Name;
                break;
            case Place::Between:
                if (kind == ByteClass::Quote) place = Place::BetweenQuote;
                if (kind == ByteClass::Text) {
                    argument.push_back(byte);
                    place = Place::Argument;
                }
                break;
            case Place::BetweenQuote:
                if (kind == ByteClass::Quote) {
                    place = Place::Between;  // an empty pair: no argument
                } else {
                    argument.push_back(byte);  // a separator too: the section is open
                    place = Place::ArgumentQuoted;
                }
                break;
            case Place::Argument:
                if (kind == ByteClass::Separator) {
                    arguments.push_back(argument);
                    argument.clear();
                    place = Place::Between;
                }
                if (kind == ByteClass::Quote) place = Place::ArgumentQuoted;
                if (kind == ByteClass::Text) argument.push_back(byte);
                break;
            case Place::ArgumentQuoted:
                if (kind == ByteClass::Quote) {
                    place = Place::Argument;
                } else {
                    argument.push_back(byte);
                }
                break;
        }
    }
    const bool inArgument = place == Place::Argument || place == Place::ArgumentQuoted;
    if (arguments.size() < 2 && inArgument && !argument.empty()) arguments.push_back(argument);
    return arguments;
}

// A command line that names `arguments` plainly: a program name, then each
// argument in double quotes after one blank.
std::string QuotedLine(const CommandLineArguments& arguments) {
    std::string line = "zorvik";
    for (int index = 1; index <= arguments.count; ++index) {
        line += " \"" + ArgumentText(arguments, index) + "\"";
    }
    return line;
}

void CheckArguments(const CommandLineArguments& got, const std::vector<std::string>& wanted,
                    const std::string& what) {
    FUZZ_CHECK(got.count >= 0 && got.count <= 2, what + ": " + std::to_string(got.count) + " arguments");
    FUZZ_CHECK(static_cast<std::size_t>(got.count) == wanted.size(), what + ": " + std::to_string(got.count) +
                                                                         " arguments, the model's " +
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
                                             Printable(argument) + "\", the model's \"" +
                                             Printable(expected) + "\"");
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

    // Written again each in quotes, the arguments split back into themselves:
    // none holds a double quote, and a quoted section keeps every byte.
    std::vector<std::string> kept;
    for (int index = 1; index <= split.count; ++index) kept.push_back(ArgumentText(split, index));
    CheckArguments(SplitCommandLine(QuotedLine(split)), kept, "split again in quotes");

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
