"""The sysop's live view of a node: a headless door with its caller on a socket pair publishes its
local screen on a socket in the run directory, and kevo-snoop on a pseudo-terminal read by pyte
shows it, follows it and sends the sysop's keys; the socket is gone however the door ends."""

import fcntl
import os
import pty
import pwd
import selectors
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import termios
import time
import unittest

from harness import Call, Installation, Terminal, TIME_OF_CREATION, FAKETIME
from test_calls import ITEMS

KEVO_SNOOP = os.environ.get("KEVO_SNOOP", "")
WRITE_FAULT = os.environ.get("KEVO_WRITE_FAULT", "")
ALT_Q, F1 = b"\x1bq", b"\x1bOP"  # as TERM=screen sends them
DETACH = b"\x1d"  # Ctrl-]
KEYS_HELLO = b"SNOOP1K\n"
FRAME_SIZE = 3 + 2 * 80 * 25


def same_colour(colour, default):
    return default if colour == "default" else colour


def cells(terminal, rows=range(1, 26)):
    """What shows of every cell of the rows: the character, its foreground and brightness (none on
    a blank, where a terminal's erase and the PC's differ in the colour that does not show) and
    the background."""
    def shown(cell):
        glyph = (cell.data, same_colour(cell.fg, "white"), cell.bold) if cell.data != " " else " "
        return glyph, same_colour(cell.bg, "black")
    return [[shown(terminal.cell(column, row)) for column in range(1, 81)] for row in rows]


