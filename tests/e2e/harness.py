"""Runs the real door for end-to-end tests.

An installation is a sample BBS that kevo-bbs makes in a temporary directory, with the sample
items compiled into ITEMS.BM. A call runs bmuffin in the node directory with the caller on one end
of a socket pair (KEVO_COM1=fd:3) and the sysop's console on a pseudo-terminal. The test plays the
caller: it reads what the door sends, types keys and hangs up. Both sides are fed to pyte, the
caller's bytes as code page 437 (an ANSI terminal), the console's as the UTF-8 that ncurses writes.

The door's clock can be moved: every call runs under libfaketime with a timestamp file, so a test
can jump the time forward to make a minute of call time pass or a 30-second wait run out without
waiting for it.
"""

import codecs
import fcntl
import os
import pty
import re
import selectors
import shutil
import socket
import struct
import subprocess
import tempfile
import termios
import time

import pyte

BMUFFIN = os.environ.get("KEVO_BMUFFIN", "")
BM_COMP = os.environ.get("KEVO_BM_COMP", "")
KEVO_BBS = os.environ.get("KEVO_BBS_TOOL", "")
SOURCE_DIR = os.environ.get("KEVO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
DISPLAY_SOURCE = os.path.join(SOURCE_DIR, "examples", "bbs", "display")
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"

EXITINFO_SIZE = 2363

# The lines with which the door logs each call's start and end.
CALL_START = re.compile(r"Door BMUFFIN started for .* on node \d+")
CALL_END = re.compile(r"Door BMUFFIN ended for .*")


class Installation:
    """A sample BBS in a temporary directory: kevo-bbs make with the sample description and the
    caller's record changed as asked, the sample display files in CONFIG.RA's display directory
    and the items compiled into ITEMS.BM in the system directory (drive C:)."""

    def __init__(self, items=None, config=(), **caller):
        self.root = tempfile.mkdtemp(prefix="kevo-e2e-")
        description = os.path.join(self.root, "description.txt")
        with open(os.path.join(SOURCE_DIR, "examples", "bbs", "sample-bbs.txt")) as source:
            text = source.read()
        with open(description, "w") as out:
            out.write(text)
            out.write("\n[Config.RA]\nDisplayPath = C:\\DISPLAY\\\n")
            out.writelines("%s = %s\n" % field for field in config)
            out.write("\n[ExitInfo.BBS]\n")
            out.writelines("%s = %s\n" % field for field in caller.items())
        self.bbs = os.path.join(self.root, "bbs")
        run([KEVO_BBS, "make", self.bbs, description])
        self.node = os.path.join(self.bbs, "node1")
        display = os.path.join(self.bbs, "DISPLAY")
        os.makedirs(display, exist_ok=True)
        for name in os.listdir(DISPLAY_SOURCE):
            if not name.startswith("."):
                shutil.copy(os.path.join(DISPLAY_SOURCE, name), display)
        items_source = os.path.join(self.bbs, "ITEMS.TXT")
        if items is None:
            shutil.copy(os.path.join(SOURCE_DIR, "examples", "items.txt"), items_source)
        else:
            with open(items_source, "wb") as out:
                out.write(items)
        run([BM_COMP, "ITEMS.TXT"], cwd=self.bbs)
        self.datafile = os.path.join(self.bbs, "ITEMS.BM")

    def environment(self):
        """What the BBS sets for its doors: drive C: and RA are the installation."""
        return {"KEVO_DRIVE_C": self.bbs, "RA": self.bbs, "BMUFFIN": self.bbs}

    def path(self, *parts):
        return os.path.join(self.bbs, *parts)

    def read(self, *parts):
        with open(self.path(*parts), "rb") as f:
            return f.read()

    def write(self, data, *parts):
        with open(self.path(*parts), "wb") as f:
            f.write(data)

    def find(self, name):
        """Every file of the installation with that name, compared without regard to case."""
        found = []
        for directory, _, files in os.walk(self.bbs):
            found += [os.path.join(directory, f) for f in files if f.upper() == name.upper()]
        return found

    def config_paths(self):
        return self.find("CONFIG.RA")

    def remove_config(self):
        for path in self.config_paths():
            os.remove(path)

    def backdrop_paths(self):
        return [path for extension in ("ANS", "AVT", "ASC", "KVO")
                for path in self.find("BACKDROP." + extension)]

    def exit_info(self):
        return self.read("node1", "EXITINFO.BBS")

    def log_lines(self):
        """The lines of the BBS log of node 1 (CONFIG.RA names C:\\RA*N.LOG)."""
        for path in self.find("RA1.LOG"):
            with open(path, "rb") as f:
                return f.read().decode("cp437").splitlines()
        return []

    def log_texts(self):
        """The texts of the log's lines, after the date, the time and the node."""
        return [line.split(" ", 4)[-1] for line in self.log_lines()]

    def log_reasons(self):
        """The log's texts but the door's lines for each call's start and end: why the kit ended
        a call, and what went wrong."""
        return [text for text in self.log_texts()
                if not CALL_START.fullmatch(text) and not CALL_END.fullmatch(text)]

    def next_item(self):
        return struct.unpack_from("<H", self.read("ITEMS.BM"), 88)[0]

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, **kwargs)
    if result.returncode != 0:
        raise AssertionError("%s failed (%d): %s %s" % (args, result.returncode,
                                                        result.stdout, result.stderr))
    return result


