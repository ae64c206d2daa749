#pragma once

#include <cstdint>

// A cell of the screen and a range of cells: what the grid holds and records,
// and what the plain-cell fill below it works on.

constexpr std::uint8_t BlankCharacter = 0x20;

struct Cell {
    std::uint8_t character = BlankCharacter;
    std::uint8_t attribute = 0x07;
    bool operator==(const Cell&) const = default;
};

// A half-open range of 0-based indices, from `start` up to but not
// including `end`; empty when start equals end.
struct Span {
    int start = 0;
    int end = 0;
    bool operator==(const Span&) const = default;
};

constexpr bool IsEmpty(Span span) { return span.start == span.end; }

constexpr int Length(Span span) { return span.end - span.start; }

// Grows `span` to the least span that holds it and [start, end) too.
constexpr void Expand(Span& span, int start, int end) {
    if (start >= end) return;
    if (IsEmpty(span)) {
        span = Span{start, end};
        return;
    }
    if (start < span.start) span.start = start;
    if (end > span.end) span.end = end;
}

// Grows `span` to the least span that holds it and `other` too.
constexpr void Expand(Span& span, Span other) { Expand(span, other.start, other.end); }

// `span` moved by `offset` indices (towards 0 when negative).
constexpr Span Shifted(Span span, int offset) { return Span{span.start + offset, span.end + offset}; }

// The part of `span` that lies inside `bounds`; Span{} when none does.
constexpr Span Clipped(Span span, Span bounds) {
    const int start = span.start > bounds.start ? span.start : bounds.start;
    const int end = span.end < bounds.end ? span.end : bounds.end;
    return start < end ? Span{start, end} : Span{};
}
