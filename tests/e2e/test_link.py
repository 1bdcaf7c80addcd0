"""Callers who misuse the link: one who reads nothing, one who sends without end, one who stops in
the middle of a key sequence. None of them holds the door: the usual ends still end the call, the
record goes back to the BBS, and the door's memory stays flat; a flood of bytes that make no key
costs the door little processor time."""

import fcntl
import os
import signal
import socket
import struct
import termios
import threading
import time
import unittest

from harness import ELAPSED_MINUTES, TIME_LIMIT, word
from test_ends import STATUS_LINE_PAGE, RecordTest
ALT_Q = b"\x1bq"
IAC_WILL_ECHO = b"\xff\xfb\x01"
IAC_NOP = b"\xff\xf1"
NOT_UTF8 = b"\xfe"  # a byte that no UTF-8 sequence holds
FLOOD_SECONDS = 10
# A backdrop far larger than any link's buffers: the door is still sending it when a caller who
# reads nothing has filled them.
BIG_BACKDROP = (b"\x1b[2J\x1b[1;1HSTART OF THE BACKDROP"
                + (b"\x1b[5;5H" + b"x" * 70) * 40000)


def resident_kilobytes(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def processor_seconds(pid):
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0]) / 1e9


class Sender(threading.Thread):
    """Sends data to the door on its own copy of the caller's socket until all is sent, the door
    has gone or the test is over."""

    def __init__(self, call, data, total):
        super().__init__(daemon=True)
        self.socket = socket.socket(fileno=os.dup(call.link.fileno()))
        self.socket.settimeout(0.2)
        self.data = data
        self.total = total
        self.sent = 0
        self.stop = threading.Event()

    def run(self):
        view = memoryview(self.data)
        while self.sent < self.total and not self.stop.is_set():
            try:
                self.sent += self.socket.send(view)
            except socket.timeout:
                continue
            except OSError:
                break

    def finish(self):
        self.stop.set()
        self.join(5)
        self.socket.close()


