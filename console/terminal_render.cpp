// The renderer's entry: the counter memo where it answers, else the general
// path, whose frame the memo then keeps.

#include <cassert>

#include "console/terminal_render.h"
#include "console/terminal_render_internal.h"

namespace {

#ifndef NDEBUG
// In a build with assertions the memo's every answer is held to what the
// general path sends from the same state, on copies of it: the screen tests'
// program, the terminal-writes tests and the fuzz targets check the memo on
// every update they make.
void CheckMemoAnswer(const Grid& grid, const TerminalScreen& before, const TerminalScreen& after,
                     const UpdateBytes& bytes) {
    TerminalScreen general = before;
    UpdateBytes generalBytes;
    RenderGeneral(grid, general, generalBytes);
    assert(View(bytes) == View(generalBytes) && "the memo sent other bytes than the general path");
    assert(after.memory.slot == general.memory.slot && "the memo left another slot than the general path");
}
#endif

// The update of a counter's shape that the memo does not answer: its frame
// is kept.
[[gnu::noinline]] void RenderGeneralAndKeep(const Grid& grid, TerminalScreen& screen, UpdateBytes& bytes,
                                            const CounterKey& key) {
    RunMarks marks;
    RenderGeneral(grid, screen, bytes, marks);
    KeepCounterFrame(bytes, marks, key, screen.columns, screen.rows, screen.memory);
}

// Out of line: the update the memo does not answer.
[[gnu::noinline]] void RenderUnanswered(const Grid& grid, TerminalScreen& screen, UpdateBytes& bytes) {
    CounterKey key;
    if (CounterUpdateKey(grid, screen, key)) {
        RenderGeneralAndKeep(grid, screen, bytes, key);
    } else {
        RenderGeneral(grid, screen, bytes);
    }
}

}  // namespace

void RenderGridUpdate(const Grid& grid, TerminalScreen& screen, UpdateBytes& bytes) {
#ifndef NDEBUG
    const TerminalScreen before = screen;
#endif
    if (RenderFromMemo(grid, screen, bytes)) {
#ifndef NDEBUG
        CheckMemoAnswer(grid, before, screen, bytes);
#endif
        return;
    }
    RenderUnanswered(grid, screen, bytes);
}

void RequestRepaint(TerminalScreen& screen) {
    screen.repaint = true;
    ForgetCounterFrames(screen.memory);
}
