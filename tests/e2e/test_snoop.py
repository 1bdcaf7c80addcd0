"""The sysop's live view of a node: a headless door with its caller on a socket pair publishes its
local screen on a socket in the run directory, and kevo-snoop on a pseudo-terminal read by pyte
shows it, follows it and sends the sysop's keys; the socket is gone however the door ends. Neither
side trusts a run directory or a peer that another user could have planted."""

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
import unittest.mock

from harness import Call, Installation, Terminal, TIME_OF_CREATION, FAKETIME
from test_calls import ITEMS
from test_host_adapter import Adapter, Host

KEVO_SNOOP = os.environ.get("KEVO_SNOOP", "")
WRITE_FAULT = os.environ.get("KEVO_WRITE_FAULT", "")
ALT_Q, F1 = b"\x1bq", b"\x1bOP"  # as TERM=screen sends them
DETACH = b"\x1d"  # Ctrl-]
KEYS_HELLO = b"SNOOP1K\n"
FRAME_SIZE = 3 + 2 * 80 * 25
NOBODY = 65534  # nobody's user and group ids on Debian
# A test installation's system directory is its "bbs" folder, which names its doors' sockets.
SOCKET_NAME = "bbs.node1"


def as_root_and_setpriv():
    return unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"),
                               "needs root and setpriv to act as another user")


def listed_rows(listing):
    """The rows of a --list, each row's lines joined: what a caller does goes on over lines of
    its own, indented to its column, where it is too long for the row's line."""
    rows = []
    for line in listing.stdout.decode().splitlines():
        if len(line) > 80:
            raise AssertionError("wider than 80 columns: %r" % line)
        if line.startswith(" ") and rows:
            rows[-1] += " " + line.strip()
        else:
            rows.append(line)
    return rows


def list_nodes(run_directory, cwd="/", env=None):
    """kevo-snoop --list with nothing but the run directory set."""
    environment = dict(os.environ, KEVO_RUN_DIR=run_directory, **(env or {}))
    for name in ("RA", "KEVO_DRIVE_C"):
        environment.pop(name, None)
    return subprocess.run([KEVO_SNOOP, "--list"], capture_output=True, timeout=10, cwd=cwd,
                          env=environment)


