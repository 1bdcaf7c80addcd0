"""The door started by a BBS host of today through kevo-door: the host writes its drop file in its
own node directory and starts the adapter in its own working directory with the drop file's full
path, as Linux hosts hand a door the caller:

- on a socket: the caller's connection handed down as descriptor 14, standard input and output
  /dev/null and standard error a pipe into the host's log;
- on standard input and output: one pseudo-terminal left in cooked mode on descriptors 0, 1 and 2;
- for the sysop at the host's own terminal: the socket with that terminal as the door's console.
"""

import errno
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
import time
import unittest

from harness import (BM_COMP, FAKETIME, SOURCE_DIR, Call, Terminal, run, seconds_to_noon,
                     word)

KEVO_DOOR = os.environ.get("KEVO_DOOR", "")
BMUFFIN = os.environ.get("KEVO_BMUFFIN", "")
SAMPLE_DATAFILE = os.environ.get("KEVO_SAMPLE_DATAFILE", "")
PACKAGE_ROOT = os.environ.get("KEVO_PACKAGE_ROOT", "")  # an unpacked package, when given

TIME_LIMIT = 1293  # of the kit's EXITINFO.BBS
IAC_NOP = b"\xff\xf1"
F1 = b"\x1bOP"
CALLER_FD = 14  # where the hosts put the caller's socket (their %H)
FAREWELL = "Thanks for using Zandercraft BrainyMuffin 1.0"


def lines(*items, end="\n"):
    return "".join("%s%s" % (item, end) for item in items).encode("latin-1")


def door32(comm, handle, minutes=240, emulation=1, node=1, bbs="A Linux BBS  Version 3.22a",
           name="Door Tester"):
    return lines(comm, handle, 38400, bbs, 1, name, "DOORTEST", 50, minutes, emulation, node)


def door_sys(minutes=45):
    rows = ["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "SAM CALLER",
            "Springfield, ST", "555-0100", "555-0199", "SECRET", "20", "5", "12/24/26",
            str(minutes * 60), str(minutes), "GR", "24", "N", "", "0", "01/01/70", "1", "Z",
            "0", "0", "0", "20240", "", "", "", "Pat Sysop", "Sammy"]
    rows += [""] * (52 - len(rows))
    return lines(*rows, end="\r\n")


def dorinfo(name="DOORTEST", graphics=1, end="\n"):
    return lines("DOOR TEST BBS", "TEST", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", name, "",
                 "TESTVILLE, TS", graphics, 50, 240, end=end)


def quick_exit_info():
    """The older 903-byte EXITINFO.BBS that a host writes beside DORINFO1.DEF for DOORTEST, every
    byte that is not zero as the host wrote it."""
    record = bytearray(903)

    def put(offset, data):
        record[offset:offset + len(data)] = data
    put(0, struct.pack("<HI", 38400, 3))
    put(241, b"\x08DOORTEST")
    put(277, b"\x0dTestville, TS")
    put(319, b"\x0c555-555-0100\x0c555-555-0100")
    put(345, b"\x0509:11\x0812/24/26")
    put(360, b"\x0c")
    put(373, struct.pack("<H", 50))
    put(389, struct.pack("<H", 24))
    put(420, b"\x0509:11\x0812/24/26")
    put(435, struct.pack("<H", 240))
    put(441, struct.pack("<Ih", 10485760, 1))
    put(645, b"\x01\x01\x00\x18\x00\x01")
    put(701, b"\x01")
    return bytes(record)


def compiled_items(directory):
    """The sample items compiled in the directory; the datafile's name for the door."""
    os.makedirs(directory, exist_ok=True)
    shutil.copy(os.path.join(SOURCE_DIR, "examples", "items.txt"),
                os.path.join(directory, "ITEMS.TXT"))
    run([BM_COMP, "ITEMS.TXT"], cwd=directory)
    return os.path.join(directory, "ITEMS")


