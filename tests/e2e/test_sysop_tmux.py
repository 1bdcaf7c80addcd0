"""The sysop's DOS shell and hotkeys on a real terminal: the door runs a local call in a tmux pane,
the keys are pressed as tmux sends them (M-j, Up, M-q), and the pane is read back. The shell gets
the terminal in its normal mode and the door's screen comes back when it ends."""

import os
import shutil
import subprocess
import time
import unittest

from harness import (BMUFFIN, ELAPSED_MINUTES, FAKETIME, TIME_LIMIT, Installation, seconds_to_noon,
                     word)
from test_calls import ITEMS


class TmuxPane:
    """An 80 x 25 pane on a tmux server of its own, which runs in the UTF-8 locale whatever the
    test's own locale is, so that the pane gives back the characters the door drew."""

    def __init__(self, directory):
        self.server = "kevo-sysop-%d" % os.getpid()
        self.directory = directory

    def tmux(self, *arguments):
        return subprocess.run(["tmux", "-L", self.server, *arguments], capture_output=True,
                              check=True, env=dict(os.environ, LC_ALL="C.UTF-8")
                              ).stdout.decode("utf-8", "replace")

    def start(self, script):
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "sh " + script)

    def rows(self):
        return self.tmux("capture-pane", "-p", "-t", "0").split("\n")[:25]

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "0", *keys)

    def text(self, text):
        self.tmux("send-keys", "-t", "0", "-l", text)

    def wait_for(self, condition, what, timeout=10.0):
        deadline = time.monotonic() + timeout
        while not condition(self.rows()):
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s\n%s" % (what,
                                                                      "\n".join(self.rows())))
            time.sleep(0.05)

    def wait_text(self, text, timeout=10.0):
        self.wait_for(lambda rows: any(text in row for row in rows), repr(text), timeout)

    def close(self):
        subprocess.run(["tmux", "-L", self.server, "kill-server"], capture_output=True,
                       env=dict(os.environ, LC_ALL="C.UTF-8"))


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class SysopOnATerminalTest(unittest.TestCase):
    def setUp(self):
        self.bbs = Installation(items=ITEMS, BaudRate=0)
        self.addCleanup(self.bbs.cleanup)
        self.clock = os.path.join(self.bbs.root, "clock")
        self.offset = seconds_to_noon()
        self.set_clock()
        self.exit_file = os.path.join(self.bbs.root, "exit")
        script = os.path.join(self.bbs.root, "door.sh")
        environment = dict(self.bbs.environment(), COMSPEC="/bin/sh", TERM="tmux-256color",
                           LANG="C.UTF-8", LC_ALL="C.UTF-8", LD_PRELOAD=FAKETIME,
                           FAKETIME_TIMESTAMP_FILE=self.clock, FAKETIME_NO_CACHE="1",
                           ASAN_OPTIONS="verify_asan_link_order=0")
        with open(script, "w") as f:
            f.write("cd '%s'\n" % self.bbs.node)
            f.writelines("export %s='%s'\n" % item for item in environment.items())
            f.write("'%s' ITEMS\necho $? > '%s'\n" % (BMUFFIN, self.exit_file))
        self.pane = TmuxPane(self.bbs.root)
        self.addCleanup(self.pane.close)
        self.pane.start(script)

    def set_clock(self):
        with open(self.clock + ".new", "w") as f:
            f.write("%+d\n" % self.offset)
        os.replace(self.clock + ".new", self.clock)

    def exit_code(self):
        deadline = time.monotonic() + 10
        while not os.path.exists(self.exit_file) or os.path.getsize(self.exit_file) == 0:
            if time.monotonic() > deadline:
                raise AssertionError("the door did not end\n" + "\n".join(self.pane.rows()))
            time.sleep(0.05)
        with open(self.exit_file) as f:
            return int(f.read())

    def test_a_long_dos_shell_then_a_minute_more_and_quit(self):
        pane = self.pane
        pane.wait_text("- 9 -")
        pane.keys("M-j")
        # The terminal leaves the door's screen for its normal one, where the shell prompts.
        pane.wait_for(lambda rows: any(row.rstrip() in ("#", "$") for row in rows), "the prompt")
        pane.text("echo SHELL-$((6*7)) in $(pwd)")
        pane.keys("Enter")
        pane.wait_text("SHELL-42 in " + self.bbs.node)
        # Five minutes in the shell by the door's clock: past the inactivity limit.
        self.offset += 5 * 60
        self.set_clock()
        pane.text("exit")
        pane.keys("Enter")
        pane.wait_for(lambda rows: rows[0].startswith(" \u2261 The end-to-end sysop")
                      and not any("SHELL-42" in row for row in rows),
                      "the door's screen back")
        pane.wait_text("The sysop is back.")
        pane.keys("Up")
        pane.wait_text("Time: 61 mins")
        pane.keys("M-q")
        self.assertEqual(self.exit_code(), 0)
        record = self.bbs.exit_info()
        self.assertEqual(word(record, TIME_LIMIT), 61)
        self.assertEqual(word(record, ELAPSED_MINUTES, signed=True), -1)
        self.assertEqual(self.bbs.log_reasons(), [])


if __name__ == "__main__":
    unittest.main()