class FakeListener:
    """A process of another user listening on a door's socket name, drawing a screen as a door
    would and recording every byte that viewers send it until it is stopped. With own_directory
    it makes the run directory itself (as nobody); without, root binds the socket in an existing
    directory and the process then listens as nobody, so that the kernel names nobody as the
    listener."""

    def __init__(self, path, own_directory):
        self.received, writer = os.pipe()
        ready, ready_writer = os.pipe()
        stop, self.stop_writer = os.pipe()
        self.pid = os.fork()
        if self.pid == 0:
            try:
                os.close(ready)
                os.close(self.stop_writer)
                self.serve(path, own_directory, ready_writer, stop, writer)
            finally:
                os._exit(0)
        for fd in (writer, ready_writer, stop):
            os.close(fd)
        assert os.read(ready, 1) == b"r"
        os.close(ready)

    @staticmethod
    def serve(path, own_directory, ready_writer, stop, writer):
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        if own_directory:
            os.setgid(NOBODY)
            os.setuid(NOBODY)
            os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
        listener.bind(path)
        os.setgid(NOBODY)
        os.setuid(NOBODY)
        listener.listen(8)
        os.write(ready_writer, b"r")
        got = b""
        selector = selectors.DefaultSelector()
        selector.register(listener, selectors.EVENT_READ, "viewer")
        selector.register(stop, selectors.EVENT_READ, "stop")
        while True:
            events = selector.select(10)
            if not events or any(key.data == "stop" for key, _ in events):
                break
            viewer, _ = listener.accept()
            viewer.settimeout(3)
            try:
                viewer.sendall(b"S\x01\x01" + b"P\x07" * (80 * 25))
                while chunk := viewer.recv(4096):
                    got += chunk
            except OSError:
                pass
            viewer.close()
        os.write(writer, got)

    def bytes_received(self):
        os.close(self.stop_writer)
        os.waitpid(self.pid, 0)
        got = b""
        while chunk := os.read(self.received, 4096):
            got += chunk
        os.close(self.received)
        return got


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
        self.socket = os.path.join(self.run_directory, SOCKET_NAME)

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

    def assertLoggedOnce(self, text):
        """The BBS log holds this one reason, in the log's line form."""
        self.assertEqual(self.bbs.log_reasons(), [text])
        lines = [line for line in self.bbs.log_lines() if line.endswith(" RA01 " + text)]
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], r"^> \d\d-[A-Z][a-z]{2} \d\d:\d\d:\d\d RA01 ")
        self.assertTrue(lines[0].endswith(" RA01 " + text), lines[0])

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

    def test_list_names_the_caller_from_the_run_directory_alone(self):
        call = self.start()
        # A dead door's socket on node 2 is not listed.
        stale = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        stale.bind(os.path.join(self.run_directory, "bbs.node2"))
        stale.close()
        listing = list_nodes(self.run_directory)
        self.assertEqual(listing.returncode, 0, listing.stderr)
        lines = listed_rows(listing)
        self.assertEqual(len(lines), 2, lines)
        self.assertRegex(lines[0], r"^Node +BBS +Caller +Doing$")
        self.assertRegex(lines[1], r"^1 +bbs +Sam Caller +Is thinking about a .*BrainyMuffin")
        self.assertIsNone(call.process.poll())

    def test_a_callers_control_characters_are_listed_escaped_on_one_line(self):
        self.install(UserName="Sam\\x1b]0;PWNED\\x07\\x1b[2J\\x0dX")
        call = self.start()
        listing = list_nodes(self.run_directory)
        self.assertEqual(listing.returncode, 0, listing.stderr)
        for raw in (b"\x1b", b"\x07", b"\r"):
            self.assertNotIn(raw, listing.stdout)
        lines = listed_rows(listing)
        self.assertEqual(len(lines), 2, lines)
        self.assertIn("Sam\\x1B]0;PWNED\\x07\\x1B[2J\\x0DX", lines[1])
        self.assertIsNone(call.process.poll())

    def test_no_door_on_the_node(self):
        os.makedirs(self.run_directory, mode=0o700)
        viewer = self.view("3")
        self.assertEqual(viewer.finish(), 1)
        self.assertIn("no door runs on node 3", viewer.text())

    def test_a_first_screen_that_comes_in_small_pieces_is_shown(self):
        """A door busy with output sends its first screen in many pieces; the viewer waits for it
        by time, however many pieces come."""
        os.makedirs(self.run_directory, mode=0o700)
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        listener.bind(self.socket)
        listener.listen(1)
        viewer = self.view("--watch", "1")
        listener.settimeout(10)
        door, _ = listener.accept()
        self.addCleanup(door.close)
        self.assertEqual(door.recv(8), b"SNOOP1W\n")
        frame = b"S\x01\x01" + b"Z\x1e" * (80 * 25)
        for at in range(0, len(frame), 20):
            door.sendall(frame[at:at + 20])
            time.sleep(0.002)  # the pace of a busy door
        viewer.wait_for(lambda: viewer.screen.row(25) == "Z" * 80, "the first screen")
        door.close()
        self.assertEqual(viewer.finish(), 0)
        self.assertIn("the call on node 1 has ended", viewer.text())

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

    @as_root_and_setpriv()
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
        viewer = Viewer(self.run_directory, "1", user=nobody, program=program)
        self.addCleanup(viewer.close)
        self.assertEqual(viewer.finish(), 1)
        self.assertIn("the run directory %s belongs to user 0, not to user %d"
                      % (self.run_directory, nobody.pw_uid), viewer.text())
        self.assertIsNone(call.process.poll())
        call.wait_caller_text("- 7 -")

    @as_root_and_setpriv()
    def test_a_fake_listener_of_another_user_gets_no_key(self):
        """Another user listens where the sysop's viewer looks: in a run directory of the
        sysop's name that the other user made first, and on a door's socket name in the
        sysop's own run directory. kevo-snoop says why it refuses, sends nothing, and the
        sysop's own door, refusing that run directory, says so in the BBS log."""
        planted = os.path.join(self.bbs.root, "planted", "kevo-0")
        os.makedirs(os.path.dirname(planted))
        os.chmod(self.bbs.root, 0o755)
        os.chmod(os.path.dirname(planted), 0o777)
        os.makedirs(self.run_directory, mode=0o700)
        cases = [
            # name, run directory, own directory, what kevo-snoop says
            ("planted run directory", planted, True,
             "the run directory %s belongs to user %d, not to user 0" % (planted, NOBODY)),
            ("listener of another user", self.run_directory, False,
             "refused %s/%s: it is not a door of user 0 but a process of user %d"
             % (self.run_directory, SOCKET_NAME, NOBODY)),
        ]
        for name, run_directory, own_directory, reason in cases:
            with self.subTest(name):
                fake = FakeListener(os.path.join(run_directory, SOCKET_NAME), own_directory)
                for args in (("1",), ("--list",)):
                    viewer = Viewer(run_directory, *args)
                    self.addCleanup(viewer.close)
                    viewer.type(b"hunter2\r")
                    self.assertEqual(viewer.finish(), 1)
                    self.assertIn("kevo-snoop: " + reason, viewer.text())
                    self.assertNotIn("sysop re-login", viewer.text())
                self.assertEqual(fake.bytes_received(), b"")

        call = self.start_refused(planted)
        call.type(b" ")
        self.assertEqual(call.answer_final_wait(), 0)
        self.assertLoggedOnce("The sysop's viewers cannot watch this node: the run directory %s"
                              " belongs to user %d, not to user 0" % (planted, NOBODY))

    def start_refused(self, run_directory):
        """A headless call in its countdown whose door has refused the run directory."""
        call = Call(self.bbs, headless=True, env={"KEVO_RUN_DIR": run_directory})
        self.addCleanup(call.close)
        call.wait_caller_bytes(b"- 9 -")
        return call

    def test_a_run_directory_open_to_others_keeps_its_mode_and_is_refused(self):
        shared = os.path.join(self.bbs.root, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o2775)
        call = self.start_refused(shared)
        self.assertEqual(os.listdir(shared), [])
        reason = "the run directory %s is open to other users (mode 2775)" % shared
        listing = list_nodes(shared)
        self.assertEqual(listing.returncode, 1)
        self.assertEqual(listing.stdout, b"")
        self.assertEqual(listing.stderr.decode(), "kevo-snoop: %s\n" % reason)
        self.assertEqual(call.answer_final_wait(), 0)
        self.assertLoggedOnce("The sysop's viewers cannot watch this node: " + reason)
        self.assertEqual(os.stat(shared).st_mode & 0o7777, 0o2775)

    def test_silent_connections_keep_no_viewer_out(self):
        call = self.start()
        silent = []
        for _ in range(12):
            client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.addCleanup(client.close)
            client.connect(self.socket)
            silent.append(client)
        call.settle(0.2)
        viewer = self.view("--watch", "1")
        self.assertSameScreen(call, viewer)
        # The door lets each silent one go once its time for a hello is up.
        for client in silent:
            client.settimeout(10)
            self.assertEqual(client.recv(65536), b"")
        viewer.type(DETACH)
        self.assertEqual(viewer.finish(), 0)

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