class Host:
    """The host's side: its working directory with a node directory for the drop file, the
    adapter's state directory, and the sample items compiled into ITEMS.BM."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="kevo-host-")
        self.home = os.path.join(self.root, "host")
        self.node = os.path.join(self.home, "node1")
        os.makedirs(self.node)
        self.state = os.path.join(self.root, "state")
        self.items = compiled_items(os.path.join(self.root, "doors"))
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

    def log_bytes(self, state=None):
        path = os.path.join(state or self.state, "kevo-door.log")
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as f:
            return f.read()

    def log(self, state=None):
        return self.log_bytes(state).decode("utf-8", errors="replace").splitlines()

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
    """kevo-door started the host's way (see the module's text): mode "socket", "stdio" or
    "console". drop_file(handle) writes the drop file for the caller's descriptor and gives its
    path. The door and its arguments follow "--" unless `door` is empty; `state` False leaves
    the state directory to the settings. With `clock` the door's clock can be moved as the
    harness moves it."""

    def __init__(self, host, drop_file, options=(), mode="socket", door=None, state=True,
                 env=None, clock=False, user=None, program=KEVO_DOOR):
        self.caller_bytes = bytearray()
        self.console_bytes = bytearray()
        self.caller = Terminal("cp437")
        self.console = Terminal("utf-8")
        self.exit_code = None
        self.stderr = tempfile.TemporaryFile()  # unused: the host's log is a pipe
        self.host_log_reader, host_log_writer = os.pipe()
        os.set_blocking(self.host_log_reader, False)
        self.host_log_bytes = bytearray()
        self.master, self.slave = pty.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.selector = selectors.DefaultSelector()
        environment = dict(os.environ, TERM="screen", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        if clock:
            self.clock_file = os.path.join(host.root, "clock")
            self.clock_offset = seconds_to_noon()
            self._write_clock()
            asan = os.environ.get("ASAN_OPTIONS")
            environment.update({
                "LD_PRELOAD": FAKETIME, "FAKETIME_TIMESTAMP_FILE": self.clock_file,
                "FAKETIME_NO_CACHE": "1",
                "ASAN_OPTIONS": (asan + ":" if asan else "") + "verify_asan_link_order=0"})
        environment.update(env or {})
        caller_fd = -1
        if mode == "stdio":
            # What a host leaves: cooked, echoing, stripping the eighth bit.
            terminal_mode = termios.tcgetattr(self.slave)
            terminal_mode[0] |= termios.ISTRIP | termios.ICRNL
            termios.tcsetattr(self.slave, termios.TCSANOW, terminal_mode)
            self.link = PseudoTerminalLink(self.master)
            streams = dict(stdin=self.slave, stdout=self.slave, stderr=self.slave)
            path = drop_file(-1)
        else:
            self.link, door_end = socket.socketpair()
            caller_fd = door_end.fileno()
            console = self.slave if mode == "console" else subprocess.DEVNULL
            streams = dict(stdin=console, stdout=console, stderr=host_log_writer)
            path = drop_file(CALLER_FD)
            if mode == "console":
                self.selector.register(self.master, selectors.EVENT_READ, "console")
        self.selector.register(self.link, selectors.EVENT_READ, "caller")

        def child_setup():
            os.setsid()
            if mode != "socket":
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            if caller_fd == CALLER_FD:
                os.set_inheritable(CALLER_FD, True)
            elif caller_fd >= 0:
                os.dup2(caller_fd, CALLER_FD)
            if user is not None:
                os.setgroups([])
                os.setgid(user)
                os.setuid(user)

        command = [program]
        if state:
            command += ["--state", host.state]
        command += [*options, path]
        door = [BMUFFIN, host.items] if door is None else door
        if door:
            command += ["--", *door]
        # The caller's socket reaches the door as descriptor 14 only, made in the child; the
        # parent's own descriptors are not inheritable.
        self.process = subprocess.Popen(command, cwd=host.home, env=environment, close_fds=False,
                                        preexec_fn=child_setup, **streams)
        os.close(host_log_writer)
        if mode != "stdio":
            door_end.close()

    def host_log(self):
        """What kevo-door wrote on its standard error, the host's log."""
        try:
            while True:
                data = os.read(self.host_log_reader, 65536)
                if not data:
                    break
                self.host_log_bytes += data
        except BlockingIOError:
            pass
        return self.host_log_bytes.decode("utf-8", "replace")

    def close(self):
        super().close()
        os.close(self.host_log_reader)


