#pragma once

// A libvterm terminal that counts what its cells do not show, for the
// renderer's replay and the pseudo-terminal harness alike.

#include <vterm.h>

// The bells the terminal rang, and the rows it pushed into its scrollback:
// those a scroll of the whole screen (or of a region from its top) moved off
// the top.
struct TerminalCounts {
    int bells = 0;
    int scrollbackRows = 0;
};

inline int CountBell(void* user) {
    ++static_cast<TerminalCounts*>(user)->bells;
    return 1;
}

inline int CountScrollbackRow(int, const VTermScreenCell*, void* user) {
    ++static_cast<TerminalCounts*>(user)->scrollbackRows;
    return 1;
}

inline const VTermScreenCallbacks CountingCallbacks = {
    nullptr,             // damage
    nullptr,             // moverect
    nullptr,             // movecursor
    nullptr,             // settermprop
    CountBell,           // bell
    nullptr,             // resize
    CountScrollbackRow,  // sb_pushline
    nullptr,             // sb_popline
};

// A terminal of `columns` x `rows` cells, in UTF-8 mode or as an 8-bit
// terminal, its screen reset, counting into `counts`, which must outlive it.
// Freed with vterm_free.
inline VTerm* NewCountingTerminal(int columns, int rows, bool utf8, TerminalCounts& counts) {
    VTerm* terminal = vterm_new(rows, columns);
    vterm_set_utf8(terminal, utf8 ? 1 : 0);
    VTermScreen* screen = vterm_obtain_screen(terminal);
    vterm_screen_set_callbacks(screen, &CountingCallbacks, &counts);
    vterm_screen_reset(screen, 1);
    return terminal;
}
