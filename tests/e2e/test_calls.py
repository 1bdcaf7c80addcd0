"""Whole calls of the quiz door: the item screen on both sides, the rotation, the waits."""

import unittest

from harness import Call, Installation, TIME_OF_CREATION, exit_info_difference

ITEMS = (b":SOURCE: The end-to-end sysop\r\n"
         b":QUESTION: -+- Question -+-\r\n"
         b":ANSWER: -+- Answer -+-\r\n"
         b":ENTER: -+- Press a key to continue -+-\r\n"
         b"?What is+\r\n"
         b"the capital of France?\r\n"
         b"Paris\r\n"
         b"?How many legs has a spider?\r\n"
         b"Eight+\r\n"
         b"legs\r\n"
         b"?Which planet is the largest?\r\n"
         b"Jupiter\r\n")

QUESTION_ROWS = {7: "What is", 8: "the capital of France?"}


def centred_column(text, width=76, first=3):
    """Where a display line starts: centred within the 76 columns from column 3."""
    return first + (width - len(text)) // 2


def centred_heading_column(text):
    return 41 - len(text) // 2


class ItemScreen:
    """What a terminal shows of the first item's screen."""

    def __init__(self, test, terminal):
        self.test = test
        self.terminal = terminal

    def check_question(self):
        t, test = self.terminal, self.test
        test.assertTrue(t.row(1).startswith(" \u2261 The end-to-end sysop"), t.row(1))
        heading = "-+- Question -+-"
        test.assertEqual(t.row(5).index(heading) + 1, centred_heading_column(heading))
        for row, text in QUESTION_ROWS.items():
            test.assertEqual(t.row(row).index(text) + 1, centred_column(text), t.row(row))

    def check_answer(self):
        t, test = self.terminal, self.test
        heading = "-+- Answer -+-"
        test.assertEqual(t.row(13).index(heading) + 1, centred_heading_column(heading))
        test.assertEqual(t.row(15).index("Paris") + 1, centred_column("Paris"))
        press = "-+- Press a key to continue -+-"
        test.assertEqual(t.row(21).index(press) + 1, centred_heading_column(press))


