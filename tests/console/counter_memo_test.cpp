// The counter memo's key, field by field: for every field of CounterKey, a
// pair of updates of a counter's shape that differ in that field alone. The
// general path renders the first, and the memo keeps its frame; the second
// then goes through RenderGridUpdate and must send what the general path
// alone sends from the same state, and leave the same slot. A key without
// the field would take the two for one and replay the first one's frame.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "console/grid.h"
#include "console/terminal_render.h"
#include "console/terminal_render_internal.h"
#include "tests/support/terminal_replay.h"

namespace {

// An update of a counter's shape and the state it comes in: everything its
// bytes depend on but its glyphs and the terminal's size (80 x 24 here).
// Columns and rows count from 0.
struct CounterUpdate {
    SavedSlot slot{19, 4, 0x0C, true};  // on the run's last cell, in its pen
    int row = 4;
    int start = 19;  // the run of changed cells, [start, end)
    int end = 20;
    std::uint8_t pen = 0x0C;
    int cursorColumn = 31;  // the program cursor after the update
    int cursorRow = 4;
    int beeps = 0;
};

// The grid of an 80 x 24 terminal with `update`'s run changed, in digits,
// by the grid's own operations, so that its records are the grid's.
std::unique_ptr<Grid> GridFor(const CounterUpdate& update) {
    auto grid = std::make_unique<Grid>();
    GridStart(*grid, 80, 24, 1, 1, 0x07);
    std::string digits;
    for (int column = update.start; column < update.end; ++column) {
        digits.push_back(static_cast<char>('0' + column % 10));
    }
    GridMoveCursor(*grid, static_cast<std::uint8_t>(update.start + 1),
                   static_cast<std::uint8_t>(update.row + 1));
    GridSetTextColour(*grid, update.pen);
    GridWriteText(*grid, digits + std::string(static_cast<std::size_t>(update.beeps), '\a'));
    grid->cursorColumn = update.cursorColumn;
    grid->cursorRow = update.cursorRow;
    return grid;
}

// An 80 x 24 terminal after its first update, with `update`'s slot.
void PutInState(TerminalScreen& screen, const CounterUpdate& update) {
    screen.columns = 80;
    screen.rows = 24;
    screen.memory.reset = true;
    screen.memory.slot = update.slot;
}

bool SameKey(const CounterKey& one, const CounterKey& other) {
    return std::memcmp(&one, &other, sizeof one) == 0;
}

struct KeyNeighbours {
    const char* field;
    CounterUpdate first;
    CounterUpdate second;
    // Gives `key` the field of `from`: the pair's two keys are then equal.
    void (*takeField)(CounterKey& key, const CounterKey& from);
};

void PrintTo(const KeyNeighbours& pair, std::ostream* out) { *out << pair.field; }

// The base update above with one change, made by `change`.
template <typename Change>
CounterUpdate With(Change change) {
    CounterUpdate update;
    change(update);
    return update;
}

const KeyNeighbours Pairs[] = {
    {"Row",
     {},
     With([](CounterUpdate& u) { u.row = 5; }),
     [](CounterKey& key, const CounterKey& from) { key.run.row = from.run.row; }},
    // Runs from columns 11 and 19 share a frame.
    {"RunStart",
     With([](CounterUpdate& u) { u.start = 11; }),
     {},
     [](CounterKey& key, const CounterKey& from) { key.run.start = from.run.start; }},
    {"RunEnd",
     {},
     With([](CounterUpdate& u) { u.end = 28; }),
     [](CounterKey& key, const CounterKey& from) { key.run.end = from.run.end; }},
    {"SlotColumn",
     {},
     With([](CounterUpdate& u) { u.slot.column = 22; }),
     [](CounterKey& key, const CounterKey& from) { key.slot.column = from.slot.column; }},
    {"SlotRow",
     {},
     With([](CounterUpdate& u) { u.slot.row = 3; }),
     [](CounterKey& key, const CounterKey& from) { key.slot.row = from.slot.row; }},
    {"SlotPen",
     {},
     With([](CounterUpdate& u) { u.slot.attribute = 0x07; }),
     [](CounterKey& key, const CounterKey& from) { key.slot.attribute = from.slot.attribute; }},
    {"SlotKnown",
     {},
     With([](CounterUpdate& u) { u.slot.known = false; }),
     [](CounterKey& key, const CounterKey& from) { key.slot.known = from.slot.known; }},
    {"CursorColumn",
     {},
     With([](CounterUpdate& u) { u.cursorColumn = 32; }),
     [](CounterKey& key, const CounterKey& from) { key.cursorColumn = from.cursorColumn; }},
    {"CursorRow",
     {},
     With([](CounterUpdate& u) { u.cursorRow = 5; }),
     [](CounterKey& key, const CounterKey& from) { key.cursorRow = from.cursorRow; }},
    {"Beeps",
     {},
     With([](CounterUpdate& u) { u.beeps = 1; }),
     [](CounterKey& key, const CounterKey& from) { key.beeps = from.beeps; }},
    {"RunPen",
     {},
     With([](CounterUpdate& u) { u.pen = 0x0E; }),
     [](CounterKey& key, const CounterKey& from) { key.run.attribute = from.run.attribute; }},
};

class CounterMemoKey : public testing::TestWithParam<KeyNeighbours> {};

TEST_P(CounterMemoKey, TellsTheNeighboursApart) {
    const KeyNeighbours& pair = GetParam();
    const auto firstGrid = GridFor(pair.first);
    const auto secondGrid = GridFor(pair.second);
    TerminalScreen screen;
    PutInState(screen, pair.first);
    const TerminalScreen beforeFirst = screen;
    UpdateBytes bytes;
    RenderGridUpdate(*firstGrid, screen, bytes);
    const std::string firstBytes(View(bytes));
    // The memo kept the general path's frame: it answers the first update now.
    TerminalScreen again = screen;
    again.memory.slot = beforeFirst.memory.slot;
    UpdateBytes againBytes;
    ASSERT_TRUE(RenderFromMemo(*firstGrid, again, againBytes)) << "no frame kept for " << Visible(firstBytes);
    ASSERT_EQ(Visible(View(againBytes)), Visible(firstBytes));

    // The second update, with the first one's frame in the memo: what the
    // general path alone sends from the same state.
    PutInState(screen, pair.second);
    const TerminalScreen beforeSecond = screen;
    TerminalScreen general = screen;
    UpdateBytes generalBytes;
    RenderGeneral(*secondGrid, general, generalBytes);
    RenderGridUpdate(*secondGrid, screen, bytes);
    EXPECT_EQ(Visible(View(bytes)), Visible(View(generalBytes))) << "after " << Visible(firstBytes);
    EXPECT_TRUE(screen.memory.slot == general.memory.slot) << "the slots differ";

    // The table's own check: the two keys differ in the named field alone,
    // and the first one's frame, taken for the second, sends other bytes or
    // leaves another slot, so that a key without the field fails above.
    CounterKey firstKey;
    CounterKey secondKey;
    ASSERT_TRUE(CounterUpdateKey(*firstGrid, beforeFirst, firstKey));
    ASSERT_TRUE(CounterUpdateKey(*secondGrid, beforeSecond, secondKey));
    CounterKey secondWithFirstsField = secondKey;
    pair.takeField(secondWithFirstsField, firstKey);
    EXPECT_TRUE(SameKey(secondWithFirstsField, firstKey)) << "the pair differs in more than " << pair.field;
    TerminalScreen mistaken = beforeSecond;
    for (CounterFrame& frame : mistaken.memory.counterFrames) {
        if (!SameKey(frame.key, firstKey)) continue;
        for (CounterFrame& taken : mistaken.memory.counterFrames) {
            taken = frame;
            taken.key = secondKey;
        }
        break;
    }
    UpdateBytes mistakenBytes;
    ASSERT_TRUE(RenderFromMemo(*secondGrid, mistaken, mistakenBytes));
    EXPECT_TRUE(View(mistakenBytes) != View(generalBytes) || !(mistaken.memory.slot == general.memory.slot))
        << "the first update's frame sends the second's bytes: " << Visible(View(generalBytes));
}

INSTANTIATE_TEST_SUITE_P(CounterMemo, CounterMemoKey, testing::ValuesIn(Pairs),
                         [](const testing::TestParamInfo<KeyNeighbours>& info) {
                             return std::string(info.param.field);
                         });

// The terminal's size is not in the key: it changes only with a repaint
// request, which forgets every frame. After the request the memo answers
// nothing, on the old size or a new one, even the very update whose frame it
// kept, whose bytes on a narrower or shorter terminal differ (the program
// cursor past its edge).
struct SizeChange {
    const char* name;
    CounterUpdate update;
    int columns;  // the terminal's size that comes with the request
    int rows;
};

void PrintTo(const SizeChange& change, std::ostream* out) { *out << change.name; }

const SizeChange SizeChanges[] = {
    {"SameSize", {}, 80, 24},
    {"Narrower", {}, 30, 24},
    {"Shorter", With([](CounterUpdate& u) { u.cursorRow = 12; }), 80, 10},
};

class CounterMemoRepaint : public testing::TestWithParam<SizeChange> {};

TEST_P(CounterMemoRepaint, RequestForgetsEveryFrame) {
    const SizeChange& change = GetParam();
    const auto grid = GridFor(change.update);
    TerminalScreen screen;
    PutInState(screen, change.update);
    const SavedSlot slotBefore = screen.memory.slot;
    UpdateBytes bytes;
    RenderGridUpdate(*grid, screen, bytes);
    screen.memory.slot = slotBefore;
    TerminalScreen kept = screen;
    UpdateBytes memoBytes;
    ASSERT_TRUE(RenderFromMemo(*grid, kept, memoBytes)) << "no frame kept";

    screen.columns = change.columns;
    screen.rows = change.rows;
    RequestRepaint(screen);
    TerminalScreen asked = screen;
    EXPECT_FALSE(RenderFromMemo(*grid, asked, memoBytes)) << "answered " << Visible(View(memoBytes));
    // The repaint itself keeps no frame either.
    RenderGridUpdate(*grid, screen, bytes);
    for (const CounterFrame& frame : screen.memory.counterFrames) {
        EXPECT_TRUE(frame.key.slot == NoFrameSlot) << "a frame kept by the repaint";
    }
}

INSTANTIATE_TEST_SUITE_P(CounterMemo, CounterMemoRepaint, testing::ValuesIn(SizeChanges),
                         [](const testing::TestParamInfo<SizeChange>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
