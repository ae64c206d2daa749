// The counter memo: the bytes of a counter's update, the common one, taken
// from the frame the general path sent for an update of the same key, with
// the run's glyphs put in.

#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "console/terminal_output.h"
#include "console/terminal_render.h"
#include "console/terminal_render_internal.h"

// The general path sends an update of a counter's shape as its first step,
// the run's glyphs but the last, a save, the last glyph and its end, each of
// them but the glyphs decided by the key alone. The grid's record of the one
// run says whether the update has that shape.
bool CounterUpdateKey(const Grid& grid, const TerminalScreen& screen, CounterKey& key) {
    const GridChanges& changes = grid.changes;
    const ChangedRun run = changes.run;
    // No frame is kept while a repaint is requested, since the request
    // forgets the frames.
    if (run.one == 0 || !screen.memory.reset || screen.repaint) return false;
    if (run.row >= screen.rows || run.end > screen.columns) return false;
    key.run = run;
    key.cursorColumn = grid.cursorColumn;
    key.cursorRow = grid.cursorRow;
    key.slot = screen.memory.slot;
    key.beeps = changes.beeps;
    return true;
}

namespace {

static_assert(std::has_unique_object_representations_v<CounterKey>);

// A counter's updates that start at one column share a frame: those of a
// counter's last digit, of its last two, and so on, each have their own.
std::size_t FrameIndex(const ChangedRun& run) {
    static_assert((CounterFrameCount & (CounterFrameCount - 1)) == 0);
    return static_cast<std::uint32_t>(run.start) % CounterFrameCount;
}

// The frame's bytes around the glyphs, with the run's glyphs between them,
// whatever their widths: the rare update with a glyph of more than one byte.
[[gnu::noinline, gnu::cold]] void SendFramePieces(const Cell* cells, int count, GlyphSet glyphs,
                                                  const CounterFrame& frame, UpdateBytes& bytes) {
    Output out = StartOutput(bytes);
    MakeRoom(out, CounterImageBytes + 3 * count);
    const auto piece = [&](int from, int to) {
        std::memcpy(out.at, frame.image + from, static_cast<std::size_t>(to - from));
        out.at += to - from;
    };
    piece(0, frame.glyphs);
    AppendGlyphsWithRoom(out, cells, count - 1, glyphs);
    piece(frame.save, frame.saveEnd);
    AppendGlyphsWithRoom(out, cells + count - 1, 1, glyphs);
    piece(frame.end, frame.length);
    EndOutput(out);
}

// The first and, for the run, the second eight bytes of a field.
template <typename Field>
std::uint64_t Word(const Field& value, std::size_t index = 0) {
    static_assert(sizeof(Field) % 8 == 0 && std::has_unique_object_representations_v<Field>);
    std::uint64_t word;
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(&value) + 8 * index, sizeof word);
    return word;
}

// Two ints side by side as one word, which the compiler loads as one.
std::uint64_t Pair(std::int32_t first, std::int32_t second) {
    return static_cast<std::uint32_t>(first) | std::uint64_t{static_cast<std::uint32_t>(second)} << 32;
}

// The key of the frame is the update's: compared with the grid and the
// screen where they lie, without a key built, a word at a time.
bool FrameFits(const CounterFrame& frame, const Grid& grid, const TerminalScreen& screen) {
    static_assert(sizeof(CounterKey) == 40, "a field of the key that FrameFits does not compare");
    const CounterKey& key = frame.key;
    // The run's second word first: it holds `one`, which tells an update of
    // another shape at once.
    return Word(key.run, 1) == Word(grid.changes.run, 1) && Word(key.run) == Word(grid.changes.run) &&
           Pair(key.cursorColumn, key.cursorRow) == Pair(grid.cursorColumn, grid.cursorRow) &&
           key.slot == screen.memory.slot && key.beeps == grid.changes.beeps;
}

// A glyph of one byte: printable ASCII, as the digits of a counter are.
bool OneByteGlyph(std::uint8_t byte) { return static_cast<std::uint8_t>(byte - 0x20) <= 0x7E - 0x20; }