class CallTest(unittest.TestCase):
    def install(self, items=ITEMS, **caller):
        installation = Installation(items=items, **caller)
        self.addCleanup(installation.cleanup)
        self.record = installation.exit_info()
        return installation

    def check_record_kept(self, bbs):
        """After a call of a few seconds the record comes back with no minute used: only the
        time it was written has changed."""
        changed = set(exit_info_difference(self.record, bbs.exit_info()))
        self.assertTrue(changed <= set(TIME_OF_CREATION), sorted(changed))

    def call(self, installation, **kwargs):
        call = Call(installation, **kwargs)
        self.addCleanup(call.close)
        return call

    def run_through(self, call, key=b" "):
        """Plays a caller who presses a key during the countdown and one at the end. Waits on the
        bytes: pyte takes AVATAR codes for controls that swallow the rest of a write."""
        call.wait_caller_bytes(b"- 9 -")
        call.type(key)
        call.wait_caller_bytes(b"-+- Press a key to continue -+-")
        self.assertEqual(call.answer_final_wait(key), 0)

    def test_remote_ansi_call_shows_the_item_screen_on_both_sides(self):
        bbs = self.install()
        call = self.call(bbs)
        call.wait_caller_text("- 9 -")
        ItemScreen(self, call.caller).check_question()
        call.type(b"x")
        call.wait_caller_text("-+- Press a key to continue -+-")
        ItemScreen(self, call.caller).check_answer()
        # The sysop's console shows what the caller sees, row for row (the status line is off
        # for the item screen, so all 25 rows belong to the door).
        call.wait_for(lambda: call.console.rows()[:23] == call.caller.rows()[:23], 5,
                      "the console to show the caller's screen")
        self.assertEqual(call.caller.cell(3, 1).bg, "blue")
        # The backdrop's frame stands where the door wrote nothing.
        self.assertEqual(call.caller.row(2)[0], "\u2554")
        self.assertEqual(call.answer_final_wait(b"\r"), 0)
        call.wait_caller_text("Thanks for using Zandercraft BrainyMuffin 1.0")
        self.assertTrue(call.console_restored())

        self.check_record_kept(bbs)
        self.assertEqual(bbs.next_item(), 1)
        # A call that ends the usual way leaves its start and end in the log, and nothing else.
        self.assertEqual(bbs.log_texts(), ["Door BMUFFIN started for Sam Caller on node 1",
                                           "Door BMUFFIN ended for Sam Caller"])

    def test_avatar_call_gets_avatar_codes_and_the_same_screen(self):
        bbs = self.install(UserAttributes="--------", UserAttributes2="-X------")
        call = self.call(bbs)
        call.wait_caller_bytes(b"- 9 -")
        call.type(b" ")
        call.wait_caller_bytes(b"-+- Press a key to continue -+-")
        # The sysop's screen follows the AVATAR codes the caller gets.
        call.wait_console_text("-+- Press a key to continue -+-")
        ItemScreen(self, call.console).check_question()
        ItemScreen(self, call.console).check_answer()
        self.assertEqual(call.answer_final_wait(), 0)
        sent = bytes(call.caller_bytes)
        self.assertIn(b"\x16\x08\x07\x03", sent)  # ^V^H: cursor to row 7, column 3
        self.assertIn(b"\x16\x01\x1f", sent)  # ^V^A 31: white on blue
        self.assertNotIn(b"\x1b[", sent)
        self.assertIn(b"The end-to-end sysop", sent)
        self.assertIn(b"Paris", sent)
        self.check_record_kept(bbs)

    def test_plain_call_gets_no_terminal_codes(self):
        bbs = self.install(UserAttributes="--------", UserAttributes2="--------")
        call = self.call(bbs)
        self.run_through(call)
        sent = bytes(call.caller_bytes)
        self.assertNotIn(b"\x1b[", sent)
        for text in (b"What is", b"the capital of France?", b"Paris",
                     b"Thanks for using Zandercraft BrainyMuffin 1.0"):
            self.assertIn(text, sent)
        self.check_record_kept(bbs)

    def test_local_call_runs_on_the_console_alone(self):
        bbs = self.install(BaudRate=0)
        call = self.call(bbs)
        call.wait_console_text("- 9 -")
        ItemScreen(self, call.console).check_question()
        call.type_console(b"x")
        call.wait_console_text("-+- Press a key to continue -+-")
        ItemScreen(self, call.console).check_answer()
        self.assertEqual(call.answer_final_wait(b"x", console=True), 0)
        self.assertEqual(bytes(call.caller_bytes), b"")
        self.assertTrue(call.console_restored())
        self.check_record_kept(bbs)

    def test_successive_calls_rotate_through_the_items(self):
        bbs = self.install()
        expected = ["What is", "How many legs has a spider?", "Which planet is the largest?",
                    "What is"]
        for number, question in enumerate(expected):
            call = self.call(bbs)
            call.wait_caller_text(question)
            call.type(b" ")
            call.wait_caller_text("-+- Press a key to continue -+-")
            self.assertEqual(call.answer_final_wait(), 0)
            self.assertEqual(bbs.next_item(), (number + 1) % 3)

    def test_a_key_during_the_countdown_shows_the_answer_but_does_not_end_the_wait(self):
        bbs = self.install()
        call = self.call(bbs)
        call.wait_caller_text("- 9 -")
        call.type(b"k")
        call.wait_caller_text("-+- Answer -+-", timeout=5)
        # The count stopped a step or so after the key, where it takes a second per step.
        self.assertNotIn(b"- 6 -", call.caller_bytes)
        # The final wait goes on: the key of the countdown was discarded.
        call.wait_caller_text("-+- Press a key to continue -+-")
        call.settle(0.5)
        self.assertIsNone(call.process.poll())
        self.assertEqual(call.answer_final_wait(b"k"), 0)

    def test_without_a_key_the_call_ends_30_seconds_after_the_press_a_key_line(self):
        bbs = self.install()
        call = self.call(bbs)
        call.wait_caller_text("- 9 -")
        call.type(b" ")
        call.wait_caller_text("-+- Press a key to continue -+-")
        call.settle(0.5)  # the door's 30 seconds begin once it waits
        call.advance_clock(28)  # with the real second or so of this test, short of 30 seconds
        call.settle(0.5)
        self.assertIsNone(call.process.poll(), "the door ended before the 30 seconds")
        call.advance_clock(3)
        self.assertEqual(call.finish(), 0)
        call.wait_caller_text("Thanks for using Zandercraft BrainyMuffin 1.0")


if __name__ == "__main__":
    unittest.main()
