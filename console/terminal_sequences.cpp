/*
 * Builds each escape sequence byte by byte into a fixed-size Sequence returned by value, with no
 * shared state. The public functions rest on a few private builders that start from ESC [, append
 * decimal parameters and close with a final letter, while Put does the storing and keeps the
 * length in step. Zero-based positions become one-based here.
 */
#include "console/terminal_sequences.h"

#include <cassert>
#include <string_view>

namespace {

void Put(Sequence& sequence, char byte) {
    assert(sequence.length < static_cast<int>(sizeof sequence.bytes));
    sequence.bytes[sequence.length++] = byte;
}

// The decimal digits of a value of 0 or more.
void PutNumber(Sequence& sequence, int value) {
    // Digits come out lowest first, so they are gathered here and then put in reverse. Twelve
    // places hold the ten digits of the largest 32-bit int, and the do loop makes 0 give one
    // digit.
    char digits[12] = {};
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0) Put(sequence, digits[--count]);
}

// A sequence of no parameters, as its bytes.
Sequence Fixed(std::string_view bytes) {
    Sequence sequence;
    for (const char byte : bytes) Put(sequence, byte);
    return sequence;
}

Sequence ControlSequence() { return Fixed("\x1b["); }

// ESC [ first ; second final: the one form of two parameters.
Sequence TwoParameters(int first, int second, char final) {
    Sequence sequence = ControlSequence();
    PutNumber(sequence, first);
    Put(sequence, ';');
    PutNumber(sequence, second);
    Put(sequence, final);
    return sequence;
}

// A count of 1 is left out, as terminals take it for granted.
Sequence CursorMove(int count, char final) {
    assert(count >= 1);
    Sequence sequence = ControlSequence();
    if (count > 1) PutNumber(sequence, count);
    Put(sequence, final);
    return sequence;
}

// Console colour bits are blue, green, red; ANSI colour bits are red, green, blue.
int AnsiColour(int consoleColour) {
    // Swaps bits 0 and 2 and keeps bit 1: red 4 becomes 1, and yellow 6 becomes 3. The intensity
    // bit is dropped, so callers choose the bright range themselves.
    return ((consoleColour & 1) << 2) | (consoleColour & 2) | ((consoleColour & 4) >> 2);
}

int AnsiForeground(int foreground) {
    if (foreground == 7) return 39;
    return ((foreground & 8) ? 90 : 30) + AnsiColour(foreground);
}

int AnsiBackground(int background) {  // bit 3 here is the bright-background bit 7
    if (background == 0) return 49;
    return ((background & 8) ? 100 : 40) + AnsiColour(background);
}

}  // namespace

// The tail must be a different object from the head, whose length grows as the loop runs.
void Join(Sequence& head, const Sequence& tail) {
    for (int index = 0; index < tail.length; ++index) Put(head, tail.bytes[index]);
}

// The row goes first in the sequence though it is the second argument: column 4, row 2 gives ESC [
// 3 ; 5 H.
Sequence CursorPosition(int column, int row) { return TwoParameters(row + 1, column + 1, 'H'); }

Sequence CursorForward(int count) { return CursorMove(count, 'C'); }

Sequence CursorBack(int count) { return CursorMove(count, 'D'); }

Sequence Backspaces(int count) {
    Sequence sequence;
    for (int step = 0; step < count; ++step) Put(sequence, '\b');
    return sequence;
}

Sequence SaveCursor() {
    // The literal is split because a hex escape takes in every hex digit after it, and 7 is one.
    return Fixed(
        "\x1b"
        "7");
}

Sequence RestoreCursor() {
    return Fixed(
        "\x1b"
        "8");
}

Sequence ColourChange(std::uint8_t from, std::uint8_t to) {
    Sequence sequence;
    if (from == to) return sequence;
    sequence = ControlSequence();
    // From 0x07 to 0x1C both halves differ, giving ESC [ 91 ; 44 m. A change to the default skips
    // this block, so the bare ESC [ m resets both colours at once.
    if (to != DefaultAttribute) {
        const bool foregroundChanged = (from & 0x0F) != (to & 0x0F);
        const bool backgroundChanged = (from & 0xF0) != (to & 0xF0);
        if (foregroundChanged) PutNumber(sequence, AnsiForeground(to & 0x0F));
        if (foregroundChanged && backgroundChanged) Put(sequence, ';');
        if (backgroundChanged) PutNumber(sequence, AnsiBackground((to >> 4) & 0x0F));
    }
    Put(sequence, 'm');
    return sequence;
}

Sequence ResetRenditions() { return Fixed("\x1b[0m"); }

Sequence EraseScreen() { return Fixed("\x1b[2J"); }

Sequence EraseRow() { return Fixed("\x1b[2K"); }

Sequence EraseToScreenEnd() { return Fixed("\x1b[J"); }

Sequence EraseCells(int count) {
    Sequence sequence = ControlSequence();
    PutNumber(sequence, count);
    Put(sequence, 'X');
    return sequence;
}

Sequence ScrollRegion(int first, int last) { return TwoParameters(first + 1, last + 1, 'r'); }

Sequence WholeScreenScrolls() { return Fixed("\x1b[r"); }

Sequence DeleteLines(int count) {
    Sequence sequence = ControlSequence();
    if (count > 1) PutNumber(sequence, count);
    Put(sequence, 'M');
    return sequence;
}
