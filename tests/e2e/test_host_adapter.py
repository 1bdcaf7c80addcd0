"""The door started by a BBS host of today through kevo-door: the host writes its drop file in its
own node directory and starts the adapter in its own working directory with the drop file's full
path, the caller either on an inherited socket (DOOR32.SYS's handle) or on standard input and
output through a pseudo-terminal left in cooked mode, as a Linux host hands them over."""

import fcntl
import os
import pty
import selectors
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import termios
import unittest

from harness import BM_COMP, SOURCE_DIR, Call, Terminal, run, word

KEVO_DOOR = os.environ.get("KEVO_DOOR", "")
BMUFFIN = os.environ.get("KEVO_BMUFFIN", "")

TIME_LIMIT = 1293  # of the kit's EXITINFO.BBS
IAC_NOP = b"\xff\xf1"
F1 = b"\x1bOP"


def door32(comm, handle, minutes=240, emulation=1, node=1):
    lines = [comm, handle, 38400, "A Linux BBS  Version 3.22a", 1, "Door Tester", "DOORTEST", 50,
             minutes, emulation, node]
    return "".join("%s\n" % line for line in lines).encode()


def door_sys(minutes=45):
    lines = ["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "SAM CALLER",
             "Springfield, ST", "555-0100", "555-0199", "SECRET", "20", "5", "12/24/26",
             str(minutes * 60), str(minutes), "GR", "24", "N", "", "0", "01/01/70", "1", "Z",
             "0", "0", "0", "20240", "", "", "", "Pat Sysop", "Sammy"]
    lines += [""] * (52 - len(lines))
    return "".join(line + "\r\n" for line in lines).encode()


DORINFO = b"".join(line + b"\n" for line in [
    b"DOOR TEST BBS", b"TEST", b"SYSOP", b"COM1", b"38400 BAUD,N,8,1", b"0", b"DOORTEST", b"",
    b"TESTVILLE, TS", b"1", b"50", b"240"])


def quick_exit_info():
    """The older 903-byte EXITINFO.BBS that a host writes beside DORINFO1.DEF, with bytes of the
    host's own at 645 on that no field names."""
    record = bytearray(903)

    def put(offset, data):
        record[offset:offset + len(data)] = data
    put(0, struct.pack("<HI", 38400, 3))
    put(241, b"\x08DOORTEST")
    put(277, b"\x0dTestville, TS")
    put(345, b"\x0509:11\x0812/24/26")
    put(360, b"\x0c")
    put(373, struct.pack("<H", 50))
    put(389, struct.pack("<H", 24))
    put(420, b"\x0509:11\x0812/24/26")
    put(435, struct.pack("<H", 240))
    put(441, struct.pack("<Ih", 10485760, 1))
    put(645, b"\x01\x01\x00\x18\x00\x01")
    return bytes(record)


class Host:
    """The host's side: its working directory with a node directory for the drop file, the
    adapter's state directory, and the sample items compiled into ITEMS.BM."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="kevo-host-")
        self.home = os.path.join(self.root, "host")
        self.node = os.path.join(self.home, "node1")
        os.makedirs(self.node)
        self.state = os.path.join(self.root, "state")
        items = os.path.join(self.root, "doors")
        os.makedirs(items)
        shutil.copy(os.path.join(SOURCE_DIR, "examples", "items.txt"),
                    os.path.join(items, "ITEMS.TXT"))
        run([BM_COMP, "ITEMS.TXT"], cwd=items)
        self.items = os.path.join(items, "ITEMS")
        self.written = {}

    def write(self, name, data):
        """A file the host writes in its node directory."""
        self.written[os.path.join("node1", name)] = data
        path = os.path.join(self.node, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def files(self):
        """Every file of the host's directory with its bytes."""
        found = {}
        for directory, _, names in os.walk(self.home):
            for name in names:
                path = os.path.join(directory, name)
                with open(path, "rb") as f:
                    found[os.path.relpath(path, self.home)] = f.read()
        return found

    def log(self):
        path = os.path.join(self.state, "kevo-door.log")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()

    def view_record(self, node=1):
        with open(os.path.join(self.state, "node%d" % node, "EXITINFO.BBS"), "rb") as f:
            return f.read()

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


class PseudoTerminalLink:
    """The caller's side of a pseudo-terminal, used as the harness uses its socket."""

    def __init__(self, fd):
        self.fd = fd

    def fileno(self):
        return self.fd

    def recv(self, size):
        return os.read(self.fd, size)

    def sendall(self, data):
        os.write(self.fd, data)

    def close(self):
        self.fd = -1


