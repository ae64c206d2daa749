#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (corpus/<target>/) from the
cases of the unit-test tables, encoded as each target decodes its input.
Run it again after changing a table or an input layout; scripts/fuzz adds
what the fuzzer finds in its own working copy, not here."""

import os

HERE = os.path.dirname(os.path.abspath(__file__))


def pattern(count, offset=0):
    return bytes(ord('A') + (index + offset) % 26 for index in range(count))


def write(target, name, data):
    directory = os.path.join(HERE, 'corpus', target)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), 'wb') as seed:
        seed.write(data)


# ------------------------------------------------------------ command line
COMMAND_LINES = {
    'empty': b'',
    'program-name-only': b'zorvik',
    'program-name-and-blank': b'zorvik ',
    'quoted-program-name': b'"zorvik.exe"',
    'two-arguments': b'zorvik notes.txt apple',
    'empty-pair-then-word': b'program "" word',
    'file-then-empty-pair': b'program file.txt ""',
    'several-empty-pairs': b'program """" "" word',
    'pair-then-quoted': b'program """x y" z',
    'third-ignored': b'program a b c "d',
    'quoted-name': b'program "my notes.txt" word',
    'quote-inside-token': b'program a"b c"d word',
    'quoted-word': b'program file.txt "two words"',
    'unclosed-quote': b'program file.txt "word',
    'unclosed-keeps-blanks': b'program "my notes.txt apple',
    'argument-300': b'program ' + pattern(300) + b' word',
    'quoted-argument-300': b'program a "' + pattern(150) + b' ' + pattern(149) + b'"',
    'argument-100000': b'program ' + pattern(100000) + b' word',
    'tabs': b'program\tfile.txt\t\tword',
    'several-blanks': b'program   file.txt    word   ',
    'control-separators': b'program\x01file.txt\x1f\x0b\x0d\x0a\x20word\x7f',
    'high-bytes': b'program \x80\xa0\xff w\xe9rd',
    'backslashes': b'program C:\\dir\\ a\\"b c"\\',
    'pair-inside-token': b'program ab""cd w""',
    'lone-quote-at-end': b'program file.txt "',
    'lone-quote-only': b'program "',
    'quote-then-blank': b'program " word',
    'leading-blank': b' file.txt word',
    'leading-soh': b'\x01zorvik file.txt',
    'quoted-program-with-blanks': b'"C:\\My Tools\\zorvik.exe" notes.txt apple',
    'unclosed-program-name': b'"C:\\My Tools\\zorvik.exe notes.txt apple',
    'argv-list': b'notes.txt\x00\x00apple\x00third',
}


def write_command_line_seeds():
    for name, line in COMMAND_LINES.items():
        write('command_line', name, line)


# ------------------------------------------------------------- line reader
# Header: flags (bits 0-1 == 3: a read fails), failing read, four limits.
FULL = bytes([0, 0, 127, 127, 127, 127])
SHORT = bytes([0, 0, 0, 6, 126, 1])       # 1, 7, 127, 2 bytes a read, in turn


def failing(read):
    return bytes([3, read - 1, 127, 127, 127, 127])


first279 = pattern(279)
LINE_FILES = {
    'empty': b'',
    'one-crlf': b'\r\n',
    'one-lf': b'\n',
    'lone-cr': b'\r',
    'line-ends': b'one\ntwo\r\nthree\r\r\nfour\n',
    'empty-line-between': b'one\n\n',
    'no-last-line-end': b'one\ntwo',
    'cr-dropped': b'ab\rcd\nef\n',
    'cr-at-end': b'ab\r',
    'crlf-across-blocks': b'a' * 127 + b'\r\nnext\n',
    'line-spans-blocks': pattern(200) + b'\n' + pattern(100, 3) + b'\n',
    'exactly-255': pattern(255) + b'\nnext\n',
    'exactly-255-no-end': pattern(255),
    'bytes-256': pattern(256) + b'\nnext\n',
    '255-crlf-across-blocks': pattern(255) + b'\r\nnext',
    'skipped-cr-at-block-end': pattern(383) + b'\r\nnext\n',
    'lone-cr-in-skipped-part': pattern(260) + b'\rtail\n',
    '279-cr-20-lf': first279 + b'\r' + first279[-20:] + b'\n',
    '255-cr-cr-lf': pattern(255) + b'\r\r\nnext\n',
    'crs-examined': b'\r' * 10 + pattern(250) + b'\n',
    'control-and-high-bytes': b'\x00\t\x01\x7f\x80\xff\n',
    'ctrl-z-first': b'\x1aone\ntwo\n',
    'ctrl-z-mid-line': b'one\ntw\x1ao\nthree\n',
    'ctrl-z-after-line-end': b'one\r\n\x1atwo\n',
    'ctrl-z-after-cr': b'one\r\x1atwo\n',
    'ctrl-z-in-skipped-part': pattern(270) + b'\x1aafter\n',
    'three-lines': b'apple pie\r\nbanana\r\napple apple\r\n',
}


def write_line_reader_seeds():
    for name, content in LINE_FILES.items():
        write('line_reader', name, FULL + content)
        write('line_reader', name + '-short-reads', SHORT + content)
    write('line_reader', 'first-read-fails', failing(1) + b'one\ntwo\n')
    write('line_reader', 'read-fails-mid-line', failing(2) + pattern(200) + b'\nnext\n')
    write('line_reader', 'read-fails-in-skip', failing(3) + pattern(300) + b'\nnext\n')
    # The word is the first line (flag bits 2-4: its length less one); later
    # lines hold near misses before it, and it close to their end.
    five = bytes([4 << 2, 0, 127, 127, 127, 127])
    write('line_reader', 'word-after-near-misses', five + b'quill\nqu qui quil quill\nquilX quill\nquilX yz\nab quilX\nxxquil\nquil\n')
    eight = bytes([7 << 2, 0, 127, 127, 127, 127])
    write('line_reader', 'eight-byte-word', eight + b'abcdefgh\nabcdefgX abcdefgh\nabcdefgX\nabcdefg\nbcdefgh\n')


