/*
 * Builds the progress, report and failure texts as plain strings, and turns failure sentences into
 * escaped lines for standard error. BuildProgressText writes the progress text whole and
 * CountUpProgressText then edits it in place, so both rely on the same three Progress pieces and
 * the same name length.
 */
#include "app/texts.h"

#include <charconv>

void AppendDecimal(std::string& out, std::int64_t value) {
    // The longest value, the lowest 64-bit number, takes 20 characters, so the conversion cannot
    // run out of room and its error code is not looked at.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

std::string UpperCased(std::string_view text) {
    std::string upper(text);
    for (char& byte : upper) {
        // Changes bytes one for one, so the result keeps the length of the input.
        if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
    }
    return upper;
}

namespace {
constexpr std::string_view ProgressLead = "Processing line #";
constexpr std::string_view ProgressNameLead = " of ";
constexpr std::string_view ProgressEnd = "...";
}  // namespace

void BuildProgressText(std::string& out, std::int64_t lineNumber, std::string_view upperCasedName) {
    out.assign(ProgressLead);
    AppendDecimal(out, lineNumber);
    out.append(ProgressNameLead);
    out.append(upperCasedName);
    out.append(ProgressEnd);
}

void CountUpProgressText(std::string& text, std::size_t nameLength) {
    // The digits run from the end of the lead to " of ", which the name and
    // the end follow: counted from the end, so that no byte is looked at.
    const std::size_t first = ProgressLead.size();
    std::size_t digit = text.size() - (ProgressNameLead.size() + nameLength + ProgressEnd.size());
    while (digit > first) {
        --digit;
        // A digit below 9 takes the carry and ends the work; a 9 becomes 0 and passes it left, so
        // 199 turns into 200 in three steps.
        if (text[digit] != '9') {
            ++text[digit];
            return;
        }
        text[digit] = '0';
    }
    text.insert(first, 1, '1');  // 99...9 became 100...0
}

std::string ReportText(std::string_view word, std::int64_t count) {
    std::string text = "\"";
    text.append(word);
    text.append("\" count: ");
    AppendDecimal(text, count);
    return text;
}

std::string OpenFailureText(std::string_view fileName, std::string_view reason) {
    std::string text = "Cannot open ";
    text.append(fileName).append(": ").append(reason);
    return text;
}

std::string ReadFailureText(std::string_view fileName, std::int64_t lineNumber, std::string_view reason) {
    std::string text = "Cannot read ";
    text.append(fileName).append(" at line ");
    AppendDecimal(text, lineNumber);
    text.append(": ").append(reason);
    return text;
}

std::string CloseFailureText(std::string_view fileName, std::string_view reason) {
    std::string text = "Cannot close ";
    text.append(fileName).append(": ").append(reason);
    return text;
}

std::string TerminalFailureText(std::string_view reason) {
    std::string text = "Cannot write to the terminal: ";
    text.append(reason);
    return text;
}

std::string EscapedLine(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string line;
    for (char signedByte : text) {
        // Unsigned, so that the shift below gives 0 to 15 for high bytes too: 0xE9 becomes \xE9.
        const auto byte = static_cast<unsigned char>(signedByte);
        if (byte == '\\') {
            line.append("\\\\");  // so that a name holding \x1B reads apart from one holding ESC
        } else if (byte >= 0x20 && byte <= 0x7E) {
            line.push_back(signedByte);
        } else {
            line.append("\\x");
            line.push_back(Hex[byte >> 4]);
            line.push_back(Hex[byte & 15]);
        }
    }
    line.push_back('\n');
    return line;
}

std::string StandardErrorLine(std::string_view sentence) {
    constexpr std::string_view Lead = "zorvik: ";
    std::string line(Lead);
    line.append(EscapedLine(sentence));
    // Taken after escaping: a first byte that was escaped is now a backslash and stays as it is.
    char& first = line[Lead.size()];  // the line feed at least follows the lead
    if (first >= 'A' && first <= 'Z') first = static_cast<char>(first - 'A' + 'a');
    return line;
}