class HostTest(unittest.TestCase):
    def setUp(self):
        self.host = Host()
        self.addCleanup(self.host.cleanup)

    def start(self, drop_file, **kwargs):
        adapter = Adapter(self.host, drop_file, **kwargs)
        self.addCleanup(adapter.close)
        return adapter

    def check_whole_call(self, adapter, state=None):
        """The backdrop and the item screen, a key that ends the countdown, the answer, a key at
        the final wait and the farewell, as the caller's terminal shows them."""
        adapter.wait_caller_text("-+- Today's question -+-")
        self.assertEqual(adapter.caller.row(2)[0], "\u2554", "the backdrop's frame")
        adapter.wait_caller_text("- 9 -")
        adapter.wait_caller_text("- 8 -")
        adapter.type(b" ")
        adapter.wait_caller_text("-+- Press any key to go back to the BBS -+-")
        self.assertEqual(adapter.answer_final_wait(), 0)
        self.assertIn(FAREWELL, "\n".join(adapter.caller.rows()))
        log = self.host.log(state)
        self.assertTrue(log[-1].endswith("the door ended with exit code 0"), log)


class HostsHandTheCallerOverTest(HostTest):
    def test_every_drop_file_on_the_hosts_socket_and_on_stdio(self):
        wwiv = socket.socketpair()  # WWIV's handle: the caller's own socket, which it reads itself
        self.addCleanup(wwiv[0].close)
        self.addCleanup(wwiv[1].close)
        wwiv_fd = wwiv[1].fileno()
        cases = [
            # (what, mode, drop file's name, its bytes for the handle, link in the log, minutes)
            ("DOOR32.SYS, comm type 2", "socket", "DOOR32.SYS", lambda h: door32(2, h),
             "fd:14 (the drop file's handle 14)", 240),
            ("DOOR.SYS", "socket", "DOOR.SYS", lambda h: door_sys(), "fd:14 (the socket handed "
             "down as descriptor 14, since standard input and output are not a socket or "
             "terminal)", 45),
            ("DORINFO1.DEF and EXITINFO.BBS", "socket", "DORINFO1.DEF", lambda h: dorinfo(),
             "fd:14 (the socket handed down as descriptor 14", 240),
            ("DOOR32.SYS, comm type 0", "stdio", "DOOR32.SYS", lambda h: door32(0, h),
             "stdio (standard input and output)", 240),
            ("DOOR.SYS", "stdio", "DOOR.SYS", lambda h: door_sys(), "stdio", 45),
            ("DORINFO1.DEF and EXITINFO.BBS", "stdio", "DORINFO1.DEF", lambda h: dorinfo(),
             "stdio", 240),
            ("WWIV's DOOR32.SYS: seconds left, its own socket as the handle", "stdio",
             "door32.sys", lambda h: door32(0, wwiv_fd, minutes=2880, bbs="WWIV 5.9.0"),
             "stdio", 48),
            ("ENiGMA's DORINFO1.DEF, graphics 2 for ANSI", "stdio", "DORINFO1.DEF",
             lambda h: dorinfo(graphics=2, end="\r\n"), "stdio", 240),
        ]
        for what, mode, name, text, link, minutes in cases:
            with self.subTest(what, mode=mode):
                for old in os.listdir(self.host.node):
                    os.remove(os.path.join(self.host.node, old))
                self.host.written = {}
                if "EXITINFO" in what:
                    self.host.write("EXITINFO.BBS", quick_exit_info())
                os.set_inheritable(wwiv_fd, what.startswith("WWIV"))
                adapter = self.start(lambda handle: self.host.write(name, text(handle)),
                                     mode=mode)
                self.check_whole_call(adapter)
                self.assertIn(link, "\n".join(self.host.log()))
                self.assertEqual(word(self.host.view_record(), TIME_LIMIT), minutes)
                self.assertNotIn(b"\x16", adapter.caller_bytes)  # no AVATAR code
                self.assertIn(b"\x1b[", adapter.caller_bytes)
                self.assertEqual(self.host.files(), self.host.written)
        wwiv[0].setblocking(False)
        with self.assertRaises(BlockingIOError):
            wwiv[0].recv(1)  # the door never wrote on the host's own socket

    def test_the_hosts_older_record_keeps_every_byte_a_call_does_not_change(self):
        host_record = quick_exit_info()
        self.host.write("EXITINFO.BBS", host_record)
        adapter = self.start(lambda handle: self.host.write("DORINFO1.DEF", dorinfo()),
                             clock=True)
        adapter.wait_caller_text("- 9 -")
        adapter.advance_clock(61)  # a minute of the call passes
        adapter.wait_caller_text("- 8 -")
        adapter.type(b" ")
        adapter.wait_caller_text("-+- Press any key to go back to the BBS -+-")
        self.assertEqual(adapter.answer_final_wait(), 0)
        after = self.host.files()["node1/EXITINFO.BBS"]
        self.assertEqual(len(after), 903)
        # Elapsed (387) one minute up, TimeLimit (435) one down; nothing else moved.
        changed = [i for i in range(903) if after[i] != host_record[i]]
        self.assertEqual(changed, [387, 435])
        self.assertEqual(struct.unpack_from("<hh", after, 387)[0], 1)
        self.assertEqual(struct.unpack_from("<h", after, 435)[0], 239)

    def test_the_door_speaks_telnet_on_the_hosts_socket(self):
        drop_file = lambda handle: self.host.write("door32.sys", door32(2, handle, minutes=75,
                                                                        node=3))
        adapter = self.start(drop_file, options=("--telnet",), mode="console")
        adapter.wait_caller_bytes(b"- 9 -")
        adapter.type_console(F1)
        adapter.wait_console_text("Time: 75 mins")
        adapter.wait_console_text("[Line: 3]")
        adapter.type(IAC_NOP + b"\xff\xfd\x63")  # no key: a no-op, and DO an unknown option
        adapter.settle(1.0)
        self.assertIsNone(adapter.process.poll(), "a telnet command ended the wait")
        self.assertIn(b"\xff\xfc\x63", adapter.caller_bytes)  # the door's WONT

    def test_a_host_that_speaks_telnet_itself_hands_over_plain_bytes(self):
        adapter = self.start(lambda handle: self.host.write("DOOR32.SYS", door32(2, handle)),
                             mode="console")
        adapter.wait_caller_text("- 9 -")
        adapter.wait_caller_text("- 8 -")
        adapter.type(b" ")
        adapter.wait_caller_text("-+- Press any key to go back to the BBS -+-")
        adapter.settle(0.5)
        adapter.type(IAC_NOP)  # the host has taken telnet out already: these bytes are a key
        self.assertEqual(adapter.finish(), 0)
        self.assertNotIn(b"\xff", adapter.caller_bytes)
        self.assertEqual(adapter.stderr_text(), "")

    def test_hang_up_signal_reaches_the_door(self):
        adapter = self.start(lambda handle: self.host.write("DOOR32.SYS", door32(2, handle)))
        adapter.wait_caller_bytes(b"- 9 -")
        adapter.process.send_signal(signal.SIGHUP)
        self.assertEqual(adapter.finish(timeout=5.0), 0)
        self.assertNotIn(FAREWELL.encode(), adapter.caller_bytes)
        self.assertEqual(word(self.host.view_record(), TIME_LIMIT), 240)


