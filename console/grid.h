#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/cell.h"

// The screen as the program sees it: a grid of cells, a program cursor and a
// current attribute, with every byte rule of text output. It knows no device;
// a backend reads the changes recorded here and carries them to its screen.

constexpr int MaxGridColumns = 256;
constexpr int MaxGridRows = 234;

// What happened to the grid since the backend last showed it. The device
// still holds the grid as it was at that time; applying, in this order, the
// clear, then `scrolls` scrolls of the whole grid, then the grid's cells in
// every row's dirty span, makes it equal to the grid.
//
// Spans index grid.cells: rows and columns from 0. A row's span holds every
// cell of the row that changed, and may hold unchanged cells between them;
// it is empty for a row with no change. ChangedRows spans every row whose
// span is not empty, so that a backend, and forgetting the changes, look
// only there. Read them through ChangedRows and ChangedColumns: an update of
// one run, the common one (a counter counting up), is recorded by `run`
// alone.
//
// - `kinds`: one bit for each kind of change recorded (ChangedCells for
//   rows changed), so that "has changes" is one load; Cleared is the clear
//   itself (GridCleared);
// - `run`: an update of one run: set, with its row, span and attribute, when
//   nothing was cleared or scrolled, one row changed, and every cell of that
//   row's span holds one attribute; all zero otherwise. While it is set the
//   row's span is the run's, and `spanRows` is empty or that one row (once a
//   second change was recorded on it, the spans are kept as for any other).
// - `spanRows` and `rowSpans`: the spans, kept from the second change on
//   (or from the first after a clear or a scroll); `spanRows` spans every
//   row whose `rowSpans` entry is not empty.
enum GridChangeKind : std::uint8_t {
    ChangedCells = 1,
    Cleared = 2,
    Scrolled = 4,
    Beeped = 8,
};

// Sixteen bytes, no gap, so that the counter memo's key holds it as two
// words; ints, so that recording it takes a store each.
struct ChangedRun {
    std::int32_t row = 0;
    std::int32_t start = 0;  // the span [start, end) of that row
    std::int32_t end = 0;
    std::uint8_t attribute = 0;
    std::uint8_t one = 0;  // 1 when the record holds a run
    std::uint16_t unused = 0;
    bool operator==(const ChangedRun&) const = default;
};

struct GridChanges {
    std::uint8_t kinds = 0;
    int scrolls = 0;
    int beeps = 0;
    ChangedRun run;
    Span spanRows;
    Span rowSpans[MaxGridRows];
};

// The grid was cleared: a device blanks it whole before the rest.
inline bool GridCleared(const GridChanges& changes) { return (changes.kinds & Cleared) != 0; }

// The rows with a change: every row whose span is not empty lies inside.
inline Span ChangedRows(const GridChanges& changes) {
    if (changes.run.one != 0) return Span{changes.run.row, changes.run.row + 1};
    return changes.spanRows;
}

// The span of `row` that changed (empty when none did).
inline Span ChangedColumns(const GridChanges& changes, int row) {
    if (changes.run.one != 0)
        return row == changes.run.row ? Span{changes.run.start, changes.run.end} : Span{};
    return changes.rowSpans[row];
}

// The bytes of the last plain text GridWriteText wrote within one row, at
// (column, row) in `attribute`: the cells there hold them, in that
// attribute, for as long as `length` is not NoLastText. Every other text
// written (one that is not kept itself), a clear and a start forget them,
// so that nothing else changes those cells meanwhile; a move or a colour
// change leaves them. The same text written again at the same place is
// compared with them, not with the cells, and only the cells that differ
// are written. Debug builds check after every text that the cells hold them
// and that `run` is one of its row and attribute.
constexpr std::size_t NoLastText = ~std::size_t{0};
struct LastText {
    std::size_t length = NoLastText;
    int column = 0;
    int row = 0;
    std::uint8_t attribute = 0;
    // A run on its row in `attribute` (its span left empty), ready for a
    // first change there.
    ChangedRun run;
    std::uint8_t bytes[MaxGridColumns] = {};
};

// The rows that scrolled off the grid's top since the last clear, kept for
// the view at the end of a run: a ring of the newest `count`, the newest at
// `next - 1`. The view has no more rows than the grid and ends with the
// cursor's, so it reaches above the grid's top only by the empty rows that
// give way below the last text: a few rows are enough.
struct ScrolledRows {
    static constexpr int Kept = 16;
    Cell cells[Kept][MaxGridColumns];
    bool continues[Kept] = {};
    int count = 0;
    int next = 0;
};

// Everything here counts from 0, the cursor as the cells and spans do. The
// console counts from 1 (MoveCursor, DeviceMeasure): GridStart and
// GridMoveCursor take its numbers and are the one place they are converted.
struct Grid {
    int columns = 80;
    int rows = 24;
    int cursorColumn = 0;  // always inside the grid
    int cursorRow = 0;
    std::uint8_t attribute = 0x07;
    Cell cells[MaxGridRows][MaxGridColumns];
    // Rows whose text goes on in the row below: a byte written into the last
    // column moved the cursor there. A line feed on a row ends its text.
    bool continues[MaxGridRows] = {};
    ScrolledRows scrolledOff;
    GridChanges changes;
    LastText lastText;
};

// Sizes are capped to the limits above (and raised to at least 1); the
// cursor is the console's, from 1 (DeviceMeasure's), and one outside the grid
// is brought to its nearest cell.
void GridStart(Grid& grid, int columns, int rows, int cursorColumn, int cursorRow, std::uint8_t attribute);

void GridClearScreen(Grid& grid);
// The console's MoveCursor: from 1; a column or row of 0, or one past the
// grid, leaves the cursor where it is.
void GridMoveCursor(Grid& grid, std::uint8_t column, std::uint8_t row);
void GridSetTextColour(Grid& grid, std::uint8_t colour);
void GridWriteText(Grid& grid, std::string_view text);

// `view` becomes the end of the run as a terminal of `columns` x `rows`
// shows it (each at most the grid's), a grid of that size with nothing
// recorded: the grid's texts wrapped at its width, as the byte rules lay them
// out, every text taking the rows to where its line end moved the cursor (so
// a text that fills its last row is followed by an empty row). The view ends
// with the cursor's row. Above it stands the last text, whole, taken from the
// rows that scrolled off when it is no longer in the grid; where the view has
// too few rows for the empty rows between them, the empty rows give way, and
// where it has too few for the text itself, no part of it shows. Above the
// text, the rows before it, as many as fit. When everything fits, the view
// starts with the first row.
void GridEndView(Grid& view, const Grid& grid, int columns, int rows);

inline bool GridHasChanges(const Grid& grid) { return grid.changes.kinds != 0; }
void GridForgetChanges(Grid& grid);
