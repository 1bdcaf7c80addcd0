"""The sysop's hotkeys on the real door: the keys are typed on the console's pseudo-terminal as a
terminal sends them (Alt as an ESC prefix), while the caller on the socket watches the countdown."""

import os
import re
import stat
import struct
import unittest

from harness import (Call, Installation, ELAPSED_MINUTES, TIME_LIMIT, TIME_OF_CREATION,
                     exit_info_difference, word)
from test_calls import ITEMS

ALT_Q, ALT_H, ALT_L, ALT_S, ALT_O, ALT_J = b"\x1bq", b"\x1bh", b"\x1bl", b"\x1bs", b"\x1bo", b"\x1bj"
ALT_C = b"\x1bc"
UP, DOWN = b"\x1bOA", b"\x1bOB"  # the cursor keys of TERM=screen
F1, ALT_F1 = b"\x1bOP", b"\x1b\x1bOP"
ENTER, ESC = b"\r", b"\x1b"

SECURITY_LEVEL = 691
DOWNLOAD_LIMIT = 1305
STATUS_LINE_PAGE = 2263
NO_STATUS_LINE = 10
SYSOP_COMMAND = 1552  # CONFIG.RA: ten short strings of capacity 60
SCREEN_LINES = 23  # the lines between two "more" prompts on the sample caller's 24-line screen


