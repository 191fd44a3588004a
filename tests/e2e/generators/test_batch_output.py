"""A batch update's output as scripts and terminals take it: the progress line redrawn a few
times a second at most, a reader that goes away (`| head -3`) never stopping the work, and the
temporary database folders of killed runs removed at the next start."""
import fcntl
import os
import re
import shutil
import subprocess
import unittest

import suite
from dbrecords import read_records

LINES = 3000
STRACE = shutil.which("strace")
# The progress line's redraws on a terminal: at most one per interval.
REDRAW_INTERVAL = 0.25
# What strace's stamps, nanoseconds apart and summed, may lose in all.
STAMP_ROUNDING = 0.001


def batch(count):
    return ["ADD|USR|W%05d|N 47~%02d.%03d|W122~00.000|POINT %d" % (k, k % 60, k % 1000, k) for k in range(count)]


class BatchOutput(suite.TempFolderRun):
    prefix = "batch-output-"

    def setUp(self):
        super().setUp()
        self.write("in.txt", batch(LINES))
        self.write("c.ctl", ["Mode=BatchUpdate", "Filename=in.txt", "GO=1"])

    def stored(self):
        return len(read_records(self.path("db50"), "usr"))

    def terminal_writes(self, log):
        """The writes to standard output in strace's log: (seconds since the first traced call
        began, a redraw of the open line) each."""
        writes, now = [], 0.0
        with open(log) as f:
            for line in f:
                found = re.match(r"\s*(?:\d+\s+)?(\d+\.\d+) (.*)", line)
                if not found:
                    continue
                now += float(found.group(1))
                call = re.match(r'write\(1, "(.*)', found.group(2))
                if call:
                    writes.append((now, call.group(1).startswith(r"\r\33[K")))
        return writes

    @unittest.skipUnless(STRACE, "strace is not installed")
    def test_progress_on_a_terminal_is_redrawn_a_few_times_a_second(self):
        # strace stamps each write as it begins (its monotonic clock, as the program's): a
        # redraw's stamp lies past the program's check of its clock, the program's note of its
        # last write lies past that write's stamp, so the stamps are at least as far apart as
        # the program saw them, however slowly either runs.
        log = self.path("writes.log")
        trace = [STRACE, "-f", "-qq", "--relative-timestamps=ns", "-e", "trace=write", "-s", "8", "-o", log]
        self.env["ASAN_OPTIONS"] = (self.env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        code = self.run_headless("brondel", ["-F", "c.ctl"], terminal=True, wrapper=trace)
        self.assertEqual(code, 0, self.err_text)
        text = self.stdout.decode()
        redraws = text.count(suite.REWRITE_LINE)
        writes = self.terminal_writes(log)
        self.assertEqual(sum(redraw for _, redraw in writes), redraws, writes)
        # Each redraw comes a redraw interval after the write before it, but for the last one
        # before a new line or the end, written at once; so never one per line.
        for i, (at, redraw) in enumerate(writes[1:-1], 1):
            if redraw and writes[i + 1][1]:
                self.assertGreaterEqual(at - writes[i - 1][0], REDRAW_INTERVAL - STAMP_ROUNDING, (i, writes))
        self.assertLess(redraws, LINES / 10)
        progress = [line for line in self.out if line.startswith("Processing line")]
        self.assertEqual(progress[-1], "Processing line %d" % LINES)
        self.assertEqual(self.stored(), LINES)

    def test_a_reader_that_goes_away_stops_nothing(self):
        argv = [suite.program("brondel"), "--headless", "-F", "c.ctl"]
        proc = subprocess.Popen(argv, cwd=self.dir, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        for _ in range(3):
            proc.stdout.readline()
        proc.stdout.close()  # as `| head -3` does
        _, err = proc.communicate(timeout=suite.HANG)
        self.assertEqual(proc.returncode, 0, err)
        self.assertEqual(err, b"")
        self.assertEqual(self.stored(), LINES)

    def test_folders_of_killed_runs_go_at_the_next_start(self):
        # What a run killed before its rename leaves: a temporary folder with record files.
        left = self.path("db50.new-Ab12Cd")
        os.mkdir(left)
        self.write("db50.new-Ab12Cd/apts.dta", b"\0" * 1024)
        # While another program makes its folder here (the folder's shared lock), nothing goes.
        holder = os.open(self.dir, os.O_RDONLY | os.O_DIRECTORY)
        try:
            fcntl.flock(holder, fcntl.LOCK_SH)
            self.assertEqual(self.run_headless("brondel", ["-F", "c.ctl"], timeout=300), 0, self.err_text)
            self.assertTrue(os.path.isdir(left))
        finally:
            os.close(holder)
        self.assertEqual(self.run_headless("brondel", ["-F", "c.ctl"], timeout=300), 0, self.err_text)
        self.assertFalse(os.path.exists(left))
        self.assertEqual(sorted(n for n in os.listdir(self.dir) if n.startswith("db50")), ["db50"])


if __name__ == "__main__":
    unittest.main()
