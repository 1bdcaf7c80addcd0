"""Calls of the real door ended at a random moment by a random fault: the caller's link closed,
SIGHUP, SIGTERM, the time limit, keyboard inactivity (the door's clock jumped), or a write error
on EXITINFO.BBS at the write-back. After each call the BBS's files must be sound: the caller's
record whole with only the fields a call changes changed, the datafile within its invariants,
every log line whole, the specified exit code, and the console's terminal mode given back.

KEVO_FAULT_SEED replays one sequence; the seed in use is printed with every failure. The test
makes 36 calls, three at a time; KEVO_FAULT_CALLS and KEVO_FAULT_WORKERS ask for more (the long
run of scripts/fuzz-long makes 1,000)."""

import os
import random
import re
import signal
import struct
import threading
import time
import unittest

from harness import (Call, Installation, ELAPSED_MINUTES, TIME_LIMIT, TIME_OF_CREATION, FAKETIME,
                     exit_info_difference, word)

WRITE_FAULT = os.environ.get("KEVO_WRITE_FAULT", "")
CALLS = int(os.environ.get("KEVO_FAULT_CALLS", "36"))
WORKERS = int(os.environ.get("KEVO_FAULT_WORKERS", "3"))

LANGUAGE_NUMBER = 1156
STATUS_LINE_PAGE = 2263
NO_STATUS_LINE = 10
MAGIC = b"Zandercraft Brainy Muffins 1.0"
HEADER_SIZE = 243
LOG_LINE = re.compile(rb"> \d\d-[A-Za-z]{3} \d\d:\d\d:\d\d RA\d\d (.*)\r\n")
TIME_TEXT = re.compile(rb"\x05\d\d:\d\d")
CARRIER_LOST = b"Carrier lost."
CALL_START = b"Door BMUFFIN started for Sam Caller on node 1"
CALL_END = b"Door BMUFFIN ended for Sam Caller"
INACTIVITY = b"Keyboard inactivity timeout. User disconnected."
WRITE_ERROR = 101
WRITE_ERROR_LINE = re.compile(
    rb"Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4} within door, back to the BBS\.")
NOT_WRITTEN_BACK = re.compile(
    rb"The caller's record was not written back: /.*/EXITINFO\.BBS: Input/output error")
# Seconds the door's clock jumps for the endings that move it.
TIME_LIMIT_JUMP = 61
INACTIVITY_JUMP = 4 * 60 + 5


def datafile_faults(data):
    """What in an item datafile breaks the format's invariants (an empty list when none)."""
    if len(data) < HEADER_SIZE:
        return ["shorter than its header"]
    faults = []
    if data[:30] != MAGIC or data[30] != 0x1A:
        faults.append("magic or end-of-text mark")
    count, next_item = struct.unpack_from("<HH", data, 86)
    if count < 1 or next_item >= count:
        faults.append("ItemCount %d, NextItem %d" % (count, next_item))
    for offset in (31, 90, 141, 192):
        if data[offset] > 50:
            faults.append("string at %d of length %d" % (offset, data[offset]))
    texts = HEADER_SIZE + 6 * count
    for k in range(count):
        entry = HEADER_SIZE + 6 * k
        if entry + 6 > len(data):
            faults.append("entry %d outside the file" % k)
            break
        offset, question, answer = struct.unpack_from("<iBB", data, entry)
        if offset < texts or offset + question + answer > len(data):
            faults.append("texts of entry %d outside the texts area" % k)
    return faults


class Ending:
    """One way to end a call, with the caller's record it is tried on."""

    def __init__(self, name, caller=None, write_fault=False):
        self.name = name
        self.caller = caller or {}
        self.write_fault = write_fault


ENDINGS = [
    Ending("link closed"),
    Ending("SIGHUP"),
    Ending("SIGTERM", caller={"LanguageNumber": 0}),
    Ending("time limit", caller={"TimeLimit": 1}),
    Ending("inactivity"),
    Ending("EXITINFO write error", write_fault=True),
]

MOMENTS = ["first byte", "countdown", "final wait"]