class LinkTest(RecordTest):
    def install(self, backdrop=None, **caller):
        bbs = super().install(**caller)
        if backdrop:
            for path in bbs.backdrop_paths():
                with open(path, "wb") as f:
                    f.write(backdrop)
        return bbs

    def flood(self, call, data, total):
        sender = Sender(call, data, total)
        sender.start()
        self.addCleanup(sender.finish)
        return sender

    def assertWrittenBackAfterANormalEnd(self, bbs):
        """The door's normal end selects the sysop's page again."""
        self.assertWrittenBack(bbs, page=self.record[STATUS_LINE_PAGE])

    def end_while_the_clock_runs(self, call, seconds=30.0):
        """Waits for the door to end, moving its clock on 5 seconds every 0.2 s: a line that takes
        nothing stalls after some seconds of the door's clock, and the test need not wait for
        them. Returns the exit code."""
        deadline = time.monotonic() + seconds
        while call.process.poll() is None and time.monotonic() < deadline:
            call.advance_clock(5)
            call.settle(0.2)
        return call.finish()

    # A caller who reads nothing ---------------------------------------------------------------

    def stuck_call(self, telnet):
        """A call whose caller reads nothing, with the door held in its output: on a socket pair
        with a small send buffer, or over telnet with the caller asking again and again for an
        option the door refuses."""
        bbs = self.install(backdrop=BIG_BACKDROP, TimeLimit=3)
        env = {"KEVO_COM1": "telnet-fd:3"} if telnet else None
        call = self.call(bbs, env=env, link_send_buffer=4096)
        call.selector.unregister(call.link)  # the caller reads nothing from here on
        if telnet:
            self.flood(call, IAC_WILL_ECHO * 100000, 50 * 1024 * 1024)
        call.settle(1.5)
        self.assertIsNone(call.process.poll())
        unread = struct.unpack("i", fcntl.ioctl(call.link, termios.FIONREAD, b"\0" * 4))[0]
        self.assertGreater(unread, 0)
        return bbs, call

    def test_a_caller_who_reads_nothing_is_ended_by_each_usual_end(self):
        ends = {
            "SIGTERM": lambda call: call.signal(signal.SIGTERM),
            "Alt-Q": lambda call: call.type_console(ALT_Q),
            "time limit": lambda call: call.advance_clock(80 * 60),
        }
        for telnet in (False, True):
            for name, end in ends.items():
                with self.subTest(telnet=telnet, end=name):
                    bbs, call = self.stuck_call(telnet)
                    end(call)
                    self.assertEqual(self.end_while_the_clock_runs(call), 0)
                    self.assertEqual(bbs.log_reasons(), [])
                    after = self.assertWrittenBack(bbs, ELAPSED_MINUTES, TIME_LIMIT)
                    if name == "time limit":
                        self.assertEqual(word(after, TIME_LIMIT), 0)
                    self.assertTrue(call.console_restored())

    def test_telnet_refuses_a_repeated_request_once(self):
        bbs = self.install()
        call = self.call(bbs, env={"KEVO_COM1": "telnet-fd:3"})
        call.type(IAC_WILL_ECHO * 1000)
        call.wait_caller_text("- 9 -")
        call.settle(0.5)
        self.assertEqual(bytes(call.caller_bytes).count(b"\xff\xfe\x01"), 1)
        call.type(b" ")
        call.wait_caller_text("-+- Press a key to continue -+-")
        self.assertEqual(call.answer_final_wait(), 0)

    # A caller who sends without end -----------------------------------------------------------

    def test_a_100_mb_flood_leaves_memory_flat_and_the_final_wait_ends_the_call(self):
        bbs = self.install()
        call = self.call(bbs)
        call.wait_caller_text("- 9 -")
        before = resident_kilobytes(call.process.pid)
        sender = self.flood(call, b"x" * 65536, 100 * 1024 * 1024)
        most = before
        deadline = time.monotonic() + 60
        while call.process.poll() is None and time.monotonic() < deadline:
            most = max(most, resident_kilobytes(call.process.pid))
            call.settle(0.1)
            if not sender.is_alive():  # all sent: the final wait runs out on its own
                call.advance_clock(31)
        self.assertEqual(call.finish(), 0)
        self.assertLess(most - before, 16 * 1024, "resident memory grew by %d kB" % (most - before))
        self.assertIn(b"-+- Press a key to continue -+-", call.caller_bytes)
        self.assertWrittenBackAfterANormalEnd(bbs)

    # A caller whose bytes make no key -----------------------------------------------------------

    def flooded_final_wait(self, env, data, **caller):
        """A call at its final wait for a key, its caller sending bytes that make no key."""
        bbs = self.install(**caller)
        call = self.call(bbs, env=env)
        call.wait_caller_text("- 9 -")
        call.type(b" ")
        call.wait_caller_text("-+- Press a key to continue -+-")
        return bbs, call, self.flood(call, data * 32768, 1 << 40)

    def test_a_flood_that_makes_no_key_costs_little_and_alt_q_still_ends_the_call_at_once(self):
        bbs, call, sender = self.flooded_final_wait({"KEVO_COM1": "telnet-fd:3"}, IAC_NOP)
        pid = call.process.pid
        before, started = processor_seconds(pid), time.monotonic()
        call.settle(FLOOD_SECONDS)
        window = time.monotonic() - started
        share = (processor_seconds(pid) - before) / window
        # The door went on reading the flood (at its input rate), at a small share of a core.
        self.assertGreater(sender.sent, 1024 * 1024)
        self.assertLess(share, 0.25, "the door took %.1f %% of a core over %.1f s, reading %d kB"
                        % (100 * share, window, sender.sent // 1024))
        asked = time.monotonic()
        call.type_console(ALT_Q)
        self.assertEqual(call.finish(), 0)
        self.assertLess(time.monotonic() - asked, 3.0)
        self.assertEqual(bbs.log_reasons(), [])
        self.assertWrittenBack(bbs, ELAPSED_MINUTES, TIME_LIMIT)

    def test_a_flood_that_makes_no_key_leaves_the_carrier_and_the_time_limit_working(self):
        def hang_up(call, sender):
            sender.finish()  # its copy of the caller's socket goes too
            call.hang_up()

        def time_is_up(call, sender):
            call.advance_clock(80 * 60)
        cases = [
            # name, the link, the flood, the end, what the log says
            ("broken UTF-8, hang-up", {"KEVO_CHARSET": "utf-8"}, NOT_UTF8, hang_up,
             ["Carrier lost."]),
            ("telnet commands, time limit", {"KEVO_COM1": "telnet-fd:3"}, IAC_NOP, time_is_up,
             []),
        ]
        for name, env, data, end, logged in cases:
            with self.subTest(name):
                bbs, call, sender = self.flooded_final_wait(env, data, TimeLimit=3)
                call.settle(1.0)
                self.assertIsNone(call.process.poll())
                end(call, sender)
                self.assertEqual(self.end_while_the_clock_runs(call, seconds=10), 0)
                self.assertEqual(bbs.log_reasons(), logged)
                self.assertWrittenBack(bbs, ELAPSED_MINUTES, TIME_LIMIT)

    # Keys and time at the end ------------------------------------------------------------------

    def test_esc_bracket_alone_at_the_final_wait_is_a_key(self):
        bbs = self.install()
        call = self.call(bbs)
        call.wait_caller_text("- 9 -")
        call.type(b" ")
        call.wait_caller_text("-+- Press a key to continue -+-")
        call.settle(0.5)
        call.type(b"\x1b[")
        self.assertEqual(call.finish(timeout=5.0), 0)
        self.assertWrittenBackAfterANormalEnd(bbs)

    def test_minutes_that_pass_at_once_at_the_end_leave_no_time(self):
        bbs = self.install(TimeLimit=2)
        elapsed = word(self.record, ELAPSED_MINUTES, signed=True)
        call = self.call(bbs)
        call.wait_caller_text("- 9 -")
        call.type(b" ")
        call.wait_caller_text("-+- Press a key to continue -+-")
        call.advance_clock(5 * 60)
        call.wait_caller_bytes(b"Sorry, daily time limit exceeded -- call back tomorrow.")
        self.assertEqual(call.finish(), 0)
        after = self.assertWrittenBack(bbs, ELAPSED_MINUTES, TIME_LIMIT)
        self.assertEqual(word(after, TIME_LIMIT), 0)
        self.assertEqual(word(after, ELAPSED_MINUTES, signed=True), elapsed + 2)


if __name__ == "__main__":
    unittest.main()
