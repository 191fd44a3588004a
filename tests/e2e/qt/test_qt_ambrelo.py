"""Ambrelo in its Qt window backend under a virtual X server (Xvfb): the fifteen record windows
open tiled on the example database, each drawing its record; the Right key moves the active
airport window to the next record. The shots are kept in <build>/qt-screenshots/<test>/.

Skipped (with a note) when Xvfb is missing or ambrelo was built without the Qt backend."""
import shutil
import subprocess
import unittest

import suite
from suite import EXAMPLE_BATCH
from qt.test_qt_brondel import (XvfbRun, dark_pixels, qt_backend_built, read_drawn_texts,
                             read_png)

BIN = suite.program("ambrelo")
NUMBER_LABELS = ["asno", "csno", "fsno", "isno", "nsno", "bsno", "rsno", "vsno", "usno", "rcsno", "psno",
                 "lsno", "wsno", "wpsno", "rtsno"]


@unittest.skipUnless(shutil.which("Xvfb"), "Xvfb is not installed")
@unittest.skipUnless(qt_backend_built(BIN), "ambrelo was built without the Qt backend")
class QtAmbrelo(XvfbRun):
    prefix = "qtambrelo-"

    def test_fifteen_tiled_windows_and_the_next_record(self):
        self.write("load.ctl", ["Mode=BatchUpdate", "Filename=" + EXAMPLE_BATCH, "GO=1"])
        self.assertEqual(self.run_headless("brondel", ["-F", "load.ctl"], timeout=300), 0, self.err_text)
        self.write("drive.txt", "wait 1000\nshot tiled\nkey Right\nwait 500\nshot next\nclose\n")
        env = self.display_env()
        done = subprocess.run([BIN], cwd=self.path("db50"), env=env, capture_output=True, timeout=suite.HANG)
        err = done.stderr.decode("utf-8", "replace")
        self.assertEqual(done.returncode, 0, err)
        self.assertNotIn("driver:", err)

        drawn = read_drawn_texts(self.shot("tiled.txt"))
        numbers = [d for d in drawn if d[4].split(" ")[0] in NUMBER_LABELS]
        self.assertEqual(sorted(d[4].split(" ")[0] for d in numbers), sorted(NUMBER_LABELS))
        # Tiled: the windows stand side by side and one above the other, none on another.
        self.assertGreater(len({d[0] for d in numbers}), 2)
        self.assertGreater(len({d[1] for d in numbers}), 2)
        self.assertEqual(len({(d[0], d[1]) for d in numbers}), 15)
        width, height, rows = read_png(self.shot("tiled.png"))
        for x, y, w, h, text in numbers:
            self.assertGreater(dark_pixels(rows, x, y, w, h), 4, text)
        self.assertIn("asno     0", [d[4] for d in drawn])
        after = [d[4] for d in read_drawn_texts(self.shot("next.txt"))]
        self.assertIn("asno     1", after)
        self.assertIn("vsno     0", after)


if __name__ == "__main__":
    unittest.main()