class Adapter(Call):
    """kevo-door started the host's way. On a socket the caller is one end of a socket pair
    handed down as the descriptor the drop file names, descriptors 0 and 1 are the sysop's
    console (a pseudo-terminal) and 2 a pipe into the host's log; on stdio all three are a
    pseudo-terminal in cooked mode, and the caller is its other side."""

    def __init__(self, host, drop_file, options=(), stdio=False):
        """drop_file(handle) writes the drop file for the caller's descriptor and gives its
        path."""
        self.caller_bytes = bytearray()
        self.console_bytes = bytearray()
        self.caller = Terminal("cp437")
        self.console = Terminal("utf-8")
        self.exit_code = None
        self.stderr = tempfile.TemporaryFile()  # the host's log
        self.master, self.slave = pty.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.selector = selectors.DefaultSelector()
        if stdio:
            # What a host leaves: cooked, echoing, stripping the eighth bit.
            mode = termios.tcgetattr(self.slave)
            mode[0] |= termios.ISTRIP | termios.ICRNL
            termios.tcsetattr(self.slave, termios.TCSANOW, mode)
            self.link = PseudoTerminalLink(self.master)
            streams = dict(stdin=self.slave, stdout=self.slave, stderr=self.slave)
            pass_fds = ()
            path = drop_file(-1)
        else:
            self.link, door_end = socket.socketpair()
            streams = dict(stdin=self.slave, stdout=self.slave, stderr=self.stderr)
            pass_fds = (door_end.fileno(),)
            path = drop_file(door_end.fileno())
            self.selector.register(self.master, selectors.EVENT_READ, "console")
        self.selector.register(self.link, selectors.EVENT_READ, "caller")
        environment = dict(os.environ, TERM="screen", LANG="C.UTF-8", LC_ALL="C.UTF-8")

        def child_setup():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(
            [KEVO_DOOR, "--state", host.state, *options, path, "--", BMUFFIN, host.items],
            cwd=host.home, env=environment, pass_fds=pass_fds, preexec_fn=child_setup,
            **streams)
        if not stdio:
            door_end.close()


