#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The title both screens begin with, and the usage screen's usage line, typed
// here once for every test; in a namespace of their own beside the program's
// `Title`, which a test may include too.
namespace Expected {
inline const std::string Title = "Zorvik v0.1 - by the Zorvik developers";
inline const std::string UsageLine = "ZORVIK <filename> <word to be counted>";
}  // namespace Expected

// `count` letters a-z in turn, starting `offset` letters on: neighbours
// differ, so a text cut or shifted at the wrong place shows.
inline std::string Pattern(int count, int offset = 0) {
    std::string text;
    for (int index = 0; index < count; ++index)
        text.push_back(static_cast<char>('a' + (index + offset) % 26));
    return text;
}

// The progress text as the program must show it, built here on its own.
inline std::string Progress(long long lineNumber, const std::string& shownName) {
    return "Processing line #" + std::to_string(lineNumber) + " of " + shownName + "...";
}

// A file name as the progress text shows it: a-z upper-cased, every other
// byte as it is.
inline std::string ShownName(std::string name) {
    for (char& byte : name) {
        if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
    }
    return name;
}

// The progress text for a file named `name` as typed.
inline std::string ProgressFor(long long lineNumber, const std::string& name) {
    return Progress(lineNumber, ShownName(name));
}

// Bytes as printable text for a failure message: a backslash and every byte
// outside 0x20-0x7E become \xHH, so that nothing in it acts on a terminal.
inline std::string Printable(std::string_view bytes) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string text;
    for (const char signedByte : bytes) {
        const auto byte = static_cast<std::uint8_t>(signedByte);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text.push_back(signedByte);
        } else {
            text += "\\x";
            text.push_back(Hex[byte >> 4]);
            text.push_back(Hex[byte & 15]);
        }
    }
    return text;
}