class NoSilentFailureTest(HostTest):
    def test_a_missing_datafile_leaves_its_reason_in_the_log(self):
        missing = os.path.join(self.host.root, "nowhere", "ITEMS")
        adapter = self.start(lambda handle: self.host.write("DOOR32.SYS", door32(2, handle)),
                             door=[BMUFFIN, missing])
        self.assertEqual(adapter.finish(), 0)  # the door's own exit code
        log = self.host.log()
        self.assertTrue(any(line.endswith("node 1: the door wrote: ERROR: Datafile not found!")
                            for line in log), log)
        self.assertTrue(log[-2].endswith("node 1: the door ended before it talked to the caller"),
                        log)
        self.assertTrue(log[-1].endswith("node 1: the door ended with exit code 0"), log)
        self.assertEqual(adapter.caller_bytes, b"")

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
                lines_before = len(self.host.log())
                path = os.path.join(self.host.node, name)
                result = subprocess.run(
                    [KEVO_DOOR, "--state", self.host.state, path, "--", BMUFFIN, self.host.items],
                    cwd=self.host.home, capture_output=True, timeout=30)
                self.assertNotEqual(result.returncode, 0)
                self.assertEqual((result.stdout, result.stderr), (b"", b""))
                new = self.host.log()[lines_before:]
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
        self.assertIn("not a socket or terminal, and no connected socket is handed down",
                      self.host.log()[-1])
        self.assertFalse(os.path.exists(os.path.join(self.host.state, "node1")))

    def test_its_own_messages_before_its_log_never_reach_the_caller(self):
        # A state directory that cannot be made: its parent may be written by others.
        shared = os.path.join(self.host.root, "shared")
        os.makedirs(shared)
        os.chmod(shared, 0o777)
        state = os.path.join(shared, "kevo-door")
        for mode in ("socket", "stdio"):
            with self.subTest(mode):
                adapter = self.start(lambda handle: self.host.write("DOOR32.SYS",
                                                                   door32(2 if handle > 0 else 0,
                                                                          handle)),
                                     mode=mode, options=("--state", state), state=False)
                self.assertEqual(adapter.finish(), 1)
                self.assertFalse(os.path.exists(state))
                # The caller saw nothing; on a socket host its log has the reason.
                self.assertEqual(adapter.caller_bytes, b"")
                if mode == "socket":
                    self.assertEqual(adapter.host_log(),
                                     "kevo-door: no state directory: cannot make %s: %s may be "
                                     "written by group or others (mode 0777)\n" % (state, shared))