# ------------------------------------------------------- grid and terminal


def size(columns, rows, column=1, row=1, attribute=0x07):
    return bytes([columns - 1, 0, rows - 1, 0, column, row, attribute])


def text(data):
    out = b''
    for start in range(0, len(data), 16):
        chunk = data[start:start + 16]
        out += bytes([0, len(chunk) - 1]) + chunk
    return out


def move(column, row):
    return bytes([0x35, column & 0xFF, row & 0xFF])  # taken as they are


def colour(value):
    return bytes([6, value])


def clear():
    return bytes([7])


def line_feeds(count):
    return bytes([4, count - 1])


def again(index, byte):
    """The grid target's last text again, its byte at index made byte (0:
    unchanged)."""
    return bytes([2, index, byte])


def long_text(length, seed):
    return bytes([3, (length - 1) & 0xFF, (length - 1) >> 8, seed])


title = b'Zorvik v0.1 - by the Zorvik developers'
usage = clear() + text(title + b'\r\n\r\n' + b'ZORVIK <filename> <word to be counted>' + b'\r\n\r\n')
scan = (clear() + move(1, 3) + text(title + b'\r\n') +
        b''.join(move(1, 5) + colour(12) + text(b'Processing line #%d of A.TXT...' % line)
                 for line in (1, 2, 3)) +
        text(b'\r\n\r\n') + colour(14) + text(b'"apple" count: 2\r\n') + colour(7))
GRID_SCRIPTS = {
    'usage-80x24': size(80, 24) + usage,
    'usage-3-rows': size(80, 3) + usage,
    'scan-80x24': size(80, 24) + scan,
    'scan-1x1': size(1, 1) + scan,
    'scan-1-column': size(1, 234) + scan,
    'scan-256x234': size(256, 234) + scan,
    'wrap-and-scroll': size(5, 3) + text(b'ABCDEFGHIJKLMNOPQ') + long_text(40, 1),
    'byte-rules': size(4, 2) + text(b'\rZ\nY\b\b\bX\a\a\tW\x00\x1b\x7f\x80\xff'),
    'line-feeds': size(2, 3) + line_feeds(7) + text(b'Z'),
    'colours': size(3, 2, 2, 2, 0x1C) + colour(12) + text(b'a') + colour(200) + clear() + colour(0x7F) +
               line_feeds(2),
    'moves': size(5, 3) + move(4, 3) + text(b'Z') + move(0, 1) + move(1, 0) + move(6, 1) + move(1, 4) +
             move(255, 255) + move(5, 3) + text(b'Y'),
    'start-cursor-outside': size(10, 4, 200, 9, 0x4E) + text(b'X'),
}


def signed(value):
    return value & 0xFF


def resizes(*sizes):
    """The terminal target's resizes: (before op, columns, rows), each size
    against the grid's, as a signed byte."""
    out = bytes([len(sizes)])
    for at, columns, rows in sizes:
        out += bytes([at, signed(columns), signed(rows)])
    return out


# The terminal target's header: its columns and rows against the grid's (a
# signed byte each; bit 7 of the rows' byte picks the 8-bit glyph set), then
# its resizes.
def terminal(columns, rows, eight_bit=False, *sizes):
    return bytes([signed(columns), (rows & 0x7F) | (0x80 if eight_bit else 0)]) + resizes(*sizes)


# The grid target alone: the progress line counted up in place, unchanged,
# with a byte that is no plain byte, in another colour, and elsewhere.
SAME_TEXT_AGAIN = (size(80, 24) + move(1, 5) + colour(12) + text(b'line #19 of A...') + again(6, ord('2')) +
                   again(7, ord('0')) + again(0, 0) + again(7, 1) + move(1, 5) + text(b'line #21 of A...') +
                   colour(14) + again(0, 0) + move(1, 7) + text(b'line #21 of A...') + again(7, ord('2')))


def write_grid_and_terminal_seeds():
    write('grid', 'same-text-again', SAME_TEXT_AGAIN)
    for name, script in GRID_SCRIPTS.items():
        write('grid', name, script)
        write('terminal', name, terminal(0, 0) + script)
        write('terminal', name + '-larger-terminal', terminal(44, 6) + script)
        # As wide as the grid: scrolls go through a scrolling region.
        write('terminal', name + '-taller-terminal', terminal(0, 6) + script)
        # An 8-bit terminal: '?' for every byte outside printable ASCII.
        write('terminal', name + '-8-bit', terminal(3, 2, True) + script)
        # Smaller than the grid: narrower, and shorter but wider.
        write('terminal', name + '-smaller-terminal', terminal(-3, -2) + script)
        write('terminal', name + '-shorter-wider-terminal', terminal(5, -3) + script)
        # Resized during the run: smaller, then larger than the grid, then
        # shorter and wider.
        write('terminal', name + '-resized',
              terminal(0, 0, False, (2, -4, -3), (5, 10, 8), (9, 6, -2)) + script)


def main():
    write_command_line_seeds()
    write_line_reader_seeds()
    write_grid_and_terminal_seeds()
    print('seeds written under', os.path.join(HERE, 'corpus'))


if __name__ == '__main__':
    main()
