#include "console/grid.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <utility>

#include "console/plain_cells.h"

namespace {

constexpr std::uint8_t CarriageReturn = 13;
constexpr std::uint8_t LineFeed = 10;
constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t Bell = 7;

// A change of cells [start, end) of the one dirty row, with the span already
// grown to hold it: brings the run up to date. `before` is the row's span
// before the change.
[[gnu::noinline]] void MergeRun(GridChanges& changes, int row, int start, int end, std::uint8_t attribute,
                                Span before, const Cell* cells) {
    ChangedRun& run = changes.run;
    const Span now = changes.rowSpans[row];
    const bool touches = start <= before.end && end >= before.start;
    if ((run.one != 0 && run.attribute == attribute && touches) ||
        (start <= before.start && end >= before.end)) {
        run = ChangedRun{row, now.start, now.end, attribute, 1};
        return;
    }
    // Cells between the two that did not change, or an earlier span of
    // several attributes: only the cells can say.
    const std::uint8_t first = cells[now.start].attribute;
    for (int column = now.start + 1; column < now.end; ++column) {
        if (cells[column].attribute != first) {
            run = ChangedRun{};
            return;
        }
    }
    run = ChangedRun{row, now.start, now.end, first, 1};
}

// A record of one run alone gets its span kept, before another change
// joins it.
void KeepRunSpan(GridChanges& changes) {
    const ChangedRun& run = changes.run;
    if (run.one == 0 || !IsEmpty(changes.spanRows)) return;
    changes.spanRows = Span{run.row, run.row + 1};
    changes.rowSpans[run.row] = Span{run.start, run.end};
}

// Records that cells [start, end) of a row changed, now all in `attribute`.
// Ints, not a Span: given a Span, g++ spills it on every call and no longer
// inlines the fill's run into GridWriteText, the progress line's path.
[[gnu::always_inline]] inline void MarkDirty(Grid& grid, int row, int start, int end,
                                             std::uint8_t attribute) {
    GridChanges& changes = grid.changes;
    if ((changes.kinds & ~Beeped) == 0) {
        // The update's first change: one run, which says its span itself.
        changes.kinds |= ChangedCells;
        changes.run = ChangedRun{row, start, end, attribute, 1};
        return;
    }
    KeepRunSpan(changes);
    const Span before = changes.rowSpans[row];
    Expand(changes.rowSpans[row], start, end);
    Expand(changes.spanRows, row, row + 1);
    changes.kinds |= ChangedCells;
    // After a clear or a scroll the record holds no run, nor will it.
    if ((changes.kinds & (Cleared | Scrolled)) != 0) return;
    if (changes.spanRows != Span{row, row + 1}) {
        changes.run = ChangedRun{};
        return;
    }
    MergeRun(changes, row, start, end, attribute, before, grid.cells[row]);
}

// `count` cells from `cells` on become `cell`, eight at a time (the last
// eight ending at the end) as two words, stored through a type that may
// alias the cells: memcpy would take a call in a build with fortified
// sources.
void FillWithCell(Cell* cells, int count, Cell cell) {
    static_assert(sizeof(Cell) == 2);
    using FourCells [[gnu::may_alias, gnu::aligned(1)]] = std::uint64_t;
    if (count < 8) {
        std::fill(cells, cells + count, cell);
        return;
    }
    std::uint16_t pattern;
    std::memcpy(&pattern, &cell, sizeof pattern);
    const std::uint64_t four = pattern * std::uint64_t{0x0001000100010001};
    const auto store = [&](int at) {
        reinterpret_cast<FourCells*>(cells + at)[0] = four;
        reinterpret_cast<FourCells*>(cells + at + 4)[0] = four;
    };
    for (int at = 0; at < count - 8; at += 8) store(at);
    store(count - 8);
}

void ForgetLastText(Grid& grid) { grid.lastText.length = NoLastText; }

// Keeps the top row, which a scroll loses, for the view at the end.
void KeepScrolledOff(Grid& grid) {
    ScrolledRows& kept = grid.scrolledOff;
    std::memcpy(kept.cells[kept.next], grid.cells[0], sizeof grid.cells[0][0] * grid.columns);
    kept.continues[kept.next] = grid.continues[0];
    static_assert((ScrolledRows::Kept & (ScrolledRows::Kept - 1)) == 0);
    kept.next = (kept.next + 1) & (ScrolledRows::Kept - 1);
    if (kept.count < ScrolledRows::Kept) ++kept.count;
}

void ScrollUp(Grid& grid) {
    const int rows = grid.rows;
    GridChanges& changes = grid.changes;
    KeepScrolledOff(grid);
    KeepRunSpan(changes);
    std::memmove(&grid.cells[0], &grid.cells[1], sizeof grid.cells[0] * (rows - 1));
    std::memmove(&grid.continues[0], &grid.continues[1], sizeof grid.continues[0] * (rows - 1));
    grid.continues[rows - 1] = false;
    // The record moves up with the cells; the top row's changes leave with
    // it. Every span outside the changed rows is empty already, so the empty
    // span above them is passed down through them, a swap a row (a loop the
    // compiler does not turn into a call of memmove).
    const Span moved = changes.spanRows;
    if (moved.start == 0) changes.rowSpans[0] = Span{};
    for (int row = std::max(moved.start, 1); row < moved.end; ++row)
        std::swap(changes.rowSpans[row - 1], changes.rowSpans[row]);
    changes.spanRows = Clipped(Shifted(moved, -1), Span{0, rows});
    // The row that comes in is dirty whatever it holds: what a device fills it
    // with is the device's business.
    FillWithCell(grid.cells[rows - 1], grid.columns, Cell{BlankCharacter, grid.attribute});
    ++changes.scrolls;
    changes.kinds |= Scrolled;
    changes.run = ChangedRun{};
    MarkDirty(grid, rows - 1, 0, grid.columns, grid.attribute);
}

void LineDown(Grid& grid) {
    if (grid.cursorRow == grid.rows - 1) {
        ScrollUp(grid);
    } else {
        ++grid.cursorRow;
    }
}

}  // namespace

