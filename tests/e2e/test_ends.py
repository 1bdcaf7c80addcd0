"""Every way a call ends: each gives its message, log line and exit code, and the caller's record
goes back to the BBS whenever the kit had read it."""

import fcntl
import os
import signal
import socket
import time
import unittest

from harness import (Call, Installation, ELAPSED_MINUTES, TIME_LIMIT, TIME_OF_CREATION,
                     exit_info_difference, word)
from test_calls import ITEMS

UNSTAMPED = b"\x05--:--"  # TimeOfCreation before the call: any write-back replaces it
# The door gives the item screen all 25 rows (status page 10) and selects the sysop's page again
# only at its normal end, so every other end after the start hands page 10 back to the BBS.
STATUS_LINE_PAGE = 2263


class RecordTest(unittest.TestCase):
    """Calls in installations whose record is unstamped, so that a write-back shows."""

    def install(self, **caller):
        bbs = Installation(items=ITEMS, **caller)
        self.addCleanup(bbs.cleanup)
        record = bytearray(bbs.exit_info())
        record[TIME_OF_CREATION.start:TIME_OF_CREATION.stop] = UNSTAMPED
        bbs.write(bytes(record), "node1", "EXITINFO.BBS")
        self.record = bytes(record)
        return bbs

    def call(self, bbs, **kwargs):
        call = Call(bbs, **kwargs)
        self.addCleanup(call.close)
        return call

    def assertWrittenBack(self, bbs, *changed_words, page=10):
        """The record came back stamped, with nothing changed but the words named and the status
        line page."""
        after = bbs.exit_info()
        self.assertNotEqual(after[TIME_OF_CREATION.start:TIME_OF_CREATION.stop], UNSTAMPED)
        self.assertEqual(after[STATUS_LINE_PAGE], page)
        allowed = set(TIME_OF_CREATION) | {STATUS_LINE_PAGE}
        for offset in changed_words:
            allowed |= {offset, offset + 1}
        changed = set(exit_info_difference(self.record, after))
        self.assertTrue(changed <= allowed, sorted(changed - allowed))
        return after

    def assertNotWrittenBack(self, bbs):
        self.assertEqual(bbs.exit_info(), self.record)


