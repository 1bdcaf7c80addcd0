#!/usr/bin/python3
"""Plays a DOS ANSI-BBS terminal on pyte and prints the screen it shows.

Reads the bytes a caller received (code page 437) from standard input and prints 25 lines, one
per row, each of 80 cells written as four hex digits: the cp437 character, then the PC text
attribute (foreground bits 0-2, intensity bit 3, background bits 4-6, blink bit 7).

pyte is a VT100; here it is made to behave as a DOS terminal does:
  - a character in column 80 wraps at once (no deferred wrap), scrolling at row 25;
  - a line scrolled in at the bottom, an inserted or deleted line and every erase take the current
    colours, on every cell, and CSI L / CSI M leave the cursor's column as it is;
  - CSI 2J homes the cursor;
  - CSI s / CSI u save and restore the cursor position;
  - SGR 1 is the bright colour and SGR 5 blink (carried in pyte's unused italics flag);
  - an ESC [ sequence with a private marker, a ':' or an intermediate byte does nothing (pyte
    takes '=' or ' ' for a final byte and the text after it for text, and keeps private modes).
"""

import sys

import pyte

COLUMNS, ROWS = 80, 25
# pyte's colour names by PC colour number.
PC_COLOURS = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "white"]


class DosScreen(pyte.Screen):
    def __init__(self):
        super().__init__(COLUMNS, ROWS)
        self.saved_position = None
        self.erase_in_display(2)

    def draw(self, data):
        for char in data:
            super().draw(char)
            if self.cursor.x == self.columns:
                self.carriage_return()
                self.linefeed()

    def blank(self):
        return self.cursor.attrs._replace(data=" ")

    def index(self):
        at_bottom = self.cursor.y == self.lines - 1
        super().index()
        if at_bottom:
            self.blank_lines(self.lines - 1, 1)

    def blank_lines(self, first, count):
        for y in range(max(first, 0), min(first + count, self.lines)):
            self.buffer[y] = {x: self.blank() for x in range(self.columns)}

    def insert_lines(self, count=None):
        count, column = count or 1, self.cursor.x
        super().insert_lines(count)
        self.blank_lines(self.cursor.y, count)
        self.cursor.x = column

    def delete_lines(self, count=None):
        count, column = count or 1, self.cursor.x
        super().delete_lines(count)
        self.blank_lines(max(self.lines - count, self.cursor.y), count)
        self.cursor.x = column

    def erase_in_display(self, how=0, private=False):
        if how != 2:
            return super().erase_in_display(how)
        self.blank_lines(0, self.lines)
        self.dirty.update(range(self.lines))
        self.cursor_position()

    def select_graphic_rendition(self, *attrs):
        super().select_graphic_rendition(*attrs)
        for attr in attrs:
            if attr == 5:
                self.cursor.attrs = self.cursor.attrs._replace(italics=True)

    def save_cursor_position(self, *args, **kwargs):
        self.saved_position = (self.cursor.x, self.cursor.y)

    def restore_cursor_position(self, *args, **kwargs):
        if self.saved_position is not None:
            self.cursor.x, self.cursor.y = self.saved_position


class DosStream(pyte.Stream):
    csi = dict(pyte.Stream.csi, s="save_cursor_position", u="restore_cursor_position")


def without_inert_sequences(data):
    """Drops each whole ESC [ sequence whose parameter and intermediate bytes (0x20-0x3F, up to
    its final byte 0x40-0x7E) hold a private marker '<' '=' '>' '?', a ':' or an intermediate."""
    kept = []
    at = 0
    while at < len(data):
        if data.startswith("\x1b[", at):
            end = at + 2
            while end < len(data) and "\x20" <= data[end] <= "\x3f":
                end += 1
            inner = data[at + 2:end]
            if end < len(data) and "\x40" <= data[end] <= "\x7e" and \
                    any(c in "<=>?:" or c < "0" for c in inner):
                at = end + 1
                continue
        kept.append(data[at])
        at += 1
    return "".join(kept)


def pc_colour(name, default):
    return default if name == "default" else PC_COLOURS.index(name)


def pc_attribute(char):
    attribute = pc_colour(char.fg, 7) | pc_colour(char.bg, 0) << 4
    if char.bold:
        attribute |= 0x08
    if char.italics:
        attribute |= 0x80
    return attribute


def main():
    screen = DosScreen()
    stream = DosStream(screen)
    data = without_inert_sequences(sys.stdin.buffer.read().decode("cp437"))
    for char in data:  # one at a time, so that an unknown control loses only itself
        stream.feed(char)
    for y in range(ROWS):
        line = screen.buffer[y]
        cells = []
        for x in range(COLUMNS):
            char = line[x]
            cells.append("%02x%02x" % (char.data.encode("cp437")[0], pc_attribute(char)))
        print("".join(cells))


if __name__ == "__main__":
    main()