class ShortHostLinesTest(HostTest):
    def test_the_hosts_line_names_the_drop_file_alone(self):
        home = os.path.join(self.host.root, "home")
        settings = os.path.join(home, ".config", "kevo-door.conf")
        os.makedirs(os.path.dirname(settings))
        with open(settings, "w") as f:
            f.write("# the quiz door for the BBS\ndoor = %s\ndatafile = %s\ncharset = cp437\n"
                    % (BMUFFIN, self.host.items))
        drop_file = lambda handle: self.host.write("DOOR32.SYS", door32(2, handle))
        adapter = self.start(drop_file, door=[], state=False,
                             env={"HOME": home, "XDG_STATE_HOME": "", "XDG_CONFIG_HOME": ""})
        self.check_whole_call(adapter, os.path.join(home, ".local", "state", "kevo-door"))
        self.assertLess(len("kevo-door %s" % os.path.join(self.host.node, "DOOR32.SYS")), 100)
        self.assertEqual(os.stat(os.path.join(home, ".local", "state")).st_mode & 0o777, 0o700)

    def test_the_drop_file_alone_starts_the_packaged_door_on_the_sample_items(self):
        root = PACKAGE_ROOT
        if not root:  # the package's layout, made of the build's programs
            root = os.path.join(self.host.root, "package")
            os.makedirs(os.path.join(root, "usr", "bin"))
            os.makedirs(os.path.join(root, "usr", "share", "kevo"))
            shutil.copy(KEVO_DOOR, os.path.join(root, "usr", "bin", "kevo-door"))
            shutil.copy(BMUFFIN, os.path.join(root, "usr", "bin", "bmuffin"))
            shutil.copy(SAMPLE_DATAFILE, os.path.join(root, "usr", "share", "kevo", "ITEMS.BM"))
        home = os.path.join(self.host.root, "home")
        os.makedirs(home)
        state = os.path.join(home, ".local", "state", "kevo-door")
        for call in range(2):
            adapter = self.start(lambda handle: self.host.write("DOOR32.SYS", door32(2, handle)),
                                 door=[], state=False, program=os.path.join(root, "usr", "bin",
                                                                            "kevo-door"),
                                 env={"HOME": home, "XDG_STATE_HOME": "", "XDG_CONFIG_HOME": ""})
            self.check_whole_call(adapter, state)
        made = [line for line in self.host.log(state) if "of the sample items" in line]
        self.assertEqual(len(made), 1, self.host.log(state))
        self.assertTrue(made[0].endswith("made %s/ITEMS.BM of the sample items %s" % (
            state, os.path.join(root, "usr", "share", "kevo", "ITEMS.BM"))), made)

    def test_a_description_brings_its_display_files(self):
        bbs = os.path.join(self.host.root, "bbs")
        os.makedirs(os.path.join(bbs, "display"))
        shutil.copy(os.path.join(SOURCE_DIR, "examples", "bbs", "sample-bbs.txt"), bbs)
        with open(os.path.join(bbs, "display", "Backdrop.ANS"), "wb") as f:
            f.write(b"\x1b[2J\x1b[2;1H\xdb THE BBS'S OWN BACKDROP")
        adapter = self.start(lambda handle: self.host.write("DOOR32.SYS", door32(2, handle)),
                             options=("--bbs", os.path.join(bbs, "sample-bbs.txt")))
        adapter.wait_caller_text("-+- Today's question -+-")
        self.assertEqual(adapter.caller.row(2)[:24], "\u2588 THE BBS'S OWN BACKDROP")
        self.assertEqual(adapter.answer_final_wait(), 0)


if __name__ == "__main__":
    unittest.main()
