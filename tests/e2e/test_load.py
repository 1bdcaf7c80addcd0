"""32 nodes of one multi-line BBS run the door at the same time: one datafile, one USERON.BBS
with a record for every node, one log for all nodes. Every call must show an item of the
datafile and end by itself, its who-is-online file must exist during the call and be gone after
it, and the shared files must come out whole."""

import os
import shutil
import struct
import subprocess
import threading
import time
import unittest

from harness import (Call, Installation, KEVO_BBS, SOURCE_DIR, ELAPSED_MINUTES, TIME_LIMIT,
                     TIME_OF_CREATION, exit_info_difference)
from test_faults import LOG_LINE, STATUS_LINE_PAGE, datafile_faults

NODES = 32
# The sample installation's two callers stand on lines 1 and 2.
SAMPLE_CALLERS = {1: "Sam Caller", 2: "Robin Other"}


def caller_name(node):
    return SAMPLE_CALLERS.get(node, "Node Caller %d" % node)


def node_description(node):
    """The sample BBS with one log for every node, a USERON.BBS record for each of them and the
    caller of `node` in its own node directory."""
    with open(os.path.join(SOURCE_DIR, "examples", "bbs", "sample-bbs.txt")) as f:
        text = f.read()
    text += "\n[Installation]\nNodeDirectory = node%d\n" % node
    text += "\n[Config.RA]\nLogFilePath = C:\\RA.LOG\nMultiLine = yes\n"
    for line in range(len(SAMPLE_CALLERS) + 1, NODES + 1):
        text += "\n[UserOn.BBS]\nUserName = %s\nLine = %d\n" % (caller_name(line), line)
    text += "\n[ExitInfo.BBS]\nUserName = %s\n" % caller_name(node)
    return text


class MultiNodeInstallation(Installation):
    """The sample installation (display files, ITEMS.BM) with NODES node directories."""

    def __init__(self):
        super().__init__()
        for node in range(1, NODES + 1):
            made = os.path.join(self.root, "make%d" % node)
            description = made + ".txt"
            with open(description, "w") as f:
                f.write(node_description(node))
            result = subprocess.run([KEVO_BBS, "make", made, description], capture_output=True)
            if result.returncode != 0:
                raise AssertionError("kevo-bbs make: %r" % result.stderr)
            name = "node%d" % node
            shutil.rmtree(self.path(name), ignore_errors=True)
            shutil.move(os.path.join(made, name), self.path(name))
            if node == 1:
                for shared in ("CONFIG.RA", "USERON.BBS"):
                    shutil.copy(os.path.join(made, shared), self.path(shared))


def item_questions(datafile):
    """The first display line of every item's question."""
    count = struct.unpack_from("<H", datafile, 86)[0]
    questions = []
    for k in range(count):
        offset, length, _ = struct.unpack_from("<iBB", datafile, 243 + 6 * k)
        questions.append(datafile[offset:offset + length].split(b"|")[0])
    return questions


def press_until_the_end(call):
    """The door empties its key buffers once the press-a-key line has gone out, so a key sent
    the moment that line arrives may go with them: press again until the door ends."""
    for _ in range(20):
        try:
            call.type(b" ")
        except OSError:  # the door has closed the link: it is ending
            return
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline:
            if call.process.poll() is not None:
                return
            call.pump(0.05)


class LoadTest(unittest.TestCase):
    def test_32_nodes_at_once(self):
        bbs = MultiNodeInstallation()
        self.addCleanup(bbs.cleanup)
        records = {node: bbs.read("node%d" % node, "EXITINFO.BBS") for node in range(1, NODES + 1)}
        user_on = bbs.read("USERON.BBS")
        questions = item_questions(bbs.read("ITEMS.BM"))
        # Half the callers hang up at the answer; their nodes log a lost carrier.
        hang_ups = set(range(1, NODES + 1, 2))
        results, errors = {}, []
        lock = threading.Lock()

        def one_call(node, call):
            try:
                call.wait_caller_bytes(b"- 9 -", timeout=60)
                busy = bool(bbs.find("USERDOES.%d" % node))
                call.type(b" ")
                call.wait_caller_bytes(b"-+- Press any key", timeout=60)
                if node in hang_ups:
                    call.hang_up()
                else:
                    press_until_the_end(call)
                code = call.finish(timeout=60)
                shown = [q for q in questions if q in call.caller_bytes]
                with lock:
                    results[node] = (code, busy, shown, call.console_restored())
            except Exception as error:
                with lock:
                    errors.append("node %d: %s" % (node, error))
            finally:
                call.close()

        # The calls start one after the other (they share the installation's clock file), then
        # run side by side.
        threads = [threading.Thread(target=one_call,
                                    args=(node, Call(bbs, cwd=bbs.path("node%d" % node))))
                   for node in range(1, NODES + 1)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(errors, [])

        for node in range(1, NODES + 1):
            code, busy, shown, restored = results[node]
            with self.subTest(node=node):
                self.assertEqual(code, 0)
                self.assertTrue(busy, "no UserDoes.%d during the call" % node)
                self.assertEqual(len(shown), 1, "the call showed no item, or several")
                self.assertTrue(restored)
                after = bbs.read("node%d" % node, "EXITINFO.BBS")
                allowed = set(TIME_OF_CREATION) | {STATUS_LINE_PAGE}
                changed = set(exit_info_difference(records[node], after))
                self.assertTrue(changed <= allowed, sorted(changed - allowed))
                self.assertEqual(after[ELAPSED_MINUTES:ELAPSED_MINUTES + 2],
                                 records[node][ELAPSED_MINUTES:ELAPSED_MINUTES + 2])
                self.assertEqual(after[TIME_LIMIT:TIME_LIMIT + 2],
                                 records[node][TIME_LIMIT:TIME_LIMIT + 2])
        self.assertEqual([path for node in range(1, NODES + 1)
                          for path in bbs.find("USERDOES.%d" % node)], [])
        self.assertEqual(bbs.read("USERON.BBS"), user_on)
        self.assertEqual(datafile_faults(bbs.read("ITEMS.BM")), [])

        log = bbs.read("RA.LOG")
        lines = log.split(b"\r\n")
        self.assertEqual(lines[-1], b"", "the log ends inside a line")
        logged = []
        for line in lines[:-1]:
            whole = LOG_LINE.fullmatch(line + b"\r\n")
            self.assertIsNotNone(whole, line)
            logged.append(line[line.index(b" RA") + 1:])
        # Each call's start and end, and the lost carriers.
        calls = []
        for node in range(1, NODES + 1):
            name = caller_name(node).encode()
            calls += [b"RA%02d Door BMUFFIN started for %s on node %d" % (node, name, node),
                      b"RA%02d Door BMUFFIN ended for %s" % (node, name)]
        self.assertEqual(sorted(logged),
                         sorted(calls + [b"RA%02d Carrier lost." % node for node in hang_ups]))


if __name__ == "__main__":
    unittest.main()
