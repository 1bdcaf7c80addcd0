"""kevo-door among other users of the machine and other calls: a state directory that someone else
could have prepared, files that are FIFOs, callers' names that carry control codes, and two
calls that want one node. Where another Unix user matters the tests run as root and play that
user with `nobody` (skipped otherwise)."""

import os
import pwd
import shutil
import signal
import stat
import subprocess
import time
import unittest

from harness import KEVO_BBS, SOURCE_DIR, run
from test_host_adapter import (BMUFFIN, KEVO_DOOR, FAREWELL, Adapter, HostTest, door32, dorinfo,
                               quick_exit_info)

NOBODY = pwd.getpwnam("nobody").pw_uid
AS_ROOT = os.geteuid() == 0


def control_free(data):
    """True when the bytes hold no control character but the line ends."""
    return all(byte >= 0x20 and byte != 0x7f or byte == 0x0a for byte in data)


class PlantedStateDirectoryTest(HostTest):
    """A state directory as another user leaves it: kevo-door.log and USERON.BBS links to files
    of the BBS's user, node1 a link to a directory of the attacker's where a CONFIG.RA lets
    display files run programs and the backdrop runs one."""

    def plant(self, state, owner):
        attacker = os.path.join(self.host.root, "attacker")
        self.ran = os.path.join(attacker, "RAN-AS")
        description = os.path.join(self.host.root, "attacker.txt")
        with open(os.path.join(SOURCE_DIR, "examples", "bbs", "sample-bbs.txt")) as source, \
                open(description, "w") as out:
            out.write(source.read())
            out.write("\n[Config.RA]\nAllowExecMacro = yes\nDisplayPath = %s/\n" % attacker)
        run([KEVO_BBS, "make", attacker, description])
        with open(os.path.join(attacker, "Backdrop.ANS"), "wb") as f:
            f.write(b"\x18/usr/bin/touch %s|" % self.ran.encode())
        self.victims = {}
        for name in ("log-victim", "useron-victim"):
            path = os.path.join(self.host.root, name)
            with open(path, "wb") as f:
                f.write(b"the BBS user's own file\n" * 20)
            self.victims[path] = os.stat(path)
        os.makedirs(state)
        os.symlink(os.path.join(self.host.root, "log-victim"),
                   os.path.join(state, "kevo-door.log"))
        os.symlink(os.path.join(self.host.root, "useron-victim"),
                   os.path.join(state, "USERON.BBS"))
        os.symlink(attacker, os.path.join(state, "node1"))
        for directory, names, files in os.walk(self.host.root):
            for name in names + files:
                os.lchown(os.path.join(directory, name), owner, owner)
        os.chmod(self.host.root, 0o755)

    def check_nothing_clobbered_and_nothing_ran(self):
        for path, before in self.victims.items():
            after = os.stat(path)
            self.assertEqual((after.st_size, after.st_mtime_ns), (before.st_size, before.st_mtime_ns),
                             path)
        self.assertFalse(os.path.exists(self.ran), "the planted command ran")

    def refused(self, state, reason):
        adapter = self.start(lambda handle: self.host.write("DOOR32.SYS", door32(2, handle)),
                             options=("--state", state), state=False)
        self.assertEqual(adapter.finish(), 1)
        self.assertEqual(adapter.host_log(), "kevo-door: the state directory %s %s: refused (it "
                         "must be the user's own, and no one else's to write)\n" % (state, reason))
        self.assertEqual(adapter.caller_bytes, b"")
        self.check_nothing_clobbered_and_nothing_ran()

    def test_a_directory_that_others_may_write_is_refused_and_kept_as_it_is(self):
        state = os.path.join(self.host.root, "state")
        self.plant(state, os.geteuid())
        os.chmod(state, 0o777)
        self.refused(state, "may be written by group or others (mode 0777)")
        self.assertEqual(stat.S_IMODE(os.stat(state).st_mode), 0o777)

    @unittest.skipUnless(AS_ROOT, "needs root to play another user")
    def test_another_users_directory_is_refused(self):
        for mode in (0o755, 0o777):
            with self.subTest(mode=oct(mode)):
                state = os.path.join(self.host.root, "theirs-%o" % mode)
                self.plant(state, NOBODY)
                os.chmod(state, mode)
                self.refused(state, "belongs to user %d, not to user 0" % NOBODY)
                shutil.rmtree(os.path.join(self.host.root, "attacker"))

    def test_a_link_as_the_state_directory_is_refused(self):
        state = os.path.join(self.host.root, "state")
        self.plant(state, os.geteuid())
        os.chmod(state, 0o700)
        link = os.path.join(self.host.root, "state-link")
        os.symlink(state, link)
        self.refused(link, "is a symbolic link")

    def test_links_left_in_a_directory_of_the_users_own_are_not_followed(self):
        state = os.path.join(self.host.root, "state")
        self.plant(state, os.geteuid())
        os.chmod(state, 0o700)

        def call():
            adapter = self.start(lambda handle: self.host.write("DOOR32.SYS", door32(2, handle)),
                                 options=("--state", state), state=False)
            return adapter, adapter.finish()
        # The log is a link: kevo-door says so where the host keeps its messages.
        adapter, code = call()
        self.assertEqual(code, 1)
        self.assertEqual(adapter.host_log(), "kevo-door: the log %s/kevo-door.log is a symbolic "
                         "link: not followed\n" % state)
        os.remove(os.path.join(state, "kevo-door.log"))
        # USERON.BBS is a link: the call is refused, and the log says why.
        adapter, code = call()
        self.assertEqual(code, 1)
        self.assertIn("USERON.BBS: Too many levels of symbolic links: the call is refused",
                      self.host.log(state)[-1])
        os.remove(os.path.join(state, "USERON.BBS"))
        self.check_nothing_clobbered_and_nothing_ran()
        # node1 is a link: the node's directory is made afresh, and the door runs there.
        adapter = self.start(lambda handle: self.host.write("DOOR32.SYS", door32(2, handle)),
                             options=("--state", state), state=False)
        self.check_whole_call(adapter, state)
        self.check_nothing_clobbered_and_nothing_ran()
        self.assertFalse(os.path.islink(os.path.join(state, "node1")))
        self.assertTrue(os.path.exists(os.path.join(self.host.root, "attacker", "CONFIG.RA")))


