"""The real programs among files that someone else has planted or broken: symbolic links at the
names the door and bm_comp write, node messages that try to open files and run programs, FIFOs
where the door expects files, a recompile by another user and a compile that is interrupted."""

import glob
import os
import pty
import resource
import select
import signal
import stat
import subprocess
import time
import tty
import unittest

from harness import BM_COMP, BMUFFIN, Call, Installation

ITEMS = (b":SOURCE: The end-to-end sysop\r\n"
         b":ENTER: -+- Press a key to continue -+-\r\n"
         b"?What is the capital of France?\r\n"
         b"Paris\r\n"
         b"?How many legs has a spider?\r\n"
         b"Eight\r\n")
PRECIOUS = b"the sysop's precious file\r\n"
DOOR_USER = (4242, 4242)  # the user the BBS runs its doors as
NOBODY = 65534


def others_may_run(program):
    """Whether a user who is neither the owner nor in the group can reach and run the program."""
    path = os.path.abspath(program)
    while True:
        if not os.stat(path).st_mode & stat.S_IXOTH:
            return False
        if path == "/":
            return True
        path = os.path.dirname(path)


def read_until(reader, text, timeout=10.0):
    """Reads the pipe or terminal until the text has come; what came."""
    taken = b""
    deadline = time.monotonic() + timeout
    while text not in taken:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([reader], [], [], left)[0]:
            raise AssertionError("%r did not come: %r" % (text, taken[-200:]))
        chunk = os.read(reader, 4096)
        if not chunk:
            raise AssertionError("the pipe closed before %r: %r" % (text, taken[-200:]))
        taken += chunk
    return taken