void GridStart(Grid& grid, int columns, int rows, int cursorColumn, int cursorRow, std::uint8_t attribute) {
    grid.columns = std::clamp(columns, 1, MaxGridColumns);
    grid.rows = std::clamp(rows, 1, MaxGridRows);
    grid.cursorColumn = std::clamp(cursorColumn, 1, grid.columns) - 1;
    grid.cursorRow = std::clamp(cursorRow, 1, grid.rows) - 1;
    grid.attribute = attribute;
    const Cell blank{BlankCharacter, attribute};
    for (auto& row : grid.cells) std::fill(std::begin(row), std::end(row), blank);
    grid.changes = GridChanges{};
    ForgetLastText(grid);
    std::fill(std::begin(grid.continues), std::end(grid.continues), false);
    grid.scrolledOff.count = 0;
}

void GridClearScreen(Grid& grid) {
    const Cell blank{BlankCharacter, grid.attribute};
    for (int row = 0; row < grid.rows; ++row) FillWithCell(grid.cells[row], grid.columns, blank);
    std::fill(std::begin(grid.continues), std::end(grid.continues), false);
    grid.scrolledOff.count = 0;
    // A clear replaces everything before it.
    const int beeps = grid.changes.beeps;
    GridForgetChanges(grid);
    grid.changes.beeps = beeps;
    grid.changes.kinds = static_cast<std::uint8_t>(Cleared | (beeps > 0 ? Beeped : 0));
    ForgetLastText(grid);
    grid.cursorColumn = 0;
    grid.cursorRow = 0;
}

void GridMoveCursor(Grid& grid, std::uint8_t column, std::uint8_t row) {
    if (column == 0 || row == 0 || column > grid.columns || row > grid.rows) return;
    grid.cursorColumn = column - 1;
    grid.cursorRow = row - 1;
}