class FifoTest(HostTest):
    def test_a_fifo_drop_file_or_record_ends_kevo_door_with_a_line(self):
        cases = [("DOOR32.SYS", "DOOR32.SYS", "/DOOR32.SYS is not a regular file"),
                 ("EXITINFO.BBS", "DORINFO1.DEF", "/EXITINFO.BBS is not a regular file")]
        for fifo, drop_file, message in cases:
            with self.subTest(fifo):
                for old in os.listdir(self.host.node):
                    os.remove(os.path.join(self.host.node, old))
                if drop_file == "DORINFO1.DEF":
                    self.host.write(drop_file, dorinfo())
                os.mkfifo(os.path.join(self.host.node, fifo))
                adapter = self.start(lambda handle: os.path.join(self.host.node, drop_file))
                self.assertEqual(adapter.finish(timeout=5.0), 1)
                self.assertTrue(self.host.log()[-1].endswith(message), self.host.log())


class EscapedNamesTest(HostTest):
    def test_a_callers_control_codes_reach_the_log_escaped(self):
        name = "Evil\x1b]0;PWNED\x07\x1b[2J\rForged"
        drop_file = lambda handle: self.host.write("DOOR32.SYS", door32(2, handle, name=name))
        adapter = self.start(drop_file)
        adapter.wait_caller_text("- 9 -")
        adapter.hang_up()
        self.assertEqual(adapter.finish(), 0)
        log = self.host.log_bytes()
        self.assertTrue(control_free(log), log)
        self.assertIn(b"node 1: Evil\\x1B]0;PWNED\\x07\\x1B[2J\\x0DForged from ", log)


class OneNodeOneCallTest(HostTest):
    def call(self, text, name):
        return self.start(lambda handle: self.host.write(name, text(handle)))

    def users_online(self):
        with open(os.path.join(self.host.state, "USERON.BBS"), "rb") as f:
            online = f.read()
        records = [online[at:at + 214] for at in range(0, len(online), 214)]
        return [record[1:1 + record[0]].decode("cp437") for record in records]

    def test_a_second_call_without_a_node_takes_the_next_free_one(self):
        first = self.call(lambda handle: dorinfo(name="FIRST"), "DORINFO1.DEF")
        first.wait_caller_text("- 9 -")
        second_host = os.path.join(self.host.home, "node2")
        os.makedirs(second_host)
        self.host.node, first_node = second_host, self.host.node
        second = self.call(lambda handle: dorinfo(name="SECOND"), "DORINFO1.DEF")
        second.wait_caller_text("- 9 -")
        self.assertIn("node 1: busy with another call, so this call takes node 2",
                      "\n".join(self.host.log()))
        self.assertEqual(self.users_online(), ["FIRST", "SECOND"])
        self.assertEqual(first.answer_final_wait(), 0)
        self.assertEqual(self.users_online(), ["", "SECOND"])  # the second caller is still on
        self.assertEqual(second.answer_final_wait(), 0)
        self.assertEqual(self.users_online(), ["", ""])

    def test_a_second_call_for_a_node_the_host_names_is_refused(self):
        first = self.call(lambda handle: door32(2, handle), "DOOR32.SYS")
        first.wait_caller_text("- 9 -")
        second = self.call(lambda handle: door32(2, handle, name="Another Caller"), "DOOR32.SYS")
        self.assertEqual(second.finish(), 1)
        self.assertTrue(self.host.log()[-1].endswith(
            "node 1 is busy with another call, and the drop file names that node: the call is "
            "refused"), self.host.log())
        self.assertEqual(second.caller_bytes, b"")
        self.assertEqual(first.answer_final_wait(), 0)
        self.assertIn(FAREWELL.encode(), first.caller_bytes)

    def test_a_killed_call_leaves_its_node_and_its_record_to_the_next_one(self):
        killed = self.call(lambda handle: door32(2, handle, node=1), "DOOR32.SYS")
        killed.wait_caller_text("- 9 -")
        with open("/proc/%d/task/%d/children" % (killed.process.pid, killed.process.pid)) as f:
            door = int(f.read().split()[0])
        killed.process.kill()
        killed.finish()
        # The door takes the adapter's end for a lost carrier and ends too.
        deadline = time.monotonic() + 10
        while os.path.exists("/proc/%d/stat" % door) and time.monotonic() < deadline:
            with open("/proc/%d/stat" % door) as f:
                if f.read().split()[2] == "Z":
                    break
            time.sleep(0.05)
        self.assertEqual(self.users_online(), ["Door Tester"])
        nxt = self.call(lambda handle: door32(2, handle, node=2, name="Next Caller"),
                        "DOOR32.SYS")
        nxt.wait_caller_text("- 9 -")
        self.assertEqual(self.users_online(), ["", "Next Caller"])
        self.assertEqual(nxt.answer_final_wait(), 0)


if __name__ == "__main__":
    unittest.main()
