#pragma once

// The screen operations as data, so that tests can list them in tables and
// draw them at random from a fixed seed.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/grid.h"

struct GridOp {
    // Again: the last text written, written again where it started (see
    // ResolveAgain); it stands for a Move and a Write, and is resolved into
    // them before it is applied.
    enum class Kind { Write, Colour, Move, Clear, Again };
    Kind kind = Kind::Write;
    std::string text;
    std::uint8_t first = 0;   // colour, or column
    std::uint8_t second = 0;  // row
};

inline GridOp Write(std::string_view text) { return {GridOp::Kind::Write, std::string(text), 0, 0}; }
inline GridOp Colour(std::uint8_t colour) { return {GridOp::Kind::Colour, {}, colour, 0}; }
inline GridOp Move(std::uint8_t column, std::uint8_t row) { return {GridOp::Kind::Move, {}, column, row}; }
inline GridOp Clear() { return {GridOp::Kind::Clear, {}, 0, 0}; }
// With its byte at `index` (modulo its length) made `byte`, unless `byte` is
// 0: as a counter counts up.
inline GridOp Again(std::uint8_t index, std::uint8_t byte) { return {GridOp::Kind::Again, {}, index, byte}; }

// The last Write applied, and where the cursor stood before it (from 1).
struct LastWrite {
    bool any = false;
    int column = 0;
    int row = 0;
    std::string text;
};

// Call before applying each operation: notes a Write.
inline void NoteWrite(LastWrite& last, const Grid& grid, const GridOp& op) {
    if (op.kind != GridOp::Kind::Write) return;
    last = LastWrite{true, grid.cursorColumn + 1, grid.cursorRow + 1, op.text};
}

// What an Again stands for: a Move to where the last Write started and the
// Write of its text, with the byte changed; nothing before any Write, or
// where that column cannot be named (past 255).
inline std::vector<GridOp> ResolveAgain(const GridOp& op, const LastWrite& last) {
    if (!last.any || last.text.empty() || last.column > 255) return {};
    std::string text = last.text;
    if (op.second != 0) text[op.first % text.size()] = static_cast<char>(op.second);
    return {Move(static_cast<std::uint8_t>(last.column), static_cast<std::uint8_t>(last.row)), Write(text)};
}

inline void ApplyGridOp(Grid& grid, const GridOp& op) {
    switch (op.kind) {
        case GridOp::Kind::Write: GridWriteText(grid, op.text); break;
        case GridOp::Kind::Colour: GridSetTextColour(grid, op.first); break;
        case GridOp::Kind::Move: GridMoveCursor(grid, op.first, op.second); break;
        case GridOp::Kind::Clear: GridClearScreen(grid); break;
        case GridOp::Kind::Again: break;  // resolved into a Move and a Write first
    }
}

inline std::string Describe(const GridOp& op) {
    static const char* const Hex = "0123456789abcdef";
    switch (op.kind) {
        case GridOp::Kind::Write: {
            std::string out = "Write(\"";
            for (char signedByte : op.text) {
                const auto byte = static_cast<std::uint8_t>(signedByte);
                if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
                    out.push_back(static_cast<char>(byte));
                } else {
                    out += "\\x";
                    out.push_back(Hex[byte >> 4]);
                    out.push_back(Hex[byte & 15]);
                }
            }
            return out + "\")";
        }
        case GridOp::Kind::Colour: return "Colour(" + std::to_string(op.first) + ")";
        case GridOp::Kind::Move:
            return "Move(" + std::to_string(op.first) + ", " + std::to_string(op.second) + ")";
        case GridOp::Kind::Clear: return "Clear()";
        case GridOp::Kind::Again:
            return "Again(" + std::to_string(op.first) + ", " + std::to_string(op.second) + ")";
    }
    return "?";
}

// SplitMix64: the same numbers from the same seed with every compiler and
// library, unlike the standard distributions.
struct TestRandom {
    std::uint64_t state;

    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // 0 .. bound-1; bound > 0.
    std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>(Next() % bound); }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(Next()); }
};

// A byte for text output, with the bytes that have rules of their own drawn
// often enough to matter.
inline char RandomTextByte(TestRandom& random) {
    switch (random.Below(16)) {
        case 0: return '\r';
        case 1: return '\n';
        case 2: return '\b';
        case 3: return random.Below(4) == 0 ? '\a' : 'x';
        default: return static_cast<char>(random.Byte());
    }
}

// One operation as the program could make it on this grid: text of every
// length (wrapping and scrolling included), cursor moves inside and outside
// the grid, any colour number, and now and then a clear.
inline GridOp RandomGridOp(TestRandom& random, const Grid& grid) {
    const std::uint32_t pick = random.Below(100);
    if (pick < 40) {
        std::string text(1 + random.Below(8), ' ');
        for (char& byte : text) byte = RandomTextByte(random);
        return Write(text);
    }
    if (pick < 48) {
        // Longer than a row, sometimes longer than the grid.
        const auto cells = static_cast<std::uint32_t>(grid.columns * grid.rows);
        std::string text(1 + random.Below(cells + static_cast<std::uint32_t>(grid.columns) * 2), ' ');
        for (char& byte : text) {
            byte = random.Below(40) == 0 ? '\n' : static_cast<char>('A' + random.Below(26));
        }
        return Write(text);
    }
    if (pick < 52) {
        // Line feeds only: several scrolls, sometimes more than the grid has rows.
        return Write(std::string(1 + random.Below(static_cast<std::uint32_t>(grid.rows) + 3), '\n'));
    }
    if (pick < 72) {
        auto coordinate = [&](int size) -> std::uint8_t {
            const std::uint32_t kind = random.Below(10);
            if (kind == 0) return 0;
            if (kind == 1) return static_cast<std::uint8_t>(std::min(size + 1, 255));
            if (kind == 2) return random.Byte();
            return static_cast<std::uint8_t>(1 + random.Below(static_cast<std::uint32_t>(size)));
        };
        const std::uint8_t column = coordinate(grid.columns);
        const std::uint8_t row = coordinate(grid.rows);
        return Move(column, row);
    }
    if (pick < 95) return Colour(random.Byte());
    return Clear();
}
