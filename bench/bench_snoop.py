#!/usr/bin/python3
"""bench/bench_snoop.py [BUILD] [RUNS]: the caller's output speed with the sysop's viewers
attached against the same call with none.

The real headless door sends a large ANSI backdrop (4 MB) to a caller on a socket pair; the time
from the door's start to the last byte of the backdrop at the caller gives its speed. Each run
measures four calls: with the socket not published at all (the run directory cannot be made),
with no viewer, with a viewer that says its hello and then never reads (stalled), and with one
that reads everything. BUILD is a build directory holding bmuffin, bm_comp,
kevo-bbs and kevo-snoop (default build/bench, which scripts/bench makes); RUNS defaults to 5.
Prints the medians and each one's ratio to the call without a viewer; asserts nothing."""

import os
import shutil
import socket
import statistics
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "build", "bench")
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
os.environ.update({
    "KEVO_BMUFFIN": os.path.join(BUILD, "door", "bmuffin"),
    "KEVO_BM_COMP": os.path.join(BUILD, "compiler", "bm_comp"),
    "KEVO_BBS_TOOL": os.path.join(BUILD, "tools", "bbs", "kevo-bbs"),
    "KEVO_SOURCE_DIR": ROOT,
})
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from harness import Call, Installation  # noqa: E402
from test_calls import ITEMS  # noqa: E402

END = b"END OF THE BACKDROP"
BACKDROP = b"\x1b[2J" + (b"\x1b[5;5H\x1b[1;33;44m" + b"x" * 70) * 50000 + b"\x1b[1;1H" + END
HELLO = b"SNOOP1K\n"


def attach(socket_path, reads):
    """A viewer on the node's socket as soon as the door publishes it; one that reads takes every
    screen in a thread of its own."""
    deadline = time.monotonic() + 10
    while not os.path.exists(socket_path):
        if time.monotonic() > deadline:
            sys.exit("bench_snoop: the door published no socket")
        time.sleep(0.001)
    viewer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    viewer.connect(socket_path)
    viewer.sendall(HELLO)
    if reads:
        threading.Thread(target=read_all, args=(viewer,), daemon=True).start()
    return viewer


def read_all(viewer):
    try:
        while viewer.recv(65536):
            pass
    except OSError:
        pass  # closed at the end of the call


def one_call(viewer):
    """Seconds from the door's start to the whole backdrop at the caller."""
    bbs = Installation(items=ITEMS)
    try:
        for path in bbs.backdrop_paths():
            with open(path, "wb") as f:
                f.write(BACKDROP)
        run_directory = tempfile.mkdtemp(prefix="kevo-bench-run-")
        # A run directory below a file cannot be made: the door publishes nothing.
        published = os.devnull + "/run" if viewer == "unpublished" else run_directory
        start = time.monotonic()
        # The door's own clock: the tests' clock mover reads a file at each look at the time.
        call = Call(bbs, headless=True, env={"KEVO_RUN_DIR": published, "LD_PRELOAD": ""})
        try:
            client = None
            if viewer in ("stalled", "reading"):
                client = attach(os.path.join(run_directory, "bbs.node1"), viewer == "reading")
            seen = b""
            call.link.settimeout(60)
            while END not in seen:
                chunk = call.link.recv(1 << 20)
                if not chunk:
                    sys.exit("bench_snoop: the door hung up before the end of the backdrop")
                seen = seen[-len(END):] + chunk
            took = time.monotonic() - start
            if client is not None:
                client.close()
        finally:
            call.close()
            shutil.rmtree(run_directory)
        return took
    finally:
        bbs.cleanup()


def main():
    for program in ("KEVO_BMUFFIN", "KEVO_BM_COMP", "KEVO_BBS_TOOL"):
        if not os.access(os.environ[program], os.X_OK):
            sys.exit("bench_snoop: no %s in %s (build it first)" % (os.environ[program], BUILD))
    kinds = [("unpublished", "no socket published"), (None, "no viewer"),
             ("stalled", "a stalled viewer (never reads)"),
             ("reading", "a viewer that reads")]
    times = {kind: [] for kind, _ in kinds}
    for _ in range(RUNS):
        for kind, _ in kinds:
            times[kind].append(one_call(kind))
    print("%d bytes of ANSI backdrop to a caller on a socket pair, median of %d runs"
          % (len(BACKDROP), RUNS))
    baseline = statistics.median(times[None])
    for kind, name in kinds:
        median = statistics.median(times[kind])
        print("%-34s %8.3f s %8.2f MB/s  %5.2f x the time with no viewer"
              % (name, median, len(BACKDROP) / median / 1e6, median / baseline))


if __name__ == "__main__":
    main()