void GridSetTextColour(Grid& grid, std::uint8_t colour) {
    if (colour > 15) colour = static_cast<std::uint8_t>((colour & 15) | 0x80);
    grid.attribute = static_cast<std::uint8_t>((grid.attribute & 0x70) | colour);
}

namespace {

// The bytes that do something other than fill a cell.
constexpr std::array<bool, 256> ControlBytes = [] {
    std::array<bool, 256> table{};
    table[CarriageReturn] = table[LineFeed] = table[Backspace] = table[Bell] = true;
    return table;
}();

// FillPlainCells stops at every byte below LowestPlainByte and passes the
// others as plain bytes, so every control byte must lie below it.
constexpr bool EveryControlByteBelowLowestPlainByte() {
    for (int byte = LowestPlainByte; byte < 256; ++byte) {
        if (ControlBytes[byte]) return false;
    }
    return true;
}
static_assert(EveryControlByteBelowLowestPlainByte());

// Fills cells from `column` (from 0) of `row` on with the plain bytes of
// text[0, count) in the current attribute, up to the first byte below
// LowestPlainByte, and records what changed; returns how many it filled.
// Requires: count <= grid.columns - column, the room the caller measured.
std::size_t FillPlainRun(Grid& grid, int row, int column, const std::uint8_t* text, std::size_t count) {
    const PlainFill fill = FillPlainCells(text, grid.cells[row] + column, count, grid.attribute);
    if (!IsEmpty(fill.changed))
        MarkDirty(grid, row, column + fill.changed.start, column + fill.changed.end, grid.attribute);
    return fill.written;
}

// Fills cells from the cursor on with the plain bytes of text[from, to), up
// to the end of the cursor's row; returns where it stopped. The row is worked
// on through local pointers: the cells are bytes, and a store through a byte
// would otherwise make the compiler reload the grid's fields every time.
std::size_t FillRow(Grid& grid, const std::uint8_t* text, std::size_t from, std::size_t to) {
    const int row = grid.cursorRow;
    const int first = grid.cursorColumn;
    const int columns = grid.columns;
    const std::uint8_t attribute = grid.attribute;
    const std::size_t room = std::min(to - from, static_cast<std::size_t>(columns - first));
    const std::uint8_t* bytes = text + from;
    Cell* cells = grid.cells[row] + first;
    std::size_t index = 0;
    for (;;) {
        index += FillPlainRun(grid, row, first + static_cast<int>(index), bytes + index, room - index);
        if (index == room || ControlBytes[bytes[index]]) break;
        // A byte below LowestPlainByte that is no control byte fills a cell too.
        const Cell cell{bytes[index], attribute};
        if (!(cells[index] == cell)) {
            cells[index] = cell;
            const int column = first + static_cast<int>(index);
            MarkDirty(grid, row, column, column + 1, attribute);
        }
        ++index;
    }
    const int column = first + static_cast<int>(index);
    if (column == columns) {
        // A byte written into the last column moves the cursor on at once.
        grid.cursorColumn = 0;
        grid.continues[row] = true;
        LineDown(grid);
    } else {
        grid.cursorColumn = column;
    }
    return from + index;
}

// The update's first change, cells [start, end) of the last text's row, all
// in its attribute: recorded as MarkDirty records a first change, from the
// run the last text keeps ready for its row.
[[gnu::always_inline]] inline void RecordFirstChangeOnLastText(Grid& grid, int start, int end) {
    GridChanges& changes = grid.changes;
    const LastText& last = grid.lastText;
    changes.kinds |= ChangedCells;
    changes.run = last.run;
    changes.run.start = start;
    changes.run.end = end;
}

// The last text written again at its place, in its attribute: only the cells
// of the bytes that differ are written. False when one of those is not
// plain: the cells before it are written and recorded then, as the fill
// that takes the text from there finds them. The bytes [start, end) differ;
// ints, not a Span, which the caller would pack into one register first.
[[gnu::noinline]] bool WriteSameTextAgain(Grid& grid, const std::uint8_t* text, int start, int end) {
    const Span differ{start, end};
    LastText& last = grid.lastText;
    Cell* cells = grid.cells[last.row] + last.column;
    const std::uint8_t attribute = last.attribute;
    int index = differ.start;
    for (; index < differ.end; ++index) {
        const std::uint8_t byte = text[index];
        if (byte < LowestPlainByte) break;
        cells[index] = Cell{byte, attribute};
        last.bytes[index] = byte;
    }
    if (index == differ.start) return false;
    const int first = last.column + differ.start;
    if ((grid.changes.kinds & ~Beeped) == 0) {
        RecordFirstChangeOnLastText(grid, first, last.column + index);
    } else {
        MarkDirty(grid, last.row, first, last.column + index, attribute);
    }
    return index == differ.end;
}

// A plain text written whole within its row is kept as the last text.
void KeepLastText(Grid& grid, const std::uint8_t* text, std::size_t size) {
    LastText& last = grid.lastText;
    last.length = size;
    last.column = grid.cursorColumn;
    last.row = grid.cursorRow;
    last.attribute = grid.attribute;
    last.run = ChangedRun{last.row, 0, 0, last.attribute, 1};
    std::memcpy(last.bytes, text, size);
}

#ifndef NDEBUG
// The last text's bytes are what its cells hold, and its ready run is one of
// its row and attribute.
bool LastTextHeld(const Grid& grid) {
    const LastText& last = grid.lastText;
    if (last.length == NoLastText) return true;
    if (!(last.run == ChangedRun{last.row, 0, 0, last.attribute, 1})) return false;
    const Cell* cells = grid.cells[last.row] + last.column;
    for (std::size_t index = 0; index < last.length; ++index) {
        if (!(cells[index] == Cell{last.bytes[index], last.attribute})) return false;
    }
    return true;
}
#endif

// A text that is not the last one again at its place. It becomes the last
// text when it is one; any other text forgets the last one.
[[gnu::noinline]] void WriteTextAnew(Grid& grid, const std::uint8_t* bytes, std::size_t size) {
    std::size_t at = 0;
    ForgetLastText(grid);
    // Most texts (the progress line) are plain bytes that end before the
    // cursor's row does: one run, and the cursor moves on along the row.
    if (size < static_cast<std::size_t>(grid.columns - grid.cursorColumn)) {
        at = FillPlainRun(grid, grid.cursorRow, grid.cursorColumn, bytes, size);
        if (at == size) KeepLastText(grid, bytes, size);
        grid.cursorColumn += static_cast<int>(at);
    }
    while (at < size) {
        const std::uint8_t byte = bytes[at];
        if (!ControlBytes[byte]) {
            at = FillRow(grid, bytes, at, size);
            continue;
        }
        switch (byte) {
            case CarriageReturn: grid.cursorColumn = 0; break;
            case LineFeed:
                grid.continues[grid.cursorRow] = false;
                LineDown(grid);
                break;
            case Backspace:
                if (grid.cursorColumn > 0) --grid.cursorColumn;
                break;
            default:  // Bell
                ++grid.changes.beeps;
                grid.changes.kinds |= Beeped;
                break;
        }
        ++at;
    }
}

// The rest of a text written again at its place: no change at all, or more
// than one plain byte changed, or a change with something else recorded
// before it; else (a control byte among the changed ones, or another text)
// the text anew. Out of line, so that the common case below needs no frame.
// The bytes [start, end) differ; ints, not a Span, which the caller would
// pack into one register first.
[[gnu::noinline]] void WriteTextOtherwise(Grid& grid, const std::uint8_t* bytes, std::size_t size, bool again,
                                          int start, int end) {
    if (again && (start == end || WriteSameTextAgain(grid, bytes, start, end))) {
        grid.cursorColumn += static_cast<int>(size);
        assert(LastTextHeld(grid));
        return;
    }
    WriteTextAnew(grid, bytes, size);
    assert(LastTextHeld(grid));
}

}  // namespace

