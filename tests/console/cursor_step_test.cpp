// The one chooser of every cursor step, against a plain model of every route
// a step may take: for random pairs of terminal states, the step it builds is
// no longer than the shortest route, and played into libvterm it brings the
// cursor and the pen where they were asked to go.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/terminal_render_internal.h"
#include "tests/support/grid_ops.h"
#include "tests/support/terminal_replay.h"
#include "tests/support/test_seed.h"

namespace {

// The model's sequences, written from the terminal's manual, 1-based.
std::string Placement(int column, int row) {
    // The sequence takes the row first although the parameters put the column first: column 4, row
    // 2 gives ESC [3;5H.
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// Gives every relative route for a signed distance. Leftward there are two, since neither is
// always shorter: one backspace beats the three bytes of ESC [D, four backspaces tie with ESC [4D,
// and from five on the counted form wins.
std::vector<std::string> MovesAlongTheRow(int distance) {
    const std::string count = distance == 1 || distance == -1 ? "" : std::to_string(std::abs(distance));
    // One empty string, not an empty list, so that the caller still weighs staying put with just a
    // pen change.
    if (distance == 0) return {""};
    if (distance > 0) return {"\x1b[" + count + "C"};
    return {"\x1b[" + count + "D", std::string(static_cast<std::size_t>(-distance), '\b')};
}

// Swaps bits 0 and 2, as the console has blue lowest and the terminal red. Bit 3, the bright one,
// drops out and is left to the caller's base: 12 gives 1, so bright red is 90 + 1 = 91.
int ModelAnsi(int console) { return ((console & 1) << 2) | (console & 2) | ((console & 4) >> 2); }

// Names only the half of the attribute that differs. From 0x07 to 0x1C both do, which gives ESC
// [91;44m; from 0x17 to 0x1C it is ESC [91m.
std::string PenChange(std::uint8_t from, std::uint8_t to) {
    if (from == to) return "";
    // The reset is three bytes, shorter than naming even one colour.
    if (to == 0x07) return "\x1b[m";
    std::vector<std::string> parts;
    const int foreground = to & 0x0F;
    const int background = to >> 4;
    if ((from & 0x0F) != foreground) {
        parts.push_back(
            std::to_string(foreground == 7 ? 39 : (foreground & 8 ? 90 : 30) + ModelAnsi(foreground)));
    }
    if ((from >> 4) != background) {
        parts.push_back(
            std::to_string(background == 0 ? 49 : (background & 8 ? 100 : 40) + ModelAnsi(background)));
    }
    // At least one part is present here, because equal attributes returned above; an empty list
    // would have built a reset instead.
    std::string sequence = "\x1b[";
    for (std::size_t index = 0; index < parts.size(); ++index)
        sequence += (index > 0 ? ";" : "") + parts[index];
    return sequence + "m";
}

// The length of the shortest route the model knows from `from` (and the
// slot) to the target.
std::size_t ShortestRoute(const CursorPlace& from, const SavedSlot& slot, int column, int row,
                          std::uint8_t attribute) {
    // Absolute placement works from any state, so it is the bound the other routes must beat.
    std::size_t shortest = (Placement(column, row) + PenChange(from.attribute, attribute)).size();
    if (from.column >= 0 && from.row == row) {
        for (const std::string& move : MovesAlongTheRow(column - from.column)) {
            shortest = std::min(shortest, (move + PenChange(from.attribute, attribute)).size());
        }
    }
    // A restore brings back the slot's pen as well as its place, so both the move and the pen
    // change start from the slot, not from `from`.
    if (from.column == ColumnNotKnown && slot.known && slot.row == row) {
        for (const std::string& move : MovesAlongTheRow(column - slot.column)) {
            // The literal is split because a hex escape takes every hex digit after it, and the 8
            // would become part of it.
            shortest = std::min(shortest, ("\x1b"
                                           "8" +
                                           move + PenChange(slot.attribute, attribute))
                                              .size());
        }
    }
    return shortest;
}

TEST(CursorStep, IsTheShortestRouteAndArrives) {
    TestRandom random{TestSeed(20261221)};
    int steps = 0;
    int restores = 0;
    int alongTheRow = 0;
    for (int screen = 0; screen < 40; ++screen) {
        const int columns = 1 + static_cast<int>(random.Below(screen % 4 == 0 ? 256 : 40));
        // Every fourth screen may be large, for coordinates of up to three digits; the small ones
        // make short distances common.
        const int rows = 1 + static_cast<int>(random.Below(screen % 4 == 0 ? 234 : 12));
        EmulatedTerminal terminal(columns, rows);
        for (int trial = 0; trial < 400; ++trial) {
            const auto column = static_cast<int>(random.Below(static_cast<std::uint32_t>(columns)));
            const auto row = static_cast<int>(random.Below(static_cast<std::uint32_t>(rows)));
            const auto attribute = static_cast<std::uint8_t>(random.Below(4) == 0 ? 0x07 : random.Below(256));
            // Returns the target's own coordinate half the time. Two independent draws on a large
            // screen would seldom share a row, and the short routes would hardly be tried.
            const auto nearby = [&](int at, int size) {
                return random.Below(2) == 0
                           ? at
                           : static_cast<int>(random.Below(static_cast<std::uint32_t>(size)));
            };
            SavedSlot slot;
            slot.known = random.Below(3) != 0;
            slot.column = static_cast<std::uint16_t>(nearby(column, columns));
            slot.row = static_cast<std::uint16_t>(nearby(row, rows));
            slot.attribute = static_cast<std::uint8_t>(random.Below(2) == 0 ? attribute : random.Below(256));
            CursorPlace from;
            const std::uint32_t kind = random.Below(3);
            from.column = kind == 0   ? ColumnNotKnown
                          : kind == 1 ? ColumnWaitingToWrap
                                      : nearby(column, columns);
            from.row = nearby(row, rows);
            from.attribute = static_cast<std::uint8_t>(random.Below(2) == 0 ? 0x07 : random.Below(256));

            // The terminal in that state: the slot saved, then the cursor where
            // `from` has it (anywhere when not known, after a glyph in the last
            // column when waiting to wrap) in its pen, which the renderer
            // always knows.
            std::string setup = "\x1b[0m";
            // The terminal is reused between trials, so with an unknown slot it may still hold an
            // older save, and a step that restored anyway could land in the wrong place.
            if (slot.known)
                setup += Placement(slot.column, slot.row) + PenChange(0x07, slot.attribute) +
                         "\x1b"
                         "7";
            // Saving left the slot's pen active; the pen changes below are computed from 0x07.
            setup += "\x1b[0m";
            if (from.column == ColumnNotKnown) {
                // The real place is drawn apart from `from.row`, so a step that relied on that row
                // would usually miss.
                setup += Placement(static_cast<int>(random.Below(static_cast<std::uint32_t>(columns))),
                                   static_cast<int>(random.Below(static_cast<std::uint32_t>(rows))));
                setup += PenChange(0x07, from.attribute);
            } else if (from.column == ColumnWaitingToWrap) {
                // A glyph in the last column leaves the cursor there with the wrap pending, a
                // state no placement alone produces.
                setup += Placement(columns - 1, from.row) + PenChange(0x07, from.attribute) + "w";
            } else {
                setup += Placement(from.column, from.row) + PenChange(0x07, from.attribute);
            }
            FeedTerminal(terminal, setup);

            const Sequence step = ChooseCursorStep(from, slot, column, row, attribute);
            const std::string bytes(step.bytes, static_cast<std::size_t>(step.length));
            const std::string trace = "from column " + std::to_string(from.column) + " row " +
                                      std::to_string(from.row) + " to (" + std::to_string(column) + "," +
                                      std::to_string(row) + ") on " + std::to_string(columns) + "x" +
                                      std::to_string(rows) + ": " + Visible(bytes);
            // Not an equality: the chooser may know a shorter route than the model does.
            ASSERT_LE(bytes.size(), ShortestRoute(from, slot, column, row, attribute)) << trace;
            FeedTerminal(terminal, bytes);
            VTermPos cursor;
            vterm_state_get_cursorpos(terminal.state, &cursor);
            ASSERT_EQ(cursor.col, column) << trace;
            ASSERT_EQ(cursor.row, row) << trace;
            // The cursor position says nothing about the pen, so a glyph is printed to show it.
            // This must follow the position check, as printing moves the cursor.
            FeedTerminal(terminal, "Z");
            ASSERT_TRUE(CellShowsColours(terminal, column, row, attribute)) << trace;
            ++steps;
            const bool restore = bytes.rfind(
                                     "\x1b"
                                     "8",
                                     0) == 0;
            restores += restore ? 1 : 0;
            // Also counts steps that need no move at all, being empty or a pen change alone.
            alongTheRow += !restore && bytes.find('H') == std::string::npos ? 1 : 0;
        }
    }
    // The table reached every kind of route.
    EXPECT_GT(restores, steps / 20);
    // A full run makes 40 * 400 = 16000 steps, so this asks for more than 320 along the row and
    // the line above for more than 800 restores.
    EXPECT_GT(alongTheRow, steps / 50);
}

}  // namespace
