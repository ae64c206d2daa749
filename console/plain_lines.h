#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A terminal that cannot place its cursor (TERM=dumb: an editor's shell
// buffer, a serial line) takes plain lines of text: nothing is drawn on it,
// and the screen operations do nothing. Each byte outside printable ASCII
// becomes a '?', but for CR, LF, BS and BEL. The text of WriteText becomes
// the line being written, and replaces the one before (a progress text
// written for every line). It goes out after a CR at most once every
// PlainRewriteMilliseconds: at once when that long has passed since the last
// rewrite, else once it has (the program is woken for it if it then waits
// for input), and as it stands before the next line end. WriteLine ends the
// line with its text and CR LF.
//
// Times are on a monotonic clock, in milliseconds; the caller reads it.

constexpr int PlainRewriteMilliseconds = 250;

struct PlainLines {
    std::string line;        // the line being written
    bool shown = true;       // it went out as it stands
    bool rewritten = false;  // a rewrite went out, at `lastRewrite`
    std::int64_t lastRewrite = 0;
    bool wakeAsked = false;  // for the line held back now
};

// WriteText: appends to `bytes` what goes out now. Returns 0, or the
// milliseconds after which the line held back is due, when the caller must
// see to being woken then (asked once per line held back).
int PlainText(PlainLines& lines, std::string_view text, std::int64_t now, std::string& bytes);

// The line held back, when it is due at `now`. Returns 0, or the
// milliseconds after which it is due, when it is not yet (a wake that came
// early): the caller sees to being woken again.
int PlainLineWhenDue(PlainLines& lines, std::int64_t now, std::string& bytes);

// WriteLine: the line being written as it stands, then the text, then CR LF.
void PlainLineEnd(PlainLines& lines, std::string_view text, std::string& bytes);