class FaultTest(unittest.TestCase):
    def setUp(self):
        self.seed = int(os.environ.get("KEVO_FAULT_SEED", time.time_ns() % 1000000))
        self.failures = []
        self.lock = threading.Lock()

    def test_random_faults_leave_the_bbs_files_sound(self):
        self.assertTrue(os.path.exists(WRITE_FAULT), "KEVO_WRITE_FAULT names no library")
        plan_random = random.Random(self.seed)
        plan = [(ENDINGS[n % len(ENDINGS)], plan_random.choice(MOMENTS),
                 plan_random.random(), random.Random(plan_random.random()))
                for n in range(CALLS)]
        workers = [threading.Thread(target=self.run_calls, args=(plan[w::WORKERS],))
                   for w in range(WORKERS)]
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()
        self.assertFalse(self.failures, "seed %d:\n" % self.seed + "\n".join(self.failures))

    def run_calls(self, plan):
        """Runs the calls in turn, each ending's calls on one installation, so that the datafile
        rotates from call to call; every call starts from the BBS's first record."""
        installations = {}
        try:
            for ending, moment, delay, chance in plan:
                key = tuple(sorted(ending.caller.items()))
                if key not in installations:
                    bbs = Installation(**ending.caller)
                    installations[key] = (bbs, bbs.exit_info())
                bbs, record = installations[key]
                bbs.write(record, "node1", "EXITINFO.BBS")
                try:
                    problems = self.one_call(bbs, ending, moment, delay, chance)
                except Exception as error:  # a call that could not even be made counts too
                    problems = ["%s: %s" % (type(error).__name__, error)]
                if problems:
                    with self.lock:
                        self.failures.append("%s at %s (+%.2f): %s"
                                             % (ending.name, moment, delay, "; ".join(problems)))
        finally:
            for bbs, _ in installations.values():
                bbs.cleanup()

    # One call ----------------------------------------------------------------------------------

    def one_call(self, bbs, ending, moment, delay, chance):
        record = bbs.exit_info()
        datafile = bbs.read("ITEMS.BM")
        log_before = self.log_bytes(bbs)
        env = {}
        if ending.write_fault:
            env = {"LD_PRELOAD": FAKETIME + ":" + WRITE_FAULT,
                   "KEVO_FAIL_WRITES_TO": "EXITINFO.BBS"}
        call = Call(bbs, env=env)
        try:
            self.reach(call, moment, delay)
            self.end(call, ending, chance)
            code = call.finish(timeout=30)
            restored = call.console_restored()
            stderr = call.stderr_text()
        finally:
            call.close()
        problems = []
        expected_code = WRITE_ERROR if ending.write_fault else 0
        if code != expected_code:
            problems.append("exit code %d, not %d; stderr %r"
                            % (code, expected_code, stderr[-300:]))
        if not restored:
            problems.append("the console's terminal mode was not given back")
        if ending.write_fault and not NOT_WRITTEN_BACK.search(stderr.encode()):
            problems.append("standard error does not say the record was not written back: %r"
                            % stderr[-300:])
        problems += self.check_record(record, bbs.exit_info(), ending)
        problems += self.check_datafile(datafile, bbs.read("ITEMS.BM"))
        problems += self.check_log(log_before, self.log_bytes(bbs), ending)
        return problems

    def reach(self, call, moment, delay):
        """Waits for the moment of the call, then a random part of a second more."""
        if moment == "first byte":
            call.wait_for(lambda: len(call.caller_bytes) > 0, what="the first byte")
            delay *= 0.2
        else:
            call.wait_caller_bytes(b"- 9 -")
            if moment == "final wait":
                call.type(b" ")
                call.wait_caller_bytes(b"-+- Press any key")
        deadline = time.monotonic() + delay
        while time.monotonic() < deadline:
            call.pump(0.02)

    def end(self, call, ending, chance):
        name = ending.name
        if name == "link closed":
            call.hang_up()
        elif name == "SIGHUP":
            call.signal(signal.SIGHUP)
        elif name == "SIGTERM":
            call.signal(signal.SIGTERM)
        elif name == "time limit":
            call.advance_clock(TIME_LIMIT_JUMP)
        elif name == "inactivity":
            call.advance_clock(INACTIVITY_JUMP)
        else:
            # The write-back fails however the call ends.
            [call.hang_up, lambda: call.signal(signal.SIGTERM)][chance.randrange(2)]()

    # The files afterwards ----------------------------------------------------------------------

    def check_record(self, before, after, ending):
        if len(after) != len(before):
            return ["EXITINFO.BBS is %d bytes, not %d" % (len(after), len(before))]
        if ending.write_fault:
            return [] if after == before else ["EXITINFO.BBS changed by a failed write"]
        allowed = set(TIME_OF_CREATION) | {ELAPSED_MINUTES, ELAPSED_MINUTES + 1, TIME_LIMIT,
                                           TIME_LIMIT + 1, LANGUAGE_NUMBER, STATUS_LINE_PAGE}
        changed = set(exit_info_difference(before, after))
        problems = []
        if not changed <= allowed:
            problems.append("EXITINFO.BBS changed at %s" % sorted(changed - allowed))
        if not TIME_TEXT.fullmatch(after[TIME_OF_CREATION.start:TIME_OF_CREATION.stop]):
            problems.append("TimeOfCreation %r" % after[TIME_OF_CREATION.start:TIME_OF_CREATION.stop])
        used = word(after, ELAPSED_MINUTES, signed=True) - word(before, ELAPSED_MINUTES, signed=True)
        left = max(word(before, TIME_LIMIT), 1) - word(after, TIME_LIMIT)  # 0 is read as 1
        minutes = {"time limit": 1, "inactivity": 4}.get(ending.name, 0)
        if (used, left) != (minutes, minutes):
            problems.append("%d minutes used and %d taken from the time limit, not %d"
                            % (used, left, minutes))
        # The door hides the status line for its screen; a call that ends before the farewell
        # leaves it hidden.
        if after[STATUS_LINE_PAGE] not in (before[STATUS_LINE_PAGE], NO_STATUS_LINE):
            problems.append("StatusLinePage %d" % after[STATUS_LINE_PAGE])
        if after[LANGUAGE_NUMBER] != (before[LANGUAGE_NUMBER] or 1):
            problems.append("LanguageNumber %d" % after[LANGUAGE_NUMBER])
        return problems

    def check_datafile(self, before, after):
        problems = ["ITEMS.BM: " + fault for fault in datafile_faults(after)]
        if after[:86] != before[:86] or after[90:] != before[90:]:
            problems.append("ITEMS.BM changed beyond NextItem")
        count, was = struct.unpack_from("<HH", before, 86)
        now = word(after, 88)
        if now not in (was, (was + 1) % count):
            problems.append("NextItem went from %d to %d" % (was, now))
        return problems

    def check_log(self, before, after, ending):
        if not after.startswith(before):
            return ["the log lost lines"]
        added = after[len(before):]
        lines = re.findall(rb"[^\n]*\n", added)
        if b"".join(lines) != added:
            return ["the log ends inside a line: %r" % added[-80:]]
        texts = []
        for line in lines:
            whole = LOG_LINE.fullmatch(line)
            if not whole:
                return ["a log line that is not whole: %r" % line]
            texts.append(whole.group(1))
        if texts[:1] != [CALL_START]:
            return ["the call's start is not logged first: %r" % texts]
        texts = texts[1:]
        expected = {"link closed": [CARRIER_LOST], "SIGHUP": [CARRIER_LOST], "SIGTERM": [],
                    "time limit": [], "inactivity": [INACTIVITY]}.get(ending.name)
        if expected is None:
            # The write error: the line of the ending that came first, if any, then the run-time
            # error of the write and why the record did not go back; the call did not end well.
            first, last = texts[:-2], texts[-2:]
            if (first in ([], [CARRIER_LOST]) and len(last) == 2
                    and WRITE_ERROR_LINE.fullmatch(last[0])
                    and NOT_WRITTEN_BACK.fullmatch(last[1])):
                return []
            return ["log lines %r" % texts]
        expected += [CALL_END]
        return [] if texts == expected else ["log lines %r, not %r" % (texts, expected)]

    @staticmethod
    def log_bytes(bbs):
        paths = bbs.find("RA1.LOG")
        if not paths:
            return b""
        with open(paths[0], "rb") as f:
            return f.read()


if __name__ == "__main__":
    unittest.main()