void GridWriteText(Grid& grid, std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t size = text.size();
    // The progress line is most often the last text again, with one digit
    // counted up. (A kept text ended before its row did, and the grid's
    // columns stay as they were.)
    LastText& last = grid.lastText;
    const bool again = last.length == size && last.column == grid.cursorColumn &&
                       last.row == grid.cursorRow && last.attribute == grid.attribute;
    if (!again) [[unlikely]] {
        WriteTextOtherwise(grid, bytes, size, false, 0, 0);
        return;
    }
    const Span differ = DifferingBytes(bytes, last.bytes, size);
    if (Length(differ) != 1 || (grid.changes.kinds & ~Beeped) != 0 || bytes[differ.start] < LowestPlainByte)
        [[unlikely]] {
        WriteTextOtherwise(grid, bytes, size, true, differ.start, differ.end);
        return;
    }
    const std::uint8_t byte = bytes[differ.start];
    const int column = last.column + differ.start;
    grid.cells[last.row][column] = Cell{byte, last.attribute};
    last.bytes[differ.start] = byte;
    RecordFirstChangeOnLastText(grid, column, column + 1);
    grid.cursorColumn += static_cast<int>(size);
    assert(LastTextHeld(grid));
}

namespace {

// The rows of a run in order, those that scrolled off first: row `index`
// counts from the oldest kept.
struct RunRows {
    const Grid& grid;
    int kept;
    // Where row `index`, one that scrolled off, lies in the ring.
    int KeptSlot(int index) const {
        return (grid.scrolledOff.next - kept + index + ScrolledRows::Kept) % ScrolledRows::Kept;
    }
    const Cell* Cells(int index) const {
        return index >= kept ? grid.cells[index - kept] : grid.scrolledOff.cells[KeptSlot(index)];
    }
    bool Continues(int index) const {
        return index >= kept ? grid.continues[index - kept] : grid.scrolledOff.continues[KeptSlot(index)];
    }
};

// One text: rows `first` to `last` of a run, each but the last going on in
// the next, and its length in cells up to where its line end stood.
struct RunLine {
    int first;
    int last;
    int length;
};

// A blank in no colour of its own shows nothing: a text ends before the
// blanks that end its last row.
bool ShowsNothing(const Cell& cell) {
    return cell.character == BlankCharacter && (cell.attribute & 0xF0) == 0;
}

RunLine LineEndingAt(const RunRows& run, int last) {
    int first = last;
    while (first > 0 && run.Continues(first - 1)) --first;
    const Cell* cells = run.Cells(last);
    int end = run.grid.columns;
    while (end > 0 && ShowsNothing(cells[end - 1])) --end;
    return RunLine{first, last, (last - first) * run.grid.columns + end};
}

// One row of the view: `width` cells of a text from cell `offset` on.
struct ViewPiece {
    RunLine line;
    int offset;
};

Cell CellOfLine(const RunRows& run, const RunLine& line, int at) {
    const int columns = run.grid.columns;
    return run.Cells(line.first + at / columns)[at % columns];
}

// Past the text's last row (the empty row after a text that fills its own)
// the piece is blank.
void CopyPiece(Cell* to, const RunRows& run, const ViewPiece& piece, int width) {
    const int cellsOfRows = (piece.line.last - piece.line.first + 1) * run.grid.columns;
    const Cell blank{BlankCharacter, 0x07};
    for (int column = 0; column < width; ++column) {
        const int at = piece.offset + column;
        to[column] = at < cellsOfRows ? CellOfLine(run, piece.line, at) : blank;
    }
}

}  // namespace

