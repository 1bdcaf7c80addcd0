"""The sample installation's display files: each caller gets the variant that suits the terminal,
and a SAUCE record at the end of a file never reaches anyone."""

import os
import unittest

from harness import SOURCE_DIR, Call, Installation
from test_calls import ITEMS

DISPLAY = os.path.join(SOURCE_DIR, "examples", "bbs", "display")


def shown_part(name):
    """The bytes of a sample display file up to its end-of-text mark."""
    with open(os.path.join(DISPLAY, name), "rb") as f:
        data = f.read()
    return data.split(b"\x1a")[0]


class BackdropTest(unittest.TestCase):
    def run_call(self, **caller):
        bbs = Installation(items=ITEMS, **caller)
        self.addCleanup(bbs.cleanup)
        call = Call(bbs)
        self.addCleanup(call.close)
        call.wait_caller_bytes(b"- 9 -")
        call.type(b" ")
        call.wait_caller_bytes(b"-+- Press a key to continue -+-")
        call.wait_for(lambda: "-+- Press a key to continue -+-" in call.console.row(21), 5,
                      "the item screen on the console")
        console = call.console.rows()
        self.assertEqual(call.answer_final_wait(), 0)
        return bytes(call.caller_bytes), console

    def test_an_ansi_caller_gets_the_ansi_backdrop_without_its_sauce_record(self):
        sent, console = self.run_call(UserAttributes="---X----", UserAttributes2="--------")
        # The frame's top row as the ANSI file draws it.
        self.assertIn(b"\x1b[2;1H\x1b[0;36;44m\xc9" + b"\xcd" * 78 + b"\xbb", sent)
        self.assertNotIn(b"SAUCE", sent)
        self.assertNotIn(b"\x1a", sent)
        # The local screen shows the frame too, and nothing of the record.
        self.assertEqual(console[1][0], "\u2554")
        self.assertNotIn("SAUCE", "\n".join(console))

    def test_an_avatar_caller_gets_the_avatar_backdrop(self):
        sent, _ = self.run_call(UserAttributes="--------", UserAttributes2="-X------")
        self.assertIn(b"\x16\x08\x02\x01\x16\x01\x13\xc9\x19\xcd\x4e\xbb", sent)
        self.assertNotIn(b"\x1b[", sent)

    def test_a_plain_caller_gets_the_plain_backdrop(self):
        sent, _ = self.run_call(UserAttributes="--------", UserAttributes2="--------")
        self.assertIn(shown_part("Backdrop.ASC"), sent)
        self.assertNotIn(b"\xc9", sent)


class ConsoleTerminalTest(unittest.TestCase):
    """The sysop's console on terminals and locales that cannot show code page 437 as it is."""

    def call(self, env):
        bbs = Installation(items=ITEMS)
        self.addCleanup(bbs.cleanup)
        call = Call(bbs, env=env)
        self.addCleanup(call.close)
        return call

    def test_without_a_locale_the_frame_is_drawn_with_the_terminals_line_drawings(self):
        call = self.call({"LANG": None, "LC_ALL": "C", "LC_CTYPE": None})
        # The sysop's terminal takes the line-drawing set, which pyte does only when it is not
        # set to UTF-8 (the console's bytes are read from the next pump on).
        call.console.stream.use_utf8 = False
        call.wait_caller_bytes(b"- 9 -")
        # The console draws the backdrop before the door writes its heading on row 1 over it.
        call.wait_for(lambda: call.console.row(2).startswith("\u250c")
                      and call.console.row(1).strip(), 5, "the frame and the heading")
        # The double lines of the backdrop are the terminal's single ones, not '?'.
        self.assertEqual(call.caller.row(2), "\u2554" + "\u2550" * 78 + "\u2557")
        self.assertEqual(call.console.row(2), "\u250c" + "\u2500" * 78 + "\u2510")
        self.assertEqual(call.console.row(1)[:3], " = ")
        # A '?' on the console is one that the caller has too.
        for console_row, caller_row in zip(call.console.rows(), call.caller.rows()):
            for shown, sent in zip(console_row, caller_row):
                self.assertTrue(shown != "?" or sent == "?", (console_row, caller_row))
        self.assertEqual(call.answer_final_wait(), 0)

    def test_a_terminal_that_cannot_move_its_cursor_gets_one_line_and_the_call_goes_on(self):
        call = self.call({"TERM": "dumb"})
        call.wait_caller_text("- 9 -")
        self.assertEqual(call.answer_final_wait(), 0)
        call.wait_caller_text("Thanks for using Zandercraft BrainyMuffin 1.0")
        self.assertEqual(call.stderr_text(), "bmuffin: TERM=dumb cannot move the cursor: the "
                                             "sysop's console stays off\n")
        self.assertNotIn(b"Thanks for using", call.console_bytes)


if __name__ == "__main__":
    unittest.main()