class Viewer:
    """kevo-snoop on a pseudo-terminal of 80 x 25 (or more rows), read by pyte; as another user
    when one is given."""

    def __init__(self, run_directory, *args, user=None, program=KEVO_SNOOP, rows=25):
        self.master, self.slave = pty.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
        self.termios = termios.tcgetattr(self.slave)
        self.screen = Terminal("utf-8", rows)
        self.output = bytearray()
        environment = dict(os.environ, TERM="screen", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                           KEVO_RUN_DIR=run_directory)
        command = [program, *args]
        if user is not None:
            command = ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid,
                       "--clear-groups", *command]

        def child_setup():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(command, env=environment, stdin=self.slave,
                                        stdout=self.slave, stderr=self.slave,
                                        preexec_fn=child_setup)

    def pump(self, timeout):
        selector = selectors.DefaultSelector()
        selector.register(self.master, selectors.EVENT_READ)
        if selector.select(timeout):
            try:
                data = os.read(self.master, 65536)
            except OSError:
                data = b""
            self.output += data
            self.screen.feed(data)
        selector.close()

    def wait_for(self, condition, what, timeout=10.0):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s\nviewer:\n%s\noutput: %r"
                                     % (what, "\n".join(self.screen.rows()), self.output[-300:]))
            self.pump(0.05)

    def type(self, keys):
        os.write(self.master, keys)

    def finish(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while self.process.poll() is None:
            if time.monotonic() > deadline:
                self.process.kill()
                raise AssertionError("kevo-snoop did not end: %r" % self.output[-300:])
            self.pump(0.05)
        self.pump(0.05)
        return self.process.returncode

    def text(self):
        return self.output.decode("utf-8", "replace")

    def restored(self):
        return termios.tcgetattr(self.slave) == self.termios

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
        os.close(self.slave)


class SnoopTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.path.exists(KEVO_SNOOP), "KEVO_SNOOP names no program")
        self.install()

    def install(self, **caller):
        self.bbs = Installation(items=ITEMS, **caller)
        self.addCleanup(self.bbs.cleanup)
        self.record = self.bbs.exit_info()
        self.run_directory = os.path.join(self.bbs.root, "run")
        self.socket = os.path.join(self.run_directory, "node1")

    def start(self, env=None, **kwargs):
        """A headless call in its countdown, its socket published."""
        call = Call(self.bbs, headless=True, env=dict(env or {}, KEVO_RUN_DIR=self.run_directory),
                    **kwargs)
        self.addCleanup(call.close)
        call.wait_caller_bytes(b"- 9 -")
        call.wait_for(lambda: os.path.exists(self.socket), what="the node's socket")
        return call

    def view(self, *args, user=None, rows=25):
        viewer = Viewer(self.run_directory, *args, user=user, rows=rows)
        self.addCleanup(viewer.close)
        return viewer

    def assertSameScreen(self, call, viewer, rows=range(1, 26)):
        def same():
            call.pump(0.02)
            return cells(viewer.screen, rows) == cells(call.caller, rows)
        try:
            viewer.wait_for(same, "the caller's screen in the viewer")
        except AssertionError:
            viewer_cells, caller_cells = cells(viewer.screen, rows), cells(call.caller, rows)
            differ = [(row, column, viewer_cells[i][column - 1], caller_cells[i][column - 1])
                      for i, row in enumerate(rows) for column in range(1, 81)
                      if viewer_cells[i][column - 1] != caller_cells[i][column - 1]]
            raise AssertionError("cells differ (row, column, viewer, caller): %s\ncaller:\n%s"
                                 % (differ[:10], "\n".join(call.caller.rows())))

    def assertWrittenBack(self):
        after = self.bbs.exit_info()
        self.assertNotEqual(after[TIME_OF_CREATION.start:TIME_OF_CREATION.stop],
                            self.record[TIME_OF_CREATION.start:TIME_OF_CREATION.stop])

    def connect(self, hello):
        """A raw viewer on the node's socket that has said its hello."""
        client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(client.close)
        client.connect(self.socket)
        client.sendall(hello)
        return client

    # Attaching --------------------------------------------------------------------------------

    def test_viewer_follows_the_screen_and_takes_over_the_sysop_keys(self):
        call = self.start()
        sysop = self.view("1")
        watcher = self.view("--watch", "1", rows=26)
        self.assertSameScreen(call, sysop)
        self.assertSameScreen(call, watcher)
        # How to detach, before the screen is drawn and, where there is room, under it.
        self.assertIn("kevo-snoop: at the keyboard of node 1; Ctrl-] detaches", sysop.text())
        watcher.wait_for(lambda: watcher.screen.row(26).startswith(
            "kevo-snoop: watching node 1; Ctrl-] detaches"), "the way out under the screen")
        # The countdown goes on in both.
        call.wait_caller_text("- 7 -")
        self.assertSameScreen(call, sysop)

        # The caller's screen has no status line; F1 shows page 1 in both viewers alone.
        sysop.type(F1)
        for viewer in (sysop, watcher):
            viewer.wait_for(lambda: "Sam Caller of Springfield" in viewer.screen.row(24), "page 1")
            self.assertIn("[Line: 1]", viewer.screen.row(24))
        self.assertSameScreen(call, watcher, range(1, 24))
        self.assertFalse(any("Sam Caller of" in row for row in call.caller.rows()))

        # A watching viewer's keys go nowhere: Alt-Q there leaves the call running.
        watcher.type(ALT_Q)
        call.wait_caller_text("- 5 -")
        self.assertIsNone(call.process.poll())

        sysop.type(ALT_Q)
        self.assertEqual(call.finish(), 0)
        self.assertWrittenBack()
        for viewer in (sysop, watcher):
            self.assertEqual(viewer.finish(), 0)
            self.assertIn("the call on node 1 has ended", viewer.text())
            self.assertTrue(viewer.restored())
        self.assertFalse(os.path.exists(self.socket))

    def test_the_doors_own_console_and_a_viewer_work_side_by_side(self):
        call = Call(self.bbs, env={"KEVO_RUN_DIR": self.run_directory})
        self.addCleanup(call.close)
        call.wait_caller_bytes(b"- 9 -")
        call.wait_for(lambda: os.path.exists(self.socket), what="the node's socket")
        viewer = self.view("1")
        self.assertSameScreen(call, viewer)
        # A key at the door's console shows in the viewer.
        call.type_console(F1)
        viewer.wait_for(lambda: "Sam Caller of Springfield" in viewer.screen.row(24), "page 1")
        call.wait_console_text("Sam Caller of Springfield")
        # A key from the viewer ends the call, and the console is given back.
        viewer.type(ALT_Q)
        self.assertEqual(call.finish(), 0)
        self.assertTrue(call.console_restored())
        self.assertWrittenBack()
        self.assertEqual(viewer.finish(), 0)

    def test_detach_key_leaves_the_call_running(self):
        call = self.start()
        viewer = self.view("1")
        self.assertSameScreen(call, viewer)
        viewer.type(DETACH)
        self.assertEqual(viewer.finish(), 0)
        self.assertIn("detached from node 1", viewer.text())
        self.assertTrue(viewer.restored())
        call.wait_caller_text("- 5 -")
        self.assertIsNone(call.process.poll())

    def test_list_shows_the_live_nodes_and_their_callers(self):
        call = self.start()
        # A dead door's socket on node 2 is not listed.
        stale = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        stale.bind(os.path.join(self.run_directory, "node2"))
        stale.close()
        listing = subprocess.run([KEVO_SNOOP, "--list"], capture_output=True, timeout=10,
                                 cwd=self.bbs.node, env=dict(os.environ, KEVO_RUN_DIR=self.run_directory,
                                                             **self.bbs.environment()))
        self.assertEqual(listing.returncode, 0, listing.stderr)
        lines = listing.stdout.decode().splitlines()
        self.assertEqual(len(lines), 2, lines)
        self.assertRegex(lines[0], r"^Node  Caller     Doing$")
        self.assertRegex(lines[1], r"^1     Sam Caller Is thinking about a .*BrainyMuffin")
        self.assertIsNone(call.process.poll())

    def test_no_door_on_the_node(self):
        os.makedirs(self.run_directory, mode=0o700)
        viewer = self.view("3")
        self.assertEqual(viewer.finish(), 1)
        self.assertIn("no door runs on node 3", viewer.text())

    # The door never waits for a viewer ----------------------------------------------------------

    def test_stalled_and_garbage_viewers_change_nothing_for_the_call(self):
        # A backdrop far larger than the viewer's socket: the door redraws the screen all along.
        backdrop = b"\x1b[2J" + (b"\x1b[5;5H" + b"x" * 70) * 20000 + b"\x1b[1;1HEND OF THE BACKDROP"
        for path in self.bbs.backdrop_paths():
            with open(path, "wb") as f:
                f.write(backdrop)
        call = Call(self.bbs, headless=True, env={"KEVO_RUN_DIR": self.run_directory})
        self.addCleanup(call.close)
        call.wait_for(lambda: os.path.exists(self.socket), what="the node's socket")
        stalled = self.connect(KEYS_HELLO)
        garbage = self.connect(KEYS_HELLO + b"\x01\xff junk")
        not_a_viewer = self.connect(b"GET / HTTP/1.0\r\n\r\n")
        call.wait_caller_bytes(b"END OF THE BACKDROP", timeout=60)
        call.wait_caller_bytes(b"- 9 -")
        for client in (garbage, not_a_viewer):
            client.settimeout(10)
            while client.recv(65536):
                pass  # the door closed it
        # The stalled viewer is still attached and gets the newest screen once it reads.
        watcher = self.view("--watch", "1")
        self.assertSameScreen(call, watcher)
        call.wait_caller_text("-+- Press a key to continue -+-")
        # The final wait's screen stands still: the viewer reads until the door has no more.
        stalled.settimeout(0.5)
        received = bytearray()
        try:
            while chunk := stalled.recv(65536):
                received += chunk
        except TimeoutError:
            pass
        newest = received[(len(received) // FRAME_SIZE - 1) * FRAME_SIZE:][:FRAME_SIZE]
        self.assertEqual(len(newest), FRAME_SIZE)
        text = bytes(newest[3::2]).decode("cp437")
        self.assertEqual([text[row * 80:row * 80 + 80] for row in range(25)], call.caller.rows())
        self.assertEqual(call.answer_final_wait(), 0)
        self.assertWrittenBack()
        self.assertEqual(self.bbs.log_reasons(), [])

    # Who may attach ---------------------------------------------------------------------------

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"),
                         "needs root and setpriv to run a viewer as another user")
    def test_another_user_is_refused(self):
        nobody = pwd.getpwnam("nobody")
        call = self.start()
        self.assertEqual(os.stat(self.run_directory).st_mode & 0o777, 0o700)
        self.assertEqual(os.stat(self.socket).st_mode & 0o777, 0o600)
        # The program is copied where the other user may run it.
        program = os.path.join(tempfile.mkdtemp(prefix="kevo-snoop-"), "kevo-snoop")
        self.addCleanup(shutil.rmtree, os.path.dirname(program))
        shutil.copy(KEVO_SNOOP, program)
        os.chmod(os.path.dirname(program), 0o755)
        os.chmod(self.bbs.root, 0o755)
        # First the modes keep the other user out; then, with the modes opened wide, the door
        # itself refuses the peer.
        for opened in (False, True):
            if opened:
                os.chmod(self.run_directory, 0o777)
                os.chmod(self.socket, 0o777)
            viewer = Viewer(self.run_directory, "1", user=nobody, program=program)
            self.addCleanup(viewer.close)
            self.assertEqual(viewer.finish(), 1)
            self.assertRegex(viewer.text(), "Permission denied" if not opened
                             else "the door on node 1 refused the viewer")
        self.assertIsNone(call.process.poll())
        call.wait_caller_text("- 7 -")

    # The socket at every end ------------------------------------------------------------------

    def test_the_socket_is_gone_after_every_end(self):
        def alt_q_from_a_viewer(call):
            self.connect(KEYS_HELLO).sendall(b"K\x00\x10")

        fatal = {"LD_PRELOAD": FAKETIME + ":" + WRITE_FAULT, "KEVO_FAIL_WRITES_TO": "EXITINFO.BBS"}
        cases = [
            # name, the caller's record, the door's environment, the end, its exit code
            ("normal end", {}, {}, lambda call: call.type(b" "), 0),
            ("carrier lost", {}, {}, lambda call: call.hang_up(), 0),
            ("SIGTERM", {}, {}, lambda call: call.signal(signal.SIGTERM), 0),
            ("SIGHUP", {}, {}, lambda call: call.signal(signal.SIGHUP), 0),
            ("time limit", {"TimeLimit": 1}, {}, lambda call: call.advance_clock(61), 0),
            ("sysop's Alt-Q", {}, {}, alt_q_from_a_viewer, 0),
            ("record not written back", {}, fatal, lambda call: call.signal(signal.SIGTERM), 101),
        ]
        for name, caller, env, end, code in cases:
            with self.subTest(name):
                self.install(**caller)
                call = self.start(env)
                end(call)
                if name == "normal end":
                    self.assertEqual(call.answer_final_wait(), code)
                else:
                    self.assertEqual(call.finish(), code)
                self.assertFalse(os.path.exists(self.socket))

    def test_a_dead_doors_socket_is_replaced(self):
        first = self.start()
        first.process.send_signal(signal.SIGKILL)
        first.process.wait()
        self.assertTrue(os.path.exists(self.socket))
        call = self.start()
        viewer = self.view("--watch", "1")
        self.assertSameScreen(call, viewer)


if __name__ == "__main__":
    unittest.main()
