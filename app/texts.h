#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The texts the scan shows (the progress line, the report, the failure
// lines), built without any device.

// Plain decimal digits, a leading "-" when negative.
void AppendDecimal(std::string& out, std::int64_t value);

// Only a-z change; every other byte stays.
std::string UpperCased(std::string_view text);

// "Processing line #<n> of <NAME>...", into `out` (reused for every line).
void BuildProgressText(std::string& out, std::int64_t lineNumber, std::string_view upperCasedName);

// Turns the progress text of a line with a number of 1 or more, for a name
// of `nameLength` bytes, into that of the next line, in place: only the
// digits that change are touched.
void CountUpProgressText(std::string& text, std::size_t nameLength);

// The quoted word, " count: " and the whole count.
std::string ReportText(std::string_view word, std::int64_t count);

// The failures, as sentences for the screen: "Cannot open notes.txt: ...".
std::string OpenFailureText(std::string_view fileName, std::string_view reason);
std::string ReadFailureText(std::string_view fileName, std::int64_t lineNumber, std::string_view reason);
std::string CloseFailureText(std::string_view fileName, std::string_view reason);
std::string TerminalFailureText(std::string_view reason);

// Off a terminal, a missing argument writes this line to standard error.
constexpr std::string_view UsageErrorLine = "usage: zorvik FILE WORD\n";

// One plain line for standard error: bytes outside printable ASCII become
// \xHH and a backslash becomes \\, so that nothing in it can act on a
// terminal and every text reads back to one line. Ends with a line feed.
std::string EscapedLine(std::string_view text);

// A failure sentence as a line for standard error, in the usual form of a
// command's message: the program's name, then the sentence starting in lower
// case, escaped ("zorvik: cannot open notes.txt: ...").
std::string StandardErrorLine(std::string_view sentence);
