// A Windows program of the test suite: RecodeText, which brings the system's
// words from the ANSI code page into the console's, over the code page
// tables of the system it runs on (wine's). Each failure is one line on
// standard error; the exit status is the number of failures.

#include <cstdio>
#include <string>

#include "textio/file_win32.h"

namespace {

struct RecodeCase {
    const char* name;
    std::string text;
    unsigned from;
    unsigned to;
    std::string recoded;
};

const RecodeCase Cases[] = {
    // é, è and à of a French message: 0xE9, 0xE8, 0xE0 in 1252.
    {"accents to the Western European console", "Acc\xE8s refus\xE9 \xE0", 1252, 850,
     "Acc\x8As refus\x82 \x85"},
    {"accents to the US console", "\xE9\xE8\xE0", 1252, 437, "\x82\x8A\x85"},
    {"back from the console's code page", "\x82\x8A\x85", 850, 1252, "\xE9\xE8\xE0"},
    {"a character with no look-alike: euro", "5 \x80", 1252, 437, "5 ?"},
    {"a typographic apostrophe becomes a plain one",
     "L\x92"
     "acc\xE8s",
     1252, 850, "L'acc\x8As"},
    {"Cyrillic to a Western console", "\xCF\xF3\xF2\xFC", 1251, 850, "????"},
    {"to UTF-8", "\xE9", 1252, 65001, "\xC3\xA9"},
    {"plain ASCII", "Access is denied.", 1252, 850, "Access is denied."},
    {"the same code page", "\xE9\x80", 1252, 1252, "\xE9\x80"},
    {"no console", "\xE9\x80", 1252, 0, "\xE9\x80"},
    {"a code page the system does not know", "\xE9", 1252, 12345, "\xE9"},
    {"nothing", "", 1252, 850, ""},
};

std::string Hex(const std::string& bytes) {
    std::string text;
    char byte[4];
    for (const char signedByte : bytes) {
        std::snprintf(byte, sizeof byte, "%02X ", static_cast<unsigned char>(signedByte));
        text += byte;
    }
    return text.empty() ? "(none)" : text;
}

}  // namespace

int main() {
    int failures = 0;
    for (const RecodeCase& check : Cases) {
        const std::string recoded = RecodeText(check.text, check.from, check.to);
        if (recoded == check.recoded) continue;
        std::fprintf(stderr, "%s (%u to %u): got %s, expected %s\n", check.name, check.from, check.to,
                     Hex(recoded).c_str(), Hex(check.recoded).c_str());
        ++failures;
    }
    return failures;
}
