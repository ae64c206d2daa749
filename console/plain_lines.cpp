#include "console/plain_lines.h"

#include <algorithm>

namespace {

// Plain text: printable ASCII as it is, and the four bytes that act on the
// screen too (CR, LF, BS, BEL); every other byte, ESC and DEL among them, a
// '?'.
void AppendPlain(std::string& bytes, std::string_view text) {
    for (const char byte : text) {
        const auto code = static_cast<unsigned char>(byte);
        const bool shown =
            (code >= 0x20 && code <= 0x7E) || code == '\r' || code == '\n' || code == '\b' || code == '\a';
        bytes.push_back(shown ? byte : '?');
    }
}

// The line being written, after a CR, over what went out of it before.
void AppendRewrite(PlainLines& lines, std::int64_t now, std::string& bytes) {
    bytes.push_back('\r');
    AppendPlain(bytes, lines.line);
    lines.shown = true;
    lines.rewritten = true;
    lines.lastRewrite = now;
    lines.wakeAsked = false;
}

// Milliseconds until a rewrite is due; 0 when it is due now.
std::int64_t UntilDue(const PlainLines& lines, std::int64_t now) {
    if (!lines.rewritten) return 0;
    const std::int64_t left = lines.lastRewrite + PlainRewriteMilliseconds - now;
    return left > 0 ? left : 0;
}

}  // namespace

int PlainText(PlainLines& lines, std::string_view text, std::int64_t now, std::string& bytes) {
    // Most often as long as the line before (a progress text counted up):
    // the string keeps its length, and the bytes are copied over it.
    lines.line.resize(text.size());
    std::copy(text.begin(), text.end(), lines.line.begin());
    lines.shown = false;
    // The wake asked for the line held back before serves this one.
    if (lines.wakeAsked && UntilDue(lines, now) > 0) return 0;
    return PlainLineWhenDue(lines, now, bytes);
}

int PlainLineWhenDue(PlainLines& lines, std::int64_t now, std::string& bytes) {
    if (lines.shown) return 0;
    const std::int64_t left = UntilDue(lines, now);
    if (left == 0) {
        AppendRewrite(lines, now, bytes);
        return 0;
    }
    lines.wakeAsked = true;
    return static_cast<int>(left);
}

void PlainLineEnd(PlainLines& lines, std::string_view text, std::string& bytes) {
    if (!lines.shown) {
        bytes.push_back('\r');
        AppendPlain(bytes, lines.line);
        lines.shown = true;
    }
    lines.line.clear();
    AppendPlain(bytes, text);
    bytes.append("\r\n");
}