class Terminal:
    """A pyte screen of 80 x 25 (or more rows) with the text and colours of its rows."""

    def __init__(self, encoding, rows=25):
        self.screen = pyte.Screen(80, rows)
        self.stream = pyte.Stream(self.screen)
        self.decoder = codecs.getincrementaldecoder(encoding)(errors="replace")

    def feed(self, data):
        self.stream.feed(self.decoder.decode(data))

    def row(self, row):
        """Row 1 to 25 as text."""
        return self.screen.display[row - 1]

    def rows(self):
        return list(self.screen.display)

    def cell(self, column, row):
        return self.screen.buffer[row - 1][column - 1]


class Call:
    """One run of bmuffin (or another door: `program`) in an installation's node directory."""

    def __init__(self, installation, args=("ITEMS",), local=False, env=None, cwd=None,
                 headless=False, user=None, link_send_buffer=None, program=None):
        self.installation = installation
        self.caller_bytes = bytearray()
        self.console_bytes = bytearray()
        self.caller = Terminal("cp437")
        self.console = Terminal("utf-8")
        self.exit_code = None
        self.clock_file = os.path.join(installation.root, "clock")
        self.clock_offset = seconds_to_noon()
        self._write_clock()

        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.console_termios = termios.tcgetattr(slave)
        self.slave = slave
        caller_end, door_end = socket.socketpair()
        if link_send_buffer:  # a line that holds little of what the door sends
            door_end.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, link_send_buffer)
        self.link = caller_end
        self.stderr = tempfile.TemporaryFile()

        environment = dict(os.environ)
        environment.update({
            "TERM": "screen",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "KEVO_COM1": "fd:3",
            "LD_PRELOAD": FAKETIME,
            "FAKETIME_TIMESTAMP_FILE": self.clock_file,
            "FAKETIME_NO_CACHE": "1",
        })
        # libfaketime comes before the sanitizer runtime in the preload order.
        asan = os.environ.get("ASAN_OPTIONS")
        environment["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "verify_asan_link_order=0"
        environment.pop("BMUFFIN", None)
        environment.update(installation.environment())
        if user is None:
            # Each installation's doors publish their screens apart from every other test's.
            environment["KEVO_RUN_DIR"] = os.path.join(installation.root, "run")
        for name, value in (env or {}).items():  # None takes the variable away
            if value is None:
                environment.pop(name, None)
            else:
                environment[name] = value
        link_fd = door_end.fileno()

        def child_setup():
            os.setsid()
            if not headless:
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            os.dup2(link_fd, 3)
            if user is not None:  # (uid, gid): the door runs as that user
                os.setgroups([])
                os.setgid(user[1])
                os.setuid(user[0])

        # A headless door, as a BBS host starts it, has no terminal at all.
        console = subprocess.DEVNULL if headless else slave
        # Descriptor 3 exists only in the child, made by child_setup; pass_fds would ask for the
        # parent's descriptor 3, which another thread's call may have closed at that moment. The
        # parent's own descriptors are not inheritable, so nothing else reaches the door.
        self.process = subprocess.Popen(
            [program or BMUFFIN, *args], cwd=cwd or installation.node, env=environment,
            stdin=console, stdout=console, stderr=self.stderr, close_fds=False,
            preexec_fn=child_setup)
        door_end.close()
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.master, selectors.EVENT_READ, "console")
        self.selector.register(self.link, selectors.EVENT_READ, "caller")

    # The door's clock -------------------------------------------------------------------------

    def _write_clock(self):
        with open(self.clock_file + ".new", "w") as f:
            f.write("%+d\n" % self.clock_offset)
        os.replace(self.clock_file + ".new", self.clock_file)

    def advance_clock(self, seconds):
        """Moves the door's clock forward; the door sees the time jump at its next look."""
        self.clock_offset += seconds
        self._write_clock()

    # Reading both sides -----------------------------------------------------------------------

    def pump(self, timeout):
        """Takes in what the door wrote to either side within the timeout."""
        for key, _ in self.selector.select(timeout):
            if key.data == "console":
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    data = b""
                if not data:
                    self.selector.unregister(self.master)
                    continue
                self.console_bytes += data
                self.console.feed(data)
            else:
                try:
                    data = self.link.recv(65536)
                except OSError:
                    data = b""
                if not data:
                    self.selector.unregister(self.link)
                    continue
                self.caller_bytes += data
                self.caller.feed(data)

    def settle(self, seconds):
        """Takes in output for the whole time: lets the door reach its next wait."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.pump(max(0.0, min(0.05, end - time.monotonic())))

    def wait_for(self, condition, timeout=10.0, what="the condition"):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s\ncaller screen:\n%s\nconsole:\n%s\n"
                                     "stderr: %s" % (what, "\n".join(self.caller.rows()),
                                                     "\n".join(self.console.rows()),
                                                     self.stderr_text()))
            if self.process.poll() is not None and not self.selector.get_map():
                raise AssertionError("the door ended (%d) before %s\ncaller:\n%s\nstderr: %s"
                                     % (self.process.returncode, what,
                                        "\n".join(self.caller.rows()), self.stderr_text()))
            self.pump(0.05)

    def wait_caller_text(self, text, timeout=10.0):
        self.wait_for(lambda: any(text in row for row in self.caller.rows()), timeout,
                      "%r on the caller's screen" % text)

    def wait_caller_bytes(self, data, timeout=10.0):
        self.wait_for(lambda: data in self.caller_bytes, timeout, "%r from the door" % data)

    def wait_console_text(self, text, timeout=10.0):
        self.wait_for(lambda: any(text in row for row in self.console.rows()), timeout,
                      "%r on the console" % text)

    # Acting as the caller ---------------------------------------------------------------------

    def type(self, keys):
        self.link.sendall(keys)

    def answer_final_wait(self, key=b" ", console=False, timeout=15.0):
        """Presses a key at the final wait until the door ends: the door discards the keys that
        arrive before its wait has begun, as a caller who types too early finds. Returns the
        exit code."""
        deadline = time.monotonic() + timeout
        while self.process.poll() is None and time.monotonic() < deadline:
            try:
                if console:
                    self.type_console(key)
                else:
                    self.type(key)
            except OSError:
                break
            end = time.monotonic() + 0.5
            while self.process.poll() is None and time.monotonic() < end:
                self.pump(0.05)
        return self.finish()

    def type_console(self, keys):
        """Keys typed on the sysop's keyboard."""
        os.write(self.master, keys)

    def hang_up(self):
        if self.link.fileno() >= 0:
            try:
                self.selector.unregister(self.link)
            except KeyError:
                pass
            self.link.close()

    def signal(self, number):
        self.process.send_signal(number)

    # The end ----------------------------------------------------------------------------------

    def finish(self, timeout=15.0):
        """Waits for the door to end, taking in its last output; returns the exit code."""
        deadline = time.monotonic() + timeout
        while self.process.poll() is None:
            if time.monotonic() > deadline:
                self.process.kill()
                self.process.wait()
                raise AssertionError("the door did not end\ncaller:\n%s\nstderr: %s"
                                     % ("\n".join(self.caller.rows()), self.stderr_text()))
            self.pump(0.05)
        for _ in range(20):
            if not self.selector.get_map():
                break
            self.pump(0.02)
        self.exit_code = self.process.returncode
        return self.exit_code

    def console_restored(self):
        """The pseudo-terminal is back in the mode it had before the door started."""
        return termios.tcgetattr(self.slave) == self.console_termios

    def stderr_text(self):
        self.stderr.seek(0)
        return self.stderr.read().decode("utf-8", "replace")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.hang_up()
        self.selector.close()
        os.close(self.master)
        os.close(self.slave)
        self.stderr.close()


def seconds_to_noon():
    """The clock offset that puts the door at noon today, far from midnight, whose interval the
    call monitor does not count."""
    now = time.localtime()
    return 12 * 3600 - (now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec)


def exit_info_difference(before, after):
    """The byte offsets at which two EXITINFO.BBS images differ."""
    return [i for i in range(max(len(before), len(after)))
            if i >= len(before) or i >= len(after) or before[i] != after[i]]


# Fields of EXITINFO.BBS that a call may change: ElapsedMinutes, TimeLimit, TimeOfCreation.
ELAPSED_MINUTES = 721
TIME_LIMIT = 1293
TIME_OF_CREATION = range(1307, 1313)


def word(data, offset, signed=False):
    return struct.unpack_from("<h" if signed else "<H", data, offset)[0]
