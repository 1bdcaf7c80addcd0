"""Doors written on the kit's public API, started as a BBS host starts them: with the path of the
drop file it wrote (DOOR32.SYS with the caller's socket as descriptor 3, DOOR.SYS with the socket
named by --link) or with --local at the sysop's terminal. The one-liner wall is the program
kevo-wall (KEVO_WALL); the hello door runs when KEVO_HELLO names one (scripts/check-package builds
both examples from the unpacked packages and runs these tests on them)."""

import os
import shutil
import tempfile
import unittest

from harness import Call

WALL = os.environ.get("KEVO_WALL", "")
HELLO = os.environ.get("KEVO_HELLO", "")
ENTER = b"\r"
TIME_LIMIT = 1293  # of the kit's EXITINFO.BBS


def door32(node=1, name="Door Tester", minutes=240, comm=2, handle=3):
    lines = [comm, handle, 38400, "A Linux BBS", 1, name, name.split()[0], 50, minutes, 1, node]
    return "".join("%s\n" % line for line in lines).encode()


def door_sys(name="SAM CALLER", minutes=45):
    lines = ["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", name, "Springfield",
             "555-0100", "555-0199", "SECRET", "20", "5", "12/24/26", str(minutes * 60),
             str(minutes), "GR", "24", "N", "", "0", "01/01/70", "1", "Z", "0", "0", "0",
             "20240", "", "", "", "Pat Sysop", "Sammy"]
    lines += [""] * (52 - len(lines))
    return "".join(line + "\r\n" for line in lines).encode()