def dense_art(lines):
    """ANSI art with a colour change at every cell, each line numbered at its start."""
    out = bytearray()
    for line in range(1, lines + 1):
        out += b"L%05d" % line
        for column in range(74):
            out += b"\x1b[1;3%d;4%dm%c" % (column % 8, (column // 8) % 8, 0xB0 + column % 3)
        out += b"\r\n"
    return bytes(out)
LIMITS_RECORD_SIZE = 80

# A program for the sysop's command key: it writes its arguments, one per line, to args.out in the
# directory it runs in.
RECORD_ARGUMENTS = b"#!/bin/sh\nprintf '%s\\n' \"$@\" > args.out\n"


class SysopTest(unittest.TestCase):
    def install(self, **caller):
        bbs = Installation(items=ITEMS, **caller)
        self.addCleanup(bbs.cleanup)
        self.record = bbs.exit_info()
        return bbs

    def start(self, bbs, env=None):
        """A remote call in its countdown."""
        call = Call(bbs, env=env)
        self.addCleanup(call.close)
        call.wait_caller_bytes(b"- 9 -")
        return call

    def quit(self, call):
        call.type_console(ALT_Q)
        self.assertEqual(call.finish(), 0)
        self.assertTrue(call.console_restored())

    def written_back(self, bbs, *fields):
        """The record after the call: stamped, and changed in the named word fields at most. The
        door's screen has no status line, which the record keeps when the call ends on the way."""
        after = bbs.exit_info()
        self.assertIn(after[STATUS_LINE_PAGE], (self.record[STATUS_LINE_PAGE], NO_STATUS_LINE))
        allowed = set(TIME_OF_CREATION) | {STATUS_LINE_PAGE}
        for offset in fields:
            allowed |= {offset, offset + 1}
        changed = set(exit_info_difference(self.record, after))
        self.assertTrue(changed <= allowed, sorted(changed - allowed))
        self.assertNotEqual(after[TIME_OF_CREATION.start:TIME_OF_CREATION.stop],
                            self.record[TIME_OF_CREATION.start:TIME_OF_CREATION.stop])
        return after

    def log_endings(self, bbs):
        return bbs.log_reasons()

    def set_sysop_command(self, bbs, k, command):
        for path in bbs.config_paths():
            with open(path, "r+b") as f:
                f.seek(SYSOP_COMMAND + 61 * (k - 1))
                f.write(bytes([len(command)]) + command.ljust(60, b"\0"))

    def install_recorder(self, bbs):
        path = bbs.path("node1", "record.sh")
        with open(path, "wb") as f:
            f.write(RECORD_ARGUMENTS)
        os.chmod(path, stat.S_IRWXU)

    # Ending the call -------------------------------------------------------------------------

    def test_alt_c_chats_both_ways_with_the_time_stopped_and_gives_the_screen_back(self):
        bbs = self.install()
        call = self.start(bbs)
        door_rows = call.caller.rows()[:5]
        call.type_console(ALT_C)
        call.wait_caller_text("Sysop breaking in for a chat:")
        call.type(b"hi sysop")
        call.wait_caller_text("hi sysop")
        call.type_console(b"\rhello caller")
        call.wait_caller_text("hello caller")
        rows = call.caller.rows()
        for text, colour in (("hi sysop", "cyan"), ("hello caller", "brown")):  # bright: bold
            row = next(i for i, line in enumerate(rows) if text in line)
            cell = call.caller.cell(rows[row].index(text) + 1, row + 1)
            self.assertEqual((cell.fg, cell.bold), (colour, True), text)
        self.assertEqual(call.console.rows()[:20], rows[:20])  # the sysop sees the same
        call.advance_clock(150)  # two and a half minutes of chat: the caller's time stands
        call.settle(0.3)
        call.type_console(ALT_C)
        call.wait_for(lambda: call.caller.rows()[:5] == door_rows, what="the door's screen again")
        self.assertFalse(any("hello caller" in row for row in call.caller.rows()))
        self.assertEqual(call.answer_final_wait(), 0)
        after = self.written_back(bbs, TIME_LIMIT, ELAPSED_MINUTES)
        self.assertEqual(word(after, TIME_LIMIT), word(self.record, TIME_LIMIT))

    def test_alt_q_ends_with_the_record_written_back(self):
        bbs = self.install()
        call = self.start(bbs)
        self.quit(call)
        self.written_back(bbs)
        self.assertEqual(bbs.log_reasons(), [])

    def test_alt_h_hangs_up_and_the_lost_carrier_ends_the_call(self):
        bbs = self.install()
        call = self.start(bbs)
        call.type_console(ALT_H)
        self.assertEqual(call.finish(), 0)
        self.assertEqual(self.log_endings(bbs), ["Carrier lost."])
        self.assertEqual(call.link.recv(100), b"")  # the caller's end sees the hang-up
        self.written_back(bbs)

    def test_alt_l_locks_the_caller_out(self):
        bbs = self.install()
        call = self.start(bbs)
        call.type_console(ALT_L)
        self.assertEqual(call.finish(), 0)
        self.assertIn(b"ACCESS SUSPENDED", call.caller_bytes)
        self.assertEqual(self.log_endings(bbs), ["User disconnected after lockout message."])
        after = self.written_back(bbs, SECURITY_LEVEL, TIME_LIMIT, ELAPSED_MINUTES)
        self.assertEqual(word(after, SECURITY_LEVEL), 0)
        self.assertEqual(word(after, TIME_LIMIT), 0)
        self.assertEqual(word(after, ELAPSED_MINUTES, signed=True), 60)

    # The caller's level and time -------------------------------------------------------------

    def test_alt_s_applies_a_new_level_with_its_limits(self):
        bbs = self.install()
        limits = struct.pack("<HH", 25, 45).ljust(LIMITS_RECORD_SIZE, b"\0")
        for path in bbs.find("LIMITS.RA"):
            with open(path, "ab") as f:
                f.write(limits)
        call = self.start(bbs)
        call.type_console(ALT_S)
        call.wait_console_text("Enter new security: 20_")
        call.type_console(b"2")
        call.wait_console_text("Enter new security: 2_")
        call.type_console(b"5" + ENTER + F1)
        call.wait_console_text("Security: 25 ")
        self.quit(call)
        after = self.written_back(bbs, SECURITY_LEVEL, TIME_LIMIT, ELAPSED_MINUTES, DOWNLOAD_LIMIT)
        self.assertEqual(word(after, SECURITY_LEVEL), 25)
        self.assertEqual(word(after, TIME_LIMIT), 45)

    def test_alt_s_then_esc_changes_nothing(self):
        bbs = self.install()
        call = self.start(bbs)
        call.type_console(ALT_S)
        call.wait_console_text("Enter new security: 20_")
        call.type_console(b"7")
        call.wait_console_text("Enter new security: 7_")
        # ESC and F1 at once would be Alt-F1: the countdown going on shows that the prompt is done.
        sent = len(call.caller_bytes)
        call.type_console(ESC)
        call.wait_for(lambda: b"- 8 -" in call.caller_bytes[sent:], what="the countdown going on")
        call.type_console(F1)
        call.wait_console_text("Security: 20 ")
        self.quit(call)
        after = self.written_back(bbs, ELAPSED_MINUTES, TIME_LIMIT)
        self.assertEqual(word(after, TIME_LIMIT), 60)

    def test_up_and_down_change_the_time_by_a_minute(self):
        bbs = self.install()
        call = self.start(bbs)
        call.type_console(UP)
        call.wait_console_text("Time: 61 mins")
        call.type_console(UP)
        call.wait_console_text("Time: 62 mins")
        call.type_console(DOWN)
        call.wait_console_text("Time: 61 mins")
        self.quit(call)
        after = self.written_back(bbs, ELAPSED_MINUTES, TIME_LIMIT)
        self.assertEqual(word(after, TIME_LIMIT), 61)
        self.assertEqual(word(after, ELAPSED_MINUTES, signed=True), -1)

    # Paging ------------------------------------------------------------------------------------

    def test_alt_o_n_turns_paging_on(self):
        bbs = self.install()
        call = self.start(bbs)
        call.type_console(ALT_O)
        call.wait_console_text("Paging options: Paging Hours/Off/oN. (H/O/N)")
        call.type_console(b"n" + F1)
        call.wait_console_text("[PAGE ON]")
        self.quit(call)
        (page_stat,) = bbs.find("PAGESTAT.RA")
        with open(page_stat, "rb") as f:
            self.assertEqual(f.read(), b"3\r\n")

    # Display files ------------------------------------------------------------------------------

    def test_a_stop_key_ends_a_long_display_within_the_screenful_after_it(self):
        bbs = self.install()
        art = dense_art(3000)
        with open(os.path.join(os.path.dirname(bbs.backdrop_paths()[0]), "LONG.ANS"), "wb") as f:
            f.write(art)
        # A sysop command that shows a display file with the stop keys S and s and "more" prompts.
        self.set_sysop_command(bbs, 1, b"#LONG")
        # The smallest kernel buffer, so that what reaches the caller after the key is the door's.
        call = Call(bbs, link_send_buffer=1)
        self.addCleanup(call.close)
        call.wait_caller_bytes(b"- 9 -")
        call.type_console(ALT_F1)
        call.wait_caller_text("Continue? [Yes/no/=]")
        call.type(b"=")  # the rest without pauses: the stop keys still hold
        call.wait_caller_bytes(b"L00060")
        at_key = len(call.caller_bytes)
        call.type(b"s")
        call.wait_for(lambda: re.search(rb"- \d -", call.caller_bytes[at_key:]),
                      what="the countdown after the display")
        after_key = bytes(call.caller_bytes[at_key:])
        lines_begun = re.findall(rb"L(\d{5})", after_key)
        self.assertLess(len(lines_begun), SCREEN_LINES, lines_begun[-1:])
        self.quit(call)

    # Other programs ----------------------------------------------------------------------------

    def test_the_dos_shell_costs_the_caller_no_time(self):
        bbs = self.install()
        call = self.start(bbs, env={"COMSPEC": "/bin/sh"})
        call.type_console(ALT_J)
        call.wait_caller_text("The sysop has shelled to DOS, please wait ...")
        self.wait_for_the_shell(call)
        call.type_console(b"echo SHELL-$((6*7)) in $(pwd)\n")
        call.wait_for(lambda: b"SHELL-42 in " + bbs.path("node1").encode() in call.console_bytes,
                      what="the shell's answer")
        # Five minutes in the shell: more than the inactivity limit, and five minutes of time.
        call.advance_clock(5 * 60)
        call.type_console(b"exit\n")
        call.wait_caller_text("The sysop is back.")
        call.wait_for(lambda: call.console.row(1).startswith(" \u2261 The end-to-end sysop")
                      and not any("SHELL-42" in row for row in call.console.rows()),
                      what="the door's screen back on the console")
        call.type(b" ")
        call.wait_caller_bytes(b"-+- Press a key to continue -+-")
        self.assertEqual(call.answer_final_wait(), 0)
        self.assertTrue(call.console_restored())
        self.assertEqual(bbs.log_reasons(), [])
        after = self.written_back(bbs, ELAPSED_MINUTES, TIME_LIMIT)
        self.assertEqual(word(after, TIME_LIMIT), 60)
        self.assertEqual(word(after, ELAPSED_MINUTES, signed=True), 0)

    @staticmethod
    def wait_for_the_shell(call):
        """Keys typed just after Alt-J may still reach the door before the shell has the terminal,
        so a line is typed until the shell answers it."""
        def answered():
            if b"\nREADY\r" in call.console_bytes:
                return True
            call.type_console(b"echo READY\n")
            call.pump(0.2)
            return False
        call.wait_for(answered, what="the shell's answer to a first line")

    def run_sysop_command(self, bbs, command):
        """Alt-F1 with the command configured; the arguments that the program got."""
        self.install_recorder(bbs)
        self.set_sysop_command(bbs, 1, command)
        call = self.start(bbs)
        call.type_console(ALT_F1)
        out = bbs.path("node1", "args.out")
        call.wait_for(lambda: os.path.exists(out), what="args.out")
        self.quit(call)
        with open(out, "rb") as f:
            return f.read().split(b"\n")[:-1]

    def test_a_sysop_command_gets_the_calls_values(self):
        bbs = self.install()
        self.assertEqual(self.run_sysop_command(bbs, b"./record.sh *N *T"), [b"1", b"60"])

    def test_a_callers_name_never_becomes_a_command(self):
        bbs = self.install(UserName="x;touch pwned")
        self.assertEqual(self.run_sysop_command(bbs, b"./record.sh *F;touch *L"),
                         [b"x;touch;touch", b"pwned"])
        self.assertEqual(bbs.find("pwned"), [])


if __name__ == "__main__":
    unittest.main()