// The frame of a run of more than one glyph, of glyphs not each one byte,
// or of an update that moves the slot: out of line, so that the common
// update, one digit counted up, takes one test for them.
[[gnu::noinline]] void SendFrameOfRun(const Grid& grid, GlyphSet glyphs, CounterFrame& frame,
                                      UpdateBytes& bytes) {
    const ChangedRun& run = grid.changes.run;
    const int count = run.end - run.start;
    const Cell* cells = grid.cells[run.row] + run.start;
    if (frame.shape == FrameShape::WiderGlyphs) {
        SendFramePieces(cells, count, glyphs, frame, bytes);
        return;
    }
    for (int index = 0; index < count; ++index) {
        if (!OneByteGlyph(cells[index].character)) {
            SendFramePieces(cells, count, glyphs, frame, bytes);
            return;
        }
    }
    for (int index = 0; index < count - 1; ++index) {
        frame.image[frame.glyphs + static_cast<std::size_t>(index)] =
            static_cast<char>(cells[index].character);
    }
    frame.image[frame.saveEnd] = static_cast<char>(cells[count - 1].character);
    bytes.start = frame.image;
    bytes.length = frame.length;
}

}  // namespace

FrameShape ShapeOfFrame(const CounterFrame& frame, int count) {
    const bool eachOneByte = frame.save - frame.glyphs == count - 1 && frame.end - frame.saveEnd == 1;
    if (!eachOneByte) return FrameShape::WiderGlyphs;
    const bool common = count == 1 && frame.slotAfter == frame.key.slot;
    return common ? FrameShape::Common : FrameShape::EachGlyphOneByte;
}

// No test of the memory's `reset`: a frame is kept only after an update of
// the general path, which leaves the renditions reset, and they are not
// reset only before the first update, when no frame is kept.
bool RenderFromMemo(const Grid& grid, TerminalScreen& screen, UpdateBytes& bytes) {
    // No test of the run's `one` either: a kept frame's key has it, and a
    // frame not kept matches nothing; nor of a repaint request, which
    // forgets the frames.
    const ChangedRun run = grid.changes.run;
    CounterFrame& frame = screen.memory.counterFrames[FrameIndex(run)];
    if (!FrameFits(frame, grid, screen)) return false;
    assert(screen.memory.reset);
    // The common frame: the image sent in place, with the glyph written over
    // the one it holds when it is one byte too, and the slot left as it is.
    const std::uint8_t glyph = grid.cells[frame.cell / MaxGridColumns][frame.cell % MaxGridColumns].character;
    if (frame.shape != FrameShape::Common || !OneByteGlyph(glyph)) [[unlikely]] {
        std::memcpy(&screen.memory.slot, &frame.slotAfter, sizeof frame.slotAfter);
        SendFrameOfRun(grid, screen.glyphs, frame, bytes);
        return true;
    }
    frame.image[frame.saveEnd] = static_cast<char>(glyph);
    bytes.start = frame.image;
    bytes.length = frame.length;
    return true;
}

void KeepCounterFrame(const UpdateBytes& bytes, const RunMarks& marks, const CounterKey& key, int columns,
                      int rows, RendererMemory& memory) {
    if (bytes.length > CounterImageBytes) return;
    CounterFrame& frame = memory.counterFrames[FrameIndex(key.run)];
    frame.key = key;
    std::memcpy(frame.image, bytes.start, bytes.length);
    frame.glyphs = static_cast<std::uint8_t>(marks.glyphs);
    frame.save = static_cast<std::uint8_t>(marks.save);
    frame.saveEnd = static_cast<std::uint8_t>(marks.saveEnd);
    frame.end = static_cast<std::uint8_t>(marks.end);
    frame.length = static_cast<std::uint8_t>(bytes.length);
    frame.slotAfter = memory.slot;
    frame.shape = ShapeOfFrame(frame, key.run.end - key.run.start);
    frame.cell = static_cast<std::uint16_t>(key.run.row * MaxGridColumns + key.run.start);
    frame.columns = columns;
    frame.rows = rows;
}

void ForgetCounterFrames(RendererMemory& memory) {
    for (CounterFrame& frame : memory.counterFrames) frame.key = CounterKey{};
}
