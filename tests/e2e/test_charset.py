"""The caller's character set: a UTF-8 caller sees what a code page 437 caller sees, and `auto`
asks the caller's terminal which of the two it is."""

import os
import sys
import unittest

import pyte

from harness import SOURCE_DIR, Call, Installation
from test_calls import ITEMS

sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "pyte"))
import dos_terminal  # noqa: E402

PRESS_A_KEY = b"-+- Press a key to continue -+-"
QUESTION = b"\r\xe2\xa3\xbf\x1b[6n"
ERASE = b"\r   \r"
FRAME_TOP_CP437 = b"\xc9" + b"\xcd" * 78 + b"\xbb"
FRAME_TOP_UTF8 = "\u2554" + "\u2550" * 78 + "\u2557"


class Utf8Terminal(pyte.Screen):
    """An ordinary UTF-8 terminal: pyte's own byte stream. Answers ESC[6n."""

    def __init__(self):
        super().__init__(80, 25)
        self.stream = pyte.ByteStream(self)
        self.answers = b""

    def feed(self, data):
        self.stream.feed(data)

    def write_process_input(self, data):
        self.answers += data.encode("ascii")


class Cp437Terminal(dos_terminal.DosScreen):
    """The project's DOS ANSI terminal, reading code page 437. Answers ESC[6n."""

    def __init__(self):
        super().__init__()
        self.stream = dos_terminal.DosStream(self)
        self.answers = b""

    def feed(self, data):
        for char in data.decode("cp437"):
            self.stream.feed(char)

    def write_process_input(self, data):
        self.answers += data.encode("ascii")


class SilentTerminal(Utf8Terminal):
    """A terminal that never answers a cursor report request."""

    def write_process_input(self, data):
        pass


def characters(screen):
    return ["".join(screen.buffer[y][x].data for x in range(80)) for y in range(25)]


class CharsetTest(unittest.TestCase):
    def call(self, terminal, charset=None, until=PRESS_A_KEY):
        """A whole call of an ANSI caller whose terminal is played by terminal: every byte from
        the door goes to it and its answers go back. Returns the bytes received up to the item
        screen's last line and the console's bytes."""
        bbs = Installation(items=ITEMS)
        self.addCleanup(bbs.cleanup)
        call = Call(bbs, env={"KEVO_CHARSET": charset} if charset else None)
        self.addCleanup(call.close)
        fed = 0

        def play(until):
            def reached():
                nonlocal fed
                terminal.feed(bytes(call.caller_bytes[fed:]))
                fed = len(call.caller_bytes)
                if terminal.answers:
                    call.type(terminal.answers)
                    terminal.answers = b""
                return until in call.caller_bytes
            call.wait_for(reached, what="%r from the door" % until)

        play(b"- 9 -")
        call.type(b" ")
        play(PRESS_A_KEY)
        call.settle(0.3)
        terminal.feed(bytes(call.caller_bytes[fed:]))
        sent = bytes(call.caller_bytes)
        self.assertEqual(call.answer_final_wait(), 0)
        return sent, bytes(call.console_bytes)

    def cp437_screen(self):
        """The Backdrop and the item screen as a code page 437 caller sees them."""
        terminal = Cp437Terminal()
        sent, _ = self.call(terminal)
        self.assertIn(FRAME_TOP_CP437, sent)
        self.assertNotIn(QUESTION, sent)
        return characters(terminal)

    def test_a_utf8_caller_sees_the_characters_of_a_cp437_caller_in_the_same_cells(self):
        expected = self.cp437_screen()
        terminal = Utf8Terminal()
        sent, _ = self.call(terminal, "utf-8")
        self.assertNotIn(QUESTION, sent)
        got = characters(terminal)
        self.assertEqual(got[1], FRAME_TOP_UTF8)
        self.assertEqual(got, expected)

    def test_auto_finds_a_utf8_terminal(self):
        expected = self.cp437_screen()
        terminal = Utf8Terminal()
        sent, console = self.call(terminal, "auto")
        # The question and its erasure come before anything of the door's.
        self.assertTrue(sent.startswith(QUESTION + ERASE), sent[:40])
        self.assertEqual(characters(terminal), expected)
        # The sysop's screen never shows the question's character, as glyph or as three.
        self.assertNotIn("\u28ff".encode(), console)
        self.assertNotIn("\u0393\u00fa\u2510".encode(), console)

    def test_auto_finds_a_cp437_terminal(self):
        expected = self.cp437_screen()
        terminal = Cp437Terminal()
        sent, _ = self.call(terminal, "auto")
        self.assertTrue(sent.startswith(QUESTION + ERASE), sent[:40])
        self.assertIn(FRAME_TOP_CP437, sent)
        self.assertEqual(characters(terminal), expected)

    def test_auto_without_an_answer_goes_on_in_cp437(self):
        sent, _ = self.call(SilentTerminal(), "auto")
        self.assertTrue(sent.startswith(QUESTION + ERASE), sent[:40])
        self.assertIn(FRAME_TOP_CP437, sent)


if __name__ == "__main__":
    unittest.main()
