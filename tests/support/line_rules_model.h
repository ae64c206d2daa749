#pragma once

// The line rules read straight off the bytes, one at a time and with no
// buffer: what the line reader's searches over whole blocks must come to.
//
// A line takes up to 255 examined bytes, stopping before an LF or a Ctrl-Z;
// a CR among them is dropped but counted. Its end is then consumed: an LF,
// a CR with the LF right after it, or the end of the data; a Ctrl-Z stays
// unread and stops everything.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace LineRules {

constexpr char LineFeed = 0x0A;
constexpr char CarriageReturn = 0x0D;
constexpr char CtrlZ = 0x1A;
constexpr std::size_t ExaminedBytes = 255;

// The data and the read position, and how far the rules have looked: a look
// at a position, at a byte or past the end of the data, counts it as seen.
struct Reading {
    std::string_view data;
    std::size_t at = 0;
    std::size_t seen = 0;  // data.size() + 1 once the end itself was seen

    bool HasByte() {
        seen = std::max(seen, at + 1);
        return at < data.size();
    }
    char Byte() const { return data[at]; }
};

// True when no line starts at the read position: the data ended or a
// Ctrl-Z stands there.
inline bool AtEnd(Reading& reading) { return !reading.HasByte() || reading.Byte() == CtrlZ; }

// The text of the line from the read position on, which is left on the
// first byte not examined.
inline std::string ReadLineText(Reading& reading) {
    std::string text;
    for (std::size_t examined = 0; examined < ExaminedBytes && reading.HasByte(); ++examined) {
        const char byte = reading.Byte();
        if (byte == LineFeed || byte == CtrlZ) break;
        if (byte != CarriageReturn) text.push_back(byte);
        ++reading.at;
    }
    return text;
}

// Moves the read position past the end of the current line.
inline void SkipToNextLine(Reading& reading) {
    while (!AtEnd(reading)) {
        const char byte = reading.data[reading.at++];
        if (byte == LineFeed) return;
        if (byte == CarriageReturn) {
            if (reading.HasByte() && reading.Byte() == LineFeed) ++reading.at;
            return;
        }
    }
}

struct Line {
    std::string text;
    std::size_t end;   // bytes consumed once the line and its end are read
    std::size_t seen;  // bytes looked at by then, data.size() + 1 for the end
};

// Every line of the data, as the scan's loop meets them.
inline std::vector<Line> Lines(std::string_view data) {
    std::vector<Line> lines;
    Reading reading{data};
    while (!AtEnd(reading)) {
        std::string text = ReadLineText(reading);
        SkipToNextLine(reading);
        lines.push_back(Line{std::move(text), reading.at, reading.seen});
    }
    return lines;
}

inline std::vector<std::string> LineTexts(std::string_view data) {
    std::vector<std::string> texts;
    for (Line& line : Lines(data)) texts.push_back(std::move(line.text));
    return texts;
}

}  // namespace LineRules