class EndTest(RecordTest):

    def console_text(self, call):
        return "\n".join(call.console.rows())

    # The caller goes ---------------------------------------------------------------------------

    def check_carrier_lost(self, bbs, call):
        self.assertEqual(call.finish(), 0)
        # CONFIG.RA names the log C:\RA*N.LOG: node 1 writes RA1.LOG, in the normal line form,
        # between the lines of the call's start and end.
        self.assertEqual(len(bbs.log_lines()), 3, bbs.log_lines())
        self.assertRegex(bbs.log_lines()[1],
                         r"^> \d\d-[A-Z][a-z]{2} \d\d:\d\d:\d\d RA01 Carrier lost\.$")
        self.assertEqual(bbs.log_reasons(), ["Carrier lost."])
        self.assertWrittenBack(bbs)
        self.assertTrue(call.console_restored())

    def test_carrier_dropped_during_the_countdown(self):
        bbs = self.install()
        call = self.call(bbs)
        call.wait_caller_text("- 9 -")
        call.hang_up()
        self.check_carrier_lost(bbs, call)
        self.assertEqual(bbs.next_item(), 1)

    def test_carrier_dropped_during_the_final_wait(self):
        bbs = self.install()
        call = self.call(bbs)
        call.wait_caller_text("- 9 -")
        call.type(b" ")
        call.wait_caller_text("-+- Press a key to continue -+-")
        call.hang_up()
        self.check_carrier_lost(bbs, call)

    def test_carrier_dropped_during_a_display(self):
        bbs = self.install()
        # A backdrop far larger than the link's buffers: the door is still sending it.
        backdrop = b"\x1b[2J" + b"\x1b[1;1HSTART OF THE BACKDROP" + (b"\x1b[5;5H" + b"x" * 70) * 40000
        for path in bbs.backdrop_paths():
            with open(path, "wb") as f:
                f.write(backdrop)
        call = self.call(bbs)
        call.wait_caller_bytes(b"START OF THE BACKDROP")
        call.hang_up()
        self.check_carrier_lost(bbs, call)

    def test_sighup_counts_as_a_lost_carrier(self):
        bbs = self.install()
        call = self.call(bbs)
        call.wait_caller_text("- 9 -")
        call.signal(signal.SIGHUP)
        self.check_carrier_lost(bbs, call)

    def test_sigterm_ends_the_call_in_order(self):
        bbs = self.install()
        call = self.call(bbs)
        call.wait_caller_text("- 9 -")
        call.signal(signal.SIGTERM)
        self.assertEqual(call.finish(), 0)
        self.assertEqual(bbs.log_reasons(), [])
        self.assertWrittenBack(bbs)
        self.assertTrue(call.console_restored())

    def test_the_time_limit_runs_out(self):
        bbs = self.install(TimeLimit=1)
        elapsed = word(self.record, ELAPSED_MINUTES, signed=True)
        call = self.call(bbs)
        call.wait_caller_text("- 9 -")
        call.advance_clock(61)
        call.wait_caller_bytes(b"Sorry, daily time limit exceeded -- call back tomorrow.")
        self.assertEqual(call.finish(), 0)
        after = self.assertWrittenBack(bbs, ELAPSED_MINUTES, TIME_LIMIT)
        self.assertEqual(word(after, TIME_LIMIT), 0)
        self.assertEqual(word(after, ELAPSED_MINUTES, signed=True), elapsed + 1)

    # The BBS's files ---------------------------------------------------------------------------

    # The caller's link -------------------------------------------------------------------------

    def test_no_dorinfo_leaves_no_port_for_a_remote_call(self):
        bbs = self.install()
        os.remove(bbs.path("node1", "DORINFO1.DEF"))
        call = self.call(bbs)
        self.assertEqual(call.finish(), 0)
        # Before the kit's output takes over, the lines go to the terminal as they stand (the
        # terminal turns each line feed into CR LF).
        self.assertIn(b"Unable to initialize fossil driver!!\r\r\n"
                      b"DORINFO1.DEF gives no COM port (it is missing, or says COM0)\r\r\n"
                      b"\x07\x07\x07", call.console_bytes)
        self.assertWrittenBack(bbs, page=self.record[STATUS_LINE_PAGE])

    def test_a_link_that_cannot_be_opened_says_why_on_the_console_and_in_the_log(self):
        taken = socket.socket()
        self.addCleanup(taken.close)
        taken.bind(("127.0.0.1", 0))
        taken.listen(1)
        busy = "127.0.0.1:%d" % taken.getsockname()[1]
        cases = [
            (None, "KEVO_COM1 is not set: no caller link for COM1"),
            ("tcp:2323", "KEVO_COM1=tcp:2323: not fd:N, telnet-fd:N, telnet-listen:HOST:PORT, "
                         "stdio or /dev/..."),
            ("/dev/ttyS99", "KEVO_COM1=/dev/ttyS99: /dev/ttyS99: No such file or directory"),
            ("telnet-listen:" + busy, "KEVO_COM1=telnet-listen:%s: cannot listen on %s: "
                                      "Address already in use" % (busy, busy)),
        ]
        for value, reason in cases:
            with self.subTest(value=value):
                bbs = self.install()
                call = self.call(bbs, env={"KEVO_COM1": value})
                self.assertEqual(call.finish(), 0)
                console = bytes(call.console_bytes).replace(b"\r\r\n", b"\n").decode()
                self.assertIn("Unable to initialize fossil driver!!\n" + reason + "\n\x07\x07\x07",
                              console)
                self.assertTrue(bbs.log_lines()[-1].endswith(
                    " Unable to initialize fossil driver!! " + reason), bbs.log_lines())
                self.assertWrittenBack(bbs, page=self.record[STATUS_LINE_PAGE])

    def wait_for_listener(self, call, port):
        """Until the door listens on the port of 127.0.0.1 (state 0A in /proc/net/tcp)."""
        wanted = "0100007F:%04X" % port
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            with open("/proc/net/tcp") as table:
                if any(line.split()[1] == wanted and line.split()[3] == "0A"
                       for line in table.readlines()[1:]):
                    return
            call.pump(0.02)
        self.fail("the door did not listen on %s" % wanted)

    def free_port(self):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            return probe.getsockname()[1]

    def test_sigterm_and_sighup_end_the_wait_for_a_telnet_client(self):
        for number, log in ((signal.SIGTERM, []), (signal.SIGHUP, ["Carrier lost."])):
            with self.subTest(signal=number):
                bbs = self.install()
                port = self.free_port()
                call = self.call(bbs, env={"KEVO_COM1": "telnet-listen:127.0.0.1:%d" % port})
                self.wait_for_listener(call, port)
                call.signal(number)
                # The wait wakes twice a second: the door ends well within this deadline.
                self.assertEqual(call.finish(timeout=2.0), 0)
                self.assertEqual(bbs.log_reasons(), log)
                self.assertWrittenBack(bbs, page=self.record[STATUS_LINE_PAGE])
                self.assertTrue(call.console_restored())

    def test_no_config_ra(self):
        bbs = self.install()
        bbs.remove_config()
        call = self.call(bbs)
        self.assertEqual(call.finish(), 0)
        self.assertIn(" \u25a0 No BBS system detected, halting !", self.console_text(call))
        self.assertNotWrittenBack(bbs)
        self.assertEqual(bbs.log_reasons(), [])

    def test_config_ra_of_version_511(self):
        bbs = self.install()
        for path in bbs.config_paths():
            with open(path, "r+b") as f:
                f.write(b"\xff\x01")
        call = self.call(bbs)
        self.assertEqual(call.finish(), 0)
        self.assertIn(" \u25a0 Incompatible Remote Access version", self.console_text(call))
        self.assertNotWrittenBack(bbs)

    def test_exitinfo_missing(self):
        bbs = self.install()
        os.remove(bbs.path("node1", "EXITINFO.BBS"))
        call = self.call(bbs)
        self.assertEqual(call.finish(), 0)
        self.assertIn("\u25a0 Error opening EXITINFO.BBS! (READ)", self.console_text(call))
        self.assertFalse(os.path.exists(bbs.path("node1", "EXITINFO.BBS")))

    def test_exitinfo_locked_at_the_start(self):
        bbs = self.install()
        with open(bbs.path("node1", "EXITINFO.BBS"), "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            call = self.call(bbs)
            self.assertEqual(call.finish(), 0)
        self.assertIn("\u25a0 Error opening EXITINFO.BBS! (READ)", self.console_text(call))
        self.assertNotWrittenBack(bbs)

    def test_exitinfo_locked_at_the_write_back(self):
        bbs = self.install()
        call = self.call(bbs)
        call.wait_caller_text("- 9 -")
        with open(bbs.path("node1", "EXITINFO.BBS"), "rb") as held:
            fcntl.flock(held, fcntl.LOCK_SH)
            call.type(b" ")
            call.wait_caller_text("-+- Press a key to continue -+-")
            self.assertEqual(call.answer_final_wait(), 0)
        # The message goes through the kit's output: the caller reads it too, without the
        # host's path, which the log and standard error give with the reason.
        sent = bytes(call.caller_bytes)
        self.assertIn(b"Error while opening: EXITINFO.BBS (Write)\r\n"
                      b"Please check this out and run again.\r\n\x07\x07\x07", sent)
        self.assertNotIn(bbs.path().encode(), sent)
        self.assertNotWrittenBack(bbs)
        self.assertTrue(call.console_restored())
        report = ("The caller's record was not written back: %s: Resource temporarily unavailable"
                  % bbs.path("node1", "EXITINFO.BBS"))
        self.assertIn(report, call.stderr_text())
        self.assertTrue(bbs.log_lines()[-1].endswith(report), bbs.log_lines())

    # The datafile ------------------------------------------------------------------------------

    def test_no_argument_gives_the_usage_line(self):
        bbs = self.install()
        call = self.call(bbs, args=())
        self.assertEqual(call.finish(), 0)
        self.assertIn("Usage: bmuffin <DATAFILE>", self.console_text(call))
        self.assertNotWrittenBack(bbs)

    def test_datafile_missing(self):
        bbs = self.install()
        call = self.call(bbs, args=("NOSUCH",))
        self.assertEqual(call.finish(), 0)
        self.assertIn("ERROR: Datafile not found!", self.console_text(call))
        self.assertNotWrittenBack(bbs)
        self.assertEqual(bytes(call.caller_bytes), b"")

    def test_not_a_datafile(self):
        bbs = self.install()
        data = bytearray(bbs.read("ITEMS.BM"))
        data[0:11] = b"zandercraft"
        bbs.write(bytes(data), "ITEMS.BM")
        call = self.call(bbs)
        self.assertEqual(call.finish(), 0)
        self.assertIn(b"ERROR: Not a BrainyMuffins datafile!\r\n", call.caller_bytes)
        self.assertIn("ERROR: Not a BrainyMuffins datafile!", self.console_text(call))
        self.assertWrittenBack(bbs)
        self.assertEqual(bbs.read("ITEMS.BM"), bytes(data))

    def test_damaged_datafile_ends_the_call_silently(self):
        bbs = self.install()
        data = bbs.read("ITEMS.BM")
        bbs.write(data[:243 + 6], "ITEMS.BM")  # the first entry points past the end
        call = self.call(bbs)
        self.assertEqual(call.finish(), 0)
        self.assertNotIn(b"ERROR", call.caller_bytes)
        self.assertWrittenBack(bbs)
        self.assertEqual(bbs.read("ITEMS.BM"), data[:243 + 6])


if __name__ == "__main__":
    unittest.main()
