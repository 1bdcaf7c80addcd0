"""The sysop's tools as the sysop runs them: kevo-bbs making and remaking the sample BBS, and
bm_comp's console lines and warnings, from the real programs."""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness import BM_COMP, KEVO_BBS, word

BAUD_RATE = 0  # the first word of EXITINFO.BBS


class KevoBbsTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kevo-tools-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.bbs = os.path.join(self.root, "bbs")

    def make(self, *options):
        return subprocess.run([KEVO_BBS, "make", *options, self.bbs], capture_output=True,
                              text=True)

    def baud_rate(self):
        with open(os.path.join(self.bbs, "node1", "EXITINFO.BBS"), "rb") as f:
            return word(f.read(), BAUD_RATE)

    def test_switching_the_caller_keeps_the_sysops_edited_sources(self):
        self.assertEqual(self.make().returncode, 0)
        self.assertNotEqual(self.baud_rate(), 0)
        edited = {
            "ITEMS.TXT": b"?The sysop's own question\r\nAnd answer\r\n",
            os.path.join("display", "Backdrop.ANS"): b"\x1b[2JThe sysop's backdrop",
            os.path.join("sysop", "log.sh"): b"#!/bin/sh\necho the sysop's script\n",
        }
        for name, text in edited.items():
            with open(os.path.join(self.bbs, name), "wb") as f:
                f.write(text)

        local = self.make("--local", "--replace")
        self.assertEqual(local.returncode, 0, local.stderr)
        self.assertEqual(self.baud_rate(), 0)
        self.assertIn("Kept the 9 display files, scripts and items", local.stdout)
        remote = self.make("--replace")
        self.assertEqual(remote.returncode, 0, remote.stderr)
        self.assertNotEqual(self.baud_rate(), 0)

        for name, text in edited.items():
            with open(os.path.join(self.bbs, name), "rb") as f:
                self.assertEqual(f.read(), text, name)
        self.assertTrue(os.access(os.path.join(self.bbs, "sysop", "log.sh"), os.X_OK))
        for line in local.stdout.splitlines() + remote.stdout.splitlines():
            self.assertLessEqual(len(line), 80, line)

    def test_a_source_removed_is_written_again_and_bbs_files_still_need_replace(self):
        self.assertEqual(self.make().returncode, 0)
        os.remove(os.path.join(self.bbs, "ITEMS.TXT"))
        refused = self.make("--local")
        self.assertEqual(refused.returncode, 1)
        self.assertIn("give --replace", refused.stderr)
        self.assertNotEqual(self.baud_rate(), 0)
        self.assertFalse(os.path.exists(os.path.join(self.bbs, "ITEMS.TXT")))
        self.assertEqual(self.make("--local", "--replace").returncode, 0)
        self.assertTrue(os.path.exists(os.path.join(self.bbs, "ITEMS.TXT")))


class BmCompTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kevo-tools-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)

    def compile(self, source):
        with open(os.path.join(self.root, "ITEMS.TXT"), "wb") as f:
            f.write(source)
        return subprocess.run([BM_COMP, "ITEMS.TXT"], cwd=self.root, capture_output=True)

    def test_warnings_name_the_line_and_the_console_lines_stay_readable_in_a_file(self):
        result = self.compile(b"?Q1\r\nA1\r\nQ2 without its mark\r\nA2\r\n?Q3\r\nA3\r\n?Q4")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr.decode().splitlines(), [
            "ITEMS.TXT:7: warning: the question has no answer: the source ends after it",
            "ITEMS.TXT: warning: 2 lines passed over are not blank, comments (';') or labels:",
            "    lines 3, 4",
        ])
        # Not a terminal: the progress is one line, the number of items in the datafile.
        lines = result.stdout.split(b"\r\n")
        self.assertIn(b"- Entries: 3", lines)
        self.assertNotIn(b"\r- ", result.stdout)
        self.assertEqual(lines[-2:], [b"- Ready", b""])

    def test_a_missing_source_is_named(self):
        result = subprocess.run([BM_COMP, "NOSUCH.TXT"], cwd=self.root, capture_output=True)
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.endswith(
            b"ERROR: Inputfile not found.\r\nNOSUCH.TXT: No such file or directory\r\n"),
            result.stdout)


if __name__ == "__main__":
    unittest.main()