void GridEndView(Grid& view, const Grid& grid, int columns, int rows) {
    const int width = std::clamp(columns, 1, grid.columns);
    const int height = std::clamp(rows, 1, grid.rows);
    const RunRows run{grid, grid.scrolledOff.count};
    // The view's rows from the bottom up: `pieces[0]` is the cursor's.
    ViewPiece pieces[MaxGridRows];
    int count = 0;
    const Cell blank{BlankCharacter, 0x07};

    // The cursor's text ends with the cursor's row; the cursor stands at
    // `offset` in it.
    const int cursorRow = run.kept + grid.cursorRow;
    RunLine line = LineEndingAt(run, cursorRow);
    const int offset = (cursorRow - line.first) * grid.columns + grid.cursorColumn;
    for (int piece = offset / width; piece >= 0 && count < height; --piece) {
        pieces[count++] = ViewPiece{line, piece * width};
    }
    int above = line.first - 1;
    // The empty texts between the cursor's and the last text, from the
    // bottom up.
    ViewPiece gaps[MaxGridRows + 1];
    int gapCount = 0;
    while (above >= 0) {
        line = LineEndingAt(run, above);
        if (line.length > 0) break;
        if (gapCount < MaxGridRows) gaps[gapCount++] = ViewPiece{line, 0};
        above = line.first - 1;
    }
    if (above < 0) {
        for (int gap = 0; gap < gapCount && count < height; ++gap) pieces[count++] = gaps[gap];
    } else {
        // A text that fills its last row leaves the row below it empty.
        const int textRows = (line.length + width - 1) / width;
        if (line.length % width == 0) gaps[gapCount++] = ViewPiece{line, textRows * width};
        const int room = height - count;
        // A text taller than the room shows its last rows only when its
        // last word (the count of a report) lies whole among them.
        int wordStart = line.length;
        while (wordStart > 0 && CellOfLine(run, line, wordStart - 1).character != BlankCharacter) --wordStart;
        const int wordRows = (line.length - 1) / width - wordStart / width + 1;
        const int shownRows = textRows <= room ? textRows : (wordRows <= room ? room : 0);
        if (shownRows > 0) {
            const int gapRows = std::min(gapCount, room - shownRows);
            // The empty rows nearest the text stay; those nearest the
            // cursor's row give way.
            for (int gap = gapCount - gapRows; gap < gapCount; ++gap) pieces[count++] = gaps[gap];
            for (int piece = textRows - 1; piece >= textRows - shownRows; --piece) {
                pieces[count++] = ViewPiece{line, piece * width};
            }
            above = line.first - 1;
            // The rows before the text, as many as fit.
            while (above >= 0 && count < height) {
                line = LineEndingAt(run, above);
                for (int piece = line.length / width; piece >= 0 && count < height; --piece) {
                    pieces[count++] = ViewPiece{line, piece * width};
                }
                above = line.first - 1;
            }
        }
    }
    // Everything fits: the view starts with the first row; else it ends with
    // the cursor's.
    const int first = above < 0 ? 0 : height - count;
    view.columns = width;
    view.rows = height;
    view.attribute = grid.attribute;
    for (int row = 0; row < height; ++row) {
        const int piece = first + count - 1 - row;
        if (piece >= 0 && piece < count) {
            CopyPiece(view.cells[row], run, pieces[piece], width);
        } else {
            std::fill(view.cells[row], view.cells[row] + width, blank);
        }
        view.continues[row] = false;
    }
    view.cursorColumn = offset % width;
    view.cursorRow = first + count - 1;
    view.scrolledOff.count = 0;
    view.changes = GridChanges{};
    ForgetLastText(view);
}

void GridForgetChanges(Grid& grid) {
    GridChanges& changes = grid.changes;
    // Most updates are of one run, whose spans were never kept.
    for (int row = changes.spanRows.start; row < changes.spanRows.end; ++row) changes.rowSpans[row] = Span{};
    changes.spanRows = Span{};
    changes.kinds = 0;
    changes.scrolls = 0;
    changes.beeps = 0;
    changes.run = ChangedRun{};
}
