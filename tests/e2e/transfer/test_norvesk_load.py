"""Norvesk reading a long track (10,001 packets) out of its emulated unit while other processes
keep every processor busy: the reader thread, far ahead of a user interface that is often
descheduled, fills the read ring, waits there for the user interface and goes on; every read
completes and the file holds the unit's track as it was sent."""
import os
import subprocess
import sys
import unittest

import garfixtures as g
from transfer.test_norvesk import NorveskRun, gar_file

UNIT = 364
POINTS = 10000
READS = 3


def track():
    return [(99, g.track_header("ACTIVE LOG"))] + [
        (34, g.newer_track_point(47.0 + i / 100000, -122.0 + i / 50000, 86400 * 5000 + i, 100.0 + i % 500, i == 0))
        for i in range(POINTS)]


class LongReadUnderLoad(NorveskRun):
    prefix = "e2e-norvesk-load-"

    def load_every_processor(self):
        """Busy processes, two for each processor this run may use, until the test ends."""
        for _ in range(2 * len(os.sched_getaffinity(0))):
            proc = subprocess.Popen([sys.executable, "-c", "while True: pass"])
            self.addCleanup(proc.wait)
            self.addCleanup(proc.kill)

    def test_a_long_track_read_completes_with_every_processor_busy(self):
        self.write("H_track.gar", gar_file(UNIT, track(), end=6))
        self.load_every_processor()
        for n in range(READS):
            with self.subTest(read=n):
                if os.path.exists(self.path("track.gar")):
                    os.remove(self.path("track.gar"))
                code = self.norvesk(UNIT, "-M1", "-D6", "-Ftrack.gar")
                self.assertEqual(code, 0, "\n".join(self.out[-5:]) + self.err_text)
                self.assertIn("Transfer Complete", self.out)
                self.assertEqual(self.read("track.gar"), self.read("H_track.gar"))


if __name__ == "__main__":
    unittest.main()