class HostileFilesTest(unittest.TestCase):
    def install(self, **options):
        bbs = Installation(items=ITEMS, **options)
        self.addCleanup(bbs.cleanup)
        return bbs

    def victim(self, bbs):
        """A file outside the BBS that a planted link points at."""
        path = os.path.join(bbs.root, "victim")
        with open(path, "wb") as f:
            f.write(PRECIOUS)
        return path

    def whole_call(self, bbs, **call_options):
        """A call answered to its end; the caller's bytes."""
        call = Call(bbs, **call_options)
        try:
            call.wait_caller_text("What is the capital of France?")
            call.type(b" ")
            call.wait_caller_text("-+- Press a key to continue -+-")
            self.assertEqual(call.answer_final_wait(), 0, call.stderr_text())
            return bytes(call.caller_bytes)
        finally:
            call.close()

    def assertUntouched(self, victim):
        with open(victim, "rb") as f:
            self.assertEqual(f.read(), PRECIOUS)

    # Planted links -----------------------------------------------------------------------------

    def test_a_link_at_the_who_is_online_file_clobbers_nothing(self):
        bbs = self.install()
        victim = self.victim(bbs)
        os.symlink(victim, bbs.path("UserDoes.1"))
        self.whole_call(bbs)
        self.assertUntouched(victim)

    def test_links_at_temporary_names_of_the_compile_clobber_nothing(self):
        bbs = self.install()
        victim = self.victim(bbs)
        # The name a compile used to take (the datafile's, "." "$" and the process id) and a
        # spread of names of the form it takes now.
        links = [bbs.path("ITEMS.BM.%06d" % n) for n in range(0, 1000000, 9973)]
        for link in links:
            os.symlink(victim, link)
        ready_read, ready_write = os.pipe()
        child = os.fork()
        if child == 0:
            os.close(ready_write)
            os.read(ready_read, 1)
            os.chdir(bbs.path())
            devnull = os.open(os.devnull, os.O_WRONLY)
            os.dup2(devnull, 1)
            os.execv(BM_COMP, [BM_COMP, "ITEMS.TXT"])
        os.close(ready_read)
        pid_link = bbs.path("ITEMS.BM.$%d" % child)
        os.symlink(victim, pid_link)
        os.write(ready_write, b"x")
        os.close(ready_write)
        _, status = os.waitpid(child, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        self.assertUntouched(victim)
        for link in links + [pid_link]:
            self.assertTrue(os.path.islink(link), link)
        self.assertEqual(bbs.read("ITEMS.BM")[:30], b"Zandercraft Brainy Muffins 1.0")

    # Node messages -----------------------------------------------------------------------------

    def test_a_node_message_shows_its_text_and_nothing_else(self):
        bbs = self.install(config=[("AllowExecMacro", "yes")])
        secret = os.path.join(bbs.root, "secret.txt")
        with open(secret, "wb") as f:
            f.write(b"TOPSECRET")
        ran = os.path.join(bbs.root, "ran")
        climb = b"C:" + b"\\.." * 12 + secret.replace("/", "\\").encode()
        message = (b"\x0b[1EHello from node 2 \x0b!" + climb + b"| and \x18/usr/bin/touch "
                   + ran.encode() + b"|\r\n")
        bbs.write(message, "NODE1.RA")
        sent = self.whole_call(bbs)
        self.assertIn(b"Hello from node 2 " + climb + b"| and /usr/bin/touch " + ran.encode()
                      + b"|\r\n", sent)
        self.assertNotIn(b"TOPSECRET", sent)
        self.assertFalse(os.path.exists(ran))
        self.assertFalse(os.path.exists(bbs.path("NODE1.RA")))

    # FIFOs -------------------------------------------------------------------------------------

    def test_fifos_as_the_log_and_the_display_files_do_not_stop_the_call(self):
        bbs = self.install()
        os.mkfifo(bbs.path("RA1.LOG"))
        backdrops = bbs.backdrop_paths()
        self.assertTrue(backdrops)
        for path in backdrops:
            os.remove(path)
            os.mkfifo(path)
        before = bbs.exit_info()
        call = Call(bbs)
        try:
            call.wait_caller_text("What is the capital of France?")
            call.hang_up()  # a lost carrier is logged
            self.assertEqual(call.finish(), 0)
        finally:
            call.close()
        self.assertNotEqual(bbs.exit_info(), before)  # the record went back
        self.assertTrue(stat.S_ISFIFO(os.stat(bbs.path("RA1.LOG")).st_mode))

    # Who compiles ------------------------------------------------------------------------------

    def test_a_recompile_as_another_user_leaves_the_datafile_to_the_door(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to play the BBS's user and another")
        if not (others_may_run(BM_COMP) and others_may_run(BMUFFIN)):
            self.skipTest("the programs are in a directory that other users cannot reach")
        bbs = self.install()
        os.chmod(bbs.root, 0o755)
        for directory, _, files in os.walk(bbs.path()):
            os.chown(directory, *DOOR_USER)
            for name in files:
                os.chown(os.path.join(directory, name), *DOOR_USER)
        os.chmod(bbs.path(), 0o770)  # the BBS's group may write its directory
        os.chmod(bbs.datafile, 0o660)

        def compile_as(*user):
            return subprocess.run([*user, BM_COMP, "ITEMS.TXT"], cwd=bbs.path(),
                                  capture_output=True, timeout=30)

        def datafile_owner():
            info = os.stat(bbs.datafile)
            return info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)

        self.assertEqual(compile_as().returncode, 0)  # root at the prompt
        self.assertEqual(datafile_owner(), (*DOOR_USER, 0o660))
        self.whole_call(bbs, user=DOOR_USER)

        # A user of the BBS's group who cannot give files away keeps the group and the mode.
        other = compile_as("setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                           "--groups=%d" % DOOR_USER[1])
        self.assertEqual(other.returncode, 0, other.stdout)
        self.assertIn(b"- Couldn't give the new outputfile the old one's owner and group.\r\n"
                      b"ITEMS.BM: Operation not permitted\r\n", other.stdout)
        self.assertEqual(datafile_owner(), (NOBODY, DOOR_USER[1], 0o660))
        self.whole_call(bbs, user=DOOR_USER)
        self.assertEqual(bbs.next_item(), 1)  # the door wrote the new datafile's NextItem back

    def test_a_failed_compile_says_why_and_keeps_the_old_datafile(self):
        bbs = self.install()
        old = bbs.read("ITEMS.BM")
        bbs.write(b"?q\r\na\r\n" * 2000, "ITEMS.TXT")

        def small_disk():  # a file size limit plays a full disk
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (8192, 8192))

        cases = [(small_disk, b"ERROR: Couldn't write output data.\r\n"
                              b"ITEMS.BM: File too large\r\n")]
        if os.geteuid() == 0 and others_may_run(BM_COMP):
            os.chmod(bbs.root, 0o755)
            os.chmod(bbs.path(), 0o755)

            def nobody():
                os.setgroups([])
                os.setgid(NOBODY)
                os.setuid(NOBODY)

            cases.append((nobody, b"ERROR: Couldn't open outputfile.\r\n"
                                  b"ITEMS.BM: Permission denied\r\n"))
        for setup, message in cases:
            result = subprocess.run([BM_COMP, "ITEMS.TXT"], cwd=bbs.path(), capture_output=True,
                                    preexec_fn=setup, timeout=30)
            self.assertEqual(result.returncode, 1, result.stdout[-300:])
            self.assertTrue(result.stdout.endswith(message), result.stdout[-300:])
            self.assertEqual(bbs.read("ITEMS.BM"), old)
            self.assertEqual(glob.glob(bbs.path("ITEMS.BM.*")), [])

    # An interrupted compile --------------------------------------------------------------------

    def test_an_interrupted_compile_leaves_no_temporary_file_and_the_old_datafile(self):
        bbs = self.install()
        old = bbs.read("ITEMS.BM")
        bbs.write(b"?q\r\na\r\n" * 40000, "ITEMS.TXT")
        for interrupt in (signal.SIGINT, signal.SIGTERM):
            # On a terminal its progress goes on item by item; nobody reads this one once the
            # data is being added, so the compile stops half-way.
            reader, writer = pty.openpty()
            tty.setraw(writer)
            compile_run = subprocess.Popen([BM_COMP, "ITEMS.TXT"], cwd=bbs.path(), stdout=writer)
            os.close(writer)
            try:
                read_until(reader, b"- Adding data to outputfile\r\n")
                self.assertEqual(len(glob.glob(bbs.path("ITEMS.BM.*"))), 1)
                compile_run.send_signal(interrupt)
                self.assertEqual(compile_run.wait(timeout=10), -interrupt)
            finally:
                if compile_run.poll() is None:
                    compile_run.kill()
                    compile_run.wait()
                os.close(reader)
            self.assertEqual(glob.glob(bbs.path("ITEMS.BM.*")), [])
            self.assertEqual(bbs.read("ITEMS.BM"), old)


if __name__ == "__main__":
    unittest.main()
