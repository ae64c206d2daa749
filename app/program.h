#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "textio/bounded_string.h"

// The program's global values.
// The arguments as typed, whole: a longer name or word is never cut.
extern std::string FileName;
extern std::string TargetWord;
extern std::int64_t MatchCount;
extern std::int64_t LineNumber;
extern BoundedString LineText;

// ZORVIK_VERSION is the build's project version.
constexpr std::string_view Title = "Zorvik v" ZORVIK_VERSION " - by the Zorvik developers";

constexpr std::uint8_t LightGrey = 7;
constexpr std::uint8_t ProgressColour = 12;
constexpr std::uint8_t FailureColour = 12;
constexpr std::uint8_t ReportColour = 14;

constexpr int ScanSucceeded = 0;
constexpr int ScanFailed = 1;
constexpr int UsageShown = 2;

// Both return the exit status.
int ShowUsage();
int RunScan();