class HostAdapterTest(unittest.TestCase):
    def setUp(self):
        self.host = Host()
        self.addCleanup(self.host.cleanup)

    def start(self, drop_file, **kwargs):
        adapter = Adapter(self.host, drop_file, **kwargs)
        self.addCleanup(adapter.close)
        return adapter

    def check_status_page(self, adapter, minutes, node):
        """The sysop's first status page: the time left that the host gave, and the node."""
        adapter.wait_caller_bytes(b"- 9 -")
        adapter.type_console(F1)
        adapter.wait_console_text("Time: %d mins" % minutes)
        adapter.wait_console_text("[Line:%2d]" % node)

    def run_through_countdown(self, adapter):
        """The item screen, a second of the countdown, a key that ends it, the answer."""
        adapter.wait_caller_bytes(b"-+- Today's question -+-")
        adapter.wait_caller_bytes(b"- 9 -")
        adapter.wait_caller_bytes(b"- 8 -")
        adapter.type(b" ")
        adapter.wait_caller_bytes(b"-+- Press any key to go back to the BBS -+-")

    def check_farewell(self, adapter):
        self.assertIn(b"Thanks for using Zandercraft BrainyMuffin 1.0", adapter.caller_bytes)
        self.assertEqual(adapter.process.returncode, 0)
        self.assertTrue(self.host.log()[-1].endswith("the door ended with exit code 0"),
                        self.host.log())

    def test_door32_socket_where_the_host_speaks_telnet(self):
        drop_file = lambda handle: self.host.write("DOOR32.SYS", door32(2, handle))
        adapter = self.start(drop_file)
        self.check_status_page(adapter, 240, 1)
        self.run_through_countdown(adapter)
        # The host has taken the telnet commands out already: these bytes are the caller's key.
        adapter.settle(0.5)
        adapter.type(IAC_NOP)
        self.assertEqual(adapter.finish(), 0)
        self.check_farewell(adapter)
        self.assertNotIn(b"\xff", adapter.caller_bytes)
        self.assertEqual(word(self.host.view_record(), TIME_LIMIT), 240)
        self.assertEqual(self.host.files(), self.host.written)
        self.assertEqual(adapter.stderr_text(), "")

    def test_door32_socket_where_the_door_speaks_telnet(self):
        drop_file = lambda handle: self.host.write("door32.sys", door32(2, handle, minutes=75, node=3))
        adapter = self.start(drop_file, options=("--telnet",))
        self.check_status_page(adapter, 75, 3)
        self.run_through_countdown(adapter)
        adapter.settle(0.5)
        adapter.type(IAC_NOP + b"\xff\xfd\x63")  # no key: a no-op, and DO an unknown option
        adapter.settle(1.0)
        self.assertIsNone(adapter.process.poll(), "a telnet command ended the wait")
        self.assertIn(b"\xff\xfc\x63", adapter.caller_bytes)  # the door's WONT
        self.assertEqual(adapter.answer_final_wait(), 0)
        self.check_farewell(adapter)

    def test_door32_stdio_through_a_cooked_terminal(self):
        drop_file = lambda handle: self.host.write("DOOR32.SYS", door32(0, handle, minutes=33))
        adapter = self.start(drop_file, stdio=True)
        self.run_through_countdown(adapter)
        self.assertEqual(adapter.answer_final_wait(), 0)
        self.check_farewell(adapter)
        self.assertEqual(word(self.host.view_record(), TIME_LIMIT), 33)
        self.assertEqual(self.host.files(), self.host.written)

    def test_door_sys_with_the_caller_on_stdio(self):
        drop_file = lambda handle: self.host.write("DOOR.SYS", door_sys(minutes=45))
        adapter = self.start(drop_file, stdio=True)
        self.run_through_countdown(adapter)
        self.assertEqual(adapter.answer_final_wait(), 0)
        self.check_farewell(adapter)
        record = self.host.view_record()
        self.assertEqual(word(record, TIME_LIMIT), 45)
        self.assertIn(b"SAM CALLER", record)

    def test_dorinfo_and_the_hosts_older_exitinfo_come_back_in_its_layout(self):
        host_record = quick_exit_info()
        self.host.write("EXITINFO.BBS", host_record)
        drop_file = lambda handle: self.host.write("DORINFO1.DEF", DORINFO)
        adapter = self.start(drop_file, stdio=True)
        self.run_through_countdown(adapter)
        self.assertEqual(adapter.answer_final_wait(), 0)
        self.check_farewell(adapter)
        self.assertEqual(word(self.host.view_record(), TIME_LIMIT), 240)
        after = self.host.files()["node1/EXITINFO.BBS"]
        self.assertEqual(len(after), 903)
        # The call changed nothing the record holds: every byte is as the host wrote it.
        self.assertEqual(after, host_record)
        self.assertEqual(sorted(self.host.files()), ["node1/DORINFO1.DEF", "node1/EXITINFO.BBS"])

    def test_hang_up_signal_reaches_the_door(self):
        drop_file = lambda handle: self.host.write("DOOR32.SYS", door32(2, handle))
        adapter = self.start(drop_file)
        adapter.wait_caller_bytes(b"- 9 -")
        adapter.process.send_signal(signal.SIGHUP)
        self.assertEqual(adapter.finish(timeout=5.0), 0)
        self.assertNotIn(b"Thanks for using", adapter.caller_bytes)
        self.assertEqual(word(self.host.view_record(), TIME_LIMIT), 240)

    def test_unusable_drop_files_give_one_line_and_write_nothing(self):
        os.makedirs(os.path.join(self.host.node, "dir", "DOOR32.SYS"))
        os.makedirs(os.path.join(self.host.node, "empty"))
        with open(os.path.join(self.host.node, "empty", "DOOR.SYS"), "wb"):
            pass
        self.host.write("DOOR32.SYS", door32(2, 15)[:20])
        cases = [
            ("missing/DOOR32.SYS", "cannot open"),
            ("dir/DOOR32.SYS", "is a directory"),
            ("empty/DOOR.SYS", "the file is empty"),
            ("DOOR32.SYS", "the file ends after line 4 of 9"),
        ]
        for name, message in cases:
            with self.subTest(name):
                before = self.host.files()
                lines = len(self.host.log())
                path = os.path.join(self.host.node, name)
                result = subprocess.run(
                    [KEVO_DOOR, "--state", self.host.state, path, "--", BMUFFIN, self.host.items],
                    cwd=self.host.home, capture_output=True, timeout=30)
                self.assertNotEqual(result.returncode, 0)
                self.assertEqual((result.stdout, result.stderr), (b"", b""))
                new = self.host.log()[lines:]
                self.assertEqual(len(new), 1, new)
                self.assertIn(message, new[0])
                self.assertEqual(self.host.files(), before)

    def test_a_handle_that_is_no_socket_is_refused(self):
        drop_file = self.host.write("DOOR32.SYS", door32(2, 0))
        with open(os.devnull, "rb") as null:
            result = subprocess.run(
                [KEVO_DOOR, "--state", self.host.state, drop_file, "--", BMUFFIN,
                 self.host.items], cwd=self.host.home, stdin=null, capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertIn("not a socket or terminal", self.host.log()[-1])
        self.assertFalse(os.path.exists(os.path.join(self.host.state, "node1")))


if __name__ == "__main__":
    unittest.main()