def door32_for(caller, handle):
    """A host's DOOR32.SYS for node 1, the caller on the socket the host hands down."""
    lines = [2, handle, 38400, "A Linux BBS", 1, caller, caller.split()[0], 50, 60, 1, 1]
    return "".join("%s\n" % line for line in lines).encode()


class HostDoorViewerTest(unittest.TestCase):
    """Doors started by kevo-door, each in the state directory of its BBS: the sysop's list
    needs nothing but the run directory, and two BBSes' node 1 keep their own sockets."""

    def setUp(self):
        self.run_directory = tempfile.mkdtemp(prefix="kevo-run-")
        self.addCleanup(shutil.rmtree, self.run_directory, ignore_errors=True)
        os.rmdir(self.run_directory)  # the first door makes it
        patched = unittest.mock.patch.dict(os.environ, {"KEVO_RUN_DIR": self.run_directory})
        patched.start()
        self.addCleanup(patched.stop)

    def start(self, state_name, caller):
        host = Host()
        self.addCleanup(host.cleanup)
        host.state = os.path.join(host.root, state_name)
        adapter = Adapter(host, lambda handle: host.write("DOOR32.SYS", door32_for(caller, handle)))
        self.addCleanup(adapter.close)
        adapter.wait_caller_bytes(b"- 9 -")
        return adapter

    def listed(self):
        listing = list_nodes(self.run_directory)
        self.assertEqual(listing.returncode, 0, listing.stderr)
        return listed_rows(listing)[1:]

    def test_two_bbses_node_1_at_once_and_the_list_names_each_caller(self):
        first = self.start("main-bbs", "Ann Caller")
        second = self.start("test-bbs", "Bob Caller")
        sockets = sorted(name for name in os.listdir(self.run_directory)
                         if not name.endswith(".lock"))
        self.assertEqual(len(sockets), 2, sockets)
        self.assertTrue(all(name.endswith(".node1") for name in sockets), sockets)
        lines = self.listed()
        self.assertEqual(len(lines), 2, lines)
        fields = [line.split(None, 2) for line in lines]
        self.assertEqual([f[0] for f in fields], ["1", "1"])
        self.assertNotEqual(fields[0][1], fields[1][1])  # each line names its BBS
        self.assertEqual(sorted(f[2][:len("Ann Caller ")] for f in fields),
                         ["Ann Caller ", "Bob Caller "])
        # Each BBS's node 1 is watched by its name, and shows its own caller's screen.
        for adapter, bbs in ((first, fields[0][1]), (second, fields[1][1])):
            viewer = Viewer(self.run_directory, "--watch", bbs + ":1")
            self.addCleanup(viewer.close)
            viewer.wait_for(lambda: viewer.screen.rows() == adapter.caller.rows() or
                            adapter.pump(0.02), "the caller's screen of " + bbs)
            viewer.type(DETACH)
            self.assertEqual(viewer.finish(), 0)
        # Without a name, node 1 is more than one BBS's.
        viewer = Viewer(self.run_directory, "1")
        self.addCleanup(viewer.close)
        self.assertEqual(viewer.finish(), 1)
        self.assertIn("more than one BBS has a door on node 1", viewer.text())
        # The first door's end leaves the second's socket.
        self.assertEqual(first.answer_final_wait(), 0)
        self.assertEqual(len(self.listed()), 1)
        self.assertEqual(second.answer_final_wait(), 0)
        self.assertEqual(os.listdir(self.run_directory), [])


if __name__ == "__main__":
    unittest.main()