class Host:
    """A host's directory with one directory per node for the drop files, the kit's state
    directory beside it, and the wall's file."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="kevo-doors-")
        self.node = os.path.join(self.root, "doors")
        os.makedirs(self.node)
        self.state = os.path.join(self.root, "state")
        self.wall = os.path.join(self.root, "wall.txt")

    def environment(self):
        return {"HOME": self.root}

    def drop_file(self, name, data, node=1):
        directory = os.path.join(self.root, "node%d" % node)
        os.makedirs(directory, exist_ok=True)
        path = os.path.join(directory, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def wall_lines(self):
        if not os.path.exists(self.wall):
            return []
        with open(self.wall, "rb") as f:
            return f.read().decode("cp437").splitlines()

    def node_record(self, node=1):
        with open(os.path.join(self.state, "node%d" % node, "EXITINFO.BBS"), "rb") as f:
            return f.read()

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


class DoorTest(unittest.TestCase):
    def host(self):
        host = Host()
        self.addCleanup(host.cleanup)
        return host

    def start(self, host, program, args, headless=True):
        call = Call(host, args=["--state", host.state, *args], program=program, cwd=host.node,
                    headless=headless)
        self.addCleanup(call.close)
        return call

    def type_slowly(self, call, keys, console=False):
        """Keys one at a time, as a caller types them."""
        for key in keys:
            (call.type_console if console else call.type)(bytes([key]))
            call.settle(0.01)


@unittest.skipUnless(WALL, "KEVO_WALL names no wall door")
class WallTest(DoorTest):
    def add_line(self, call, text, console=False):
        call.wait_for(lambda: "dd a line" in "".join(self.screen(call, console).rows()),
                      what="the wall's menu")
        self.type_slowly(call, b"a", console)
        call.wait_for(lambda: "Your line:" in "".join(self.screen(call, console).rows()),
                      what="the line's prompt")
        self.type_slowly(call, text + ENTER, console)

    @staticmethod
    def screen(call, console):
        return call.console if console else call.caller

    def quit(self, call, console=False):
        call.wait_for(lambda: "dd a line" in "".join(self.screen(call, console).rows()),
                      what="the wall's menu")
        self.type_slowly(call, b"xq", console)  # a key that is no choice, then Quit
        self.assertEqual(call.finish(), 0)
        self.assertTrue(any("Thanks for leaving your mark" in row
                            for row in self.screen(call, console).rows()))

    def test_a_call_from_door32_sys_on_the_hosts_socket(self):
        host = self.host()
        call = self.start(host, WALL, [host.drop_file("DOOR32.SYS", door32()), host.wall])
        call.wait_caller_text("Nobody has written on the wall yet.")
        self.add_line(call, b"Hello from node one")
        call.wait_caller_text("Hello from node one")
        self.quit(call)
        self.assertEqual(host.wall_lines(), ["Door Tester\tHello from node one"])

    def test_a_call_from_door_sys_with_the_socket_named(self):
        host = self.host()
        call = self.start(host, WALL, ["--link", "fd:3", host.drop_file("DOOR.SYS", door_sys()),
                                       host.wall])
        self.add_line(call, b"Door.sys was here")
        self.quit(call)
        self.assertEqual(host.wall_lines(), ["SAM CALLER\tDoor.sys was here"])

    def test_a_local_call_at_the_sysops_terminal(self):
        host = self.host()
        call = self.start(host, WALL, ["--local", "Jane Sysop", host.wall], headless=False)
        self.add_line(call, b"Local line", console=True)
        self.quit(call, console=True)
        self.assertEqual(host.wall_lines(), ["Jane Sysop\tLocal line"])

    def test_two_nodes_at_once_both_keep_their_line(self):
        host = self.host()
        calls = [self.start(host, WALL, [host.drop_file("DOOR32.SYS",
                                                        door32(node, "Caller %d" % node),
                                                        node), host.wall])
                 for node in (1, 2)]
        for call in calls:
            call.wait_caller_text("dd a line")
        for call in calls:
            call.type(b"a")
        for call in calls:
            call.wait_caller_text("Your line:")
        for node, call in enumerate(calls, 1):
            call.type(b"Line of node %d\r" % node)
        for call in calls:
            self.quit(call)
        self.assertEqual(sorted(host.wall_lines()),
                         ["Caller 1\tLine of node 1", "Caller 2\tLine of node 2"])

    def test_line_input_keeps_its_length_and_gives_up_after_its_time(self):
        host = self.host()
        call = self.start(host, WALL, [host.drop_file("DOOR32.SYS", door32()), host.wall])
        self.add_line(call, b"x" * 59 + b"yz" + b"w" * 9)
        kept = ["Door Tester\t" + "x" * 59 + "y"]
        call.wait_for(lambda: host.wall_lines() == kept, what="the line cut to its length")
        call.wait_caller_text("dd a line")
        self.type_slowly(call, b"a")
        call.wait_caller_text("Your line:")
        self.type_slowly(call, b"unfinished")
        call.advance_clock(121)  # two minutes without a key: the line is given up
        rows = call.caller.rows
        call.wait_for(lambda: not any("Your line:" in row for row in rows())
                      and any("dd a line" in row for row in rows()), what="the wall again")
        self.quit(call)
        self.assertEqual(host.wall_lines(), kept)


@unittest.skipUnless(HELLO, "KEVO_HELLO names no hello door")
class HelloTest(DoorTest):
    def greet(self, call, console=False):
        screen = call.console if console else call.caller
        call.wait_for(lambda: any("favourite colour?" in row for row in screen.rows()),
                      what="the question")
        self.type_slowly(call, b"blue\r", console)
        call.wait_for(lambda: any("blue is a fine colour" in row for row in screen.rows()),
                      what="the answer")
        self.type_slowly(call, b"y", console)
        call.wait_for(lambda: any("Goodbye!" in row for row in screen.rows()), what="goodbye")
        self.type_slowly(call, ENTER, console)
        self.assertEqual(call.finish(), 0)

    def test_door32_sys(self):
        host = self.host()
        call = self.start(host, HELLO, [host.drop_file("DOOR32.SYS", door32())])
        call.wait_caller_text("Hello, Door Tester!")
        self.greet(call)

    def test_door_sys(self):
        host = self.host()
        call = self.start(host, HELLO, ["--link", "fd:3", host.drop_file("DOOR.SYS", door_sys())])
        call.wait_caller_text("Hello, SAM CALLER!")
        self.greet(call)

    def test_local(self):
        host = self.host()
        call = self.start(host, HELLO, ["--local", "Jane Sysop"], headless=False)
        call.wait_console_text("Hello, Jane Sysop!")
        self.greet(call, console=True)


if __name__ == "__main__":
    unittest.main()
