"""Kestrane at the desk, in its Qt windows under a virtual X server (Xvfb) with a 1366x768 screen:
the intersections list loads to its end with no input (the first statement sees it whole); the
arrow keys move the selection and Enter changes the selected intersection, a double click the
one clicked; Ctrl+P prints; a country filter set is cleared by the Country list's first row;
the airports' runway dialog stands on the screen with OK and Cancel on it, without scrolling.

Skipped (with a note) when Xvfb is missing or kestrane was built without the Qt backend."""
import os
import shutil
import subprocess
import unittest

import suite
from suite import answer
from qt.test_qt_brondel import XvfbRun, qt_backend_built, read_drawn_texts
from qt.test_qt_dialogs_fit import inside, read_geometry
from qt.test_qt_first_operation import read_states

BIN = suite.program("kestrane")
PRINT, CHANGE, FILTERS = 57607, 32800, 32806
RUNWAY = "Add or Change an Airport Runway"
ALL_COUNTRIES = "(All countries)"  # the Country list's first row


def idents(n, first):
    """n five-letter idents from `first` on, in ident order."""
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    return [first + letters[i // 676 % 26] + letters[i // 26 % 26] + letters[i % 26] for i in range(n)]


@unittest.skipUnless(shutil.which("Xvfb"), "Xvfb is not installed")
@unittest.skipUnless(qt_backend_built(BIN), "kestrane was built without the Qt backend")
class QtKestraneDesk(XvfbRun):
    screen_size = "1366x768"
    ctest_time_limit = 1200
    prefix = "qtkestrane-desk-"

    def setUp(self):
        super().setUp()
        # The example, and more intersections than a list holds: Canadian ones first in ident
        # order, then US ones.
        self.ca, self.us = idents(800, "AA"), idents(1500, "QU")
        batch = ["ADD|INT|%s|US|N47%02d00|W122%02d00" % (i, n % 60, n % 60) for n, i in enumerate(self.us)]
        batch += ["ADD|INT|%s|CA-CANADA|N49%02d00|W123%02d00" % (i, n % 60, n % 60) for n, i in enumerate(self.ca)]
        self.write("extra.txt", "\r\n".join(batch) + "\r\n")
        shutil.copy(suite.EXAMPLE_BATCH, self.path("start.txt"))
        for name in ("start.txt", "extra.txt"):
            self.write("load.ctl", "Line=1\r\nMode=BatchUpdate\r\nFilename=%s\r\nListing=1\r\nGO=1\r\n" % name)
            self.assertEqual(self.run_headless("brondel", ["-F", "load.ctl"], timeout=600), 0, self.err_text)

    def kestrane(self, args, drive, answers):
        self.write("answers.txt", "".join(answers))
        self.write("drive.txt", "\n".join(drive + ["close"]) + "\n")
        env = self.display_env()
        done = subprocess.run([BIN, "--answers", self.path("answers.txt")] + args, cwd=self.dir, env=env,
                              capture_output=True, timeout=suite.HANG)
        err = done.stderr.decode("utf-8", "replace")
        self.assertNotIn("answers:", err)
        self.assertNotIn("driver:", err)
        self.assertEqual(done.returncode, 0, err)

    def shot(self, name):
        return [t[4] for t in read_drawn_texts(os.path.join(self.shots, name + ".txt"))]

    def journal(self):
        with open(self.path("upd_bat.txt"), "rb") as f:
            return [l for l in f.read().decode("latin-1").split("\r\n") if l and not l.startswith("//")]

    def test_list_keys_filters_and_runway_dialog(self):
        pdf = self.path("ints.pdf")
        changed = lambda: answer("Change a Waypoint", "OK", Latitude="N 47~59.000")
        self.kestrane(
            ["-VI"],
            # The first statement runs once the program waits for the user: the window system
            # drew the list meanwhile, which is no input, and the list went on loading to its end.
            ["states early",
             "key Down", "key Down", "key Down", "key Up", "states selected", "key Enter", "wait 200",
             'click "%s" double' % self.ca[5], "wait 200",
             "key Ctrl+P", "wait 300",
             "command %d" % FILTERS, "wait 300", "shot us",
             "command %d" % FILTERS, "wait 300", "shot all",
             "command 32771", "wait 300", 'click "KBFI"', "command 32833", "wait 300"],
            [changed(), changed(),
             answer("Print", "OK", File_name=pdf),
             answer("Filters Setup", "OK", Country="UNITED STATES-US"),
             answer("Filters Setup", "OK", Country=ALL_COUNTRIES),
             answer(RUNWAY, "Cancel")])

        early = read_states(os.path.join(self.shots, "early.states"))
        self.assertIn(("Intersections Database", "Intersections Database"), early["titles"])
        self.assertEqual(early[PRINT][:2], (True, True), "Print on once the list is whole")
        self.assertEqual(early[CHANGE][:2], (False, False), "nothing selected yet")
        selected = read_states(os.path.join(self.shots, "selected.states"))
        self.assertEqual(selected[CHANGE][:2], (True, True), "the keys selected a line")

        # Down three times and Up once: the second line; then the double-clicked one. A change
        # is journaled as the record's deletion and its addition.
        changes = [l.split("|")[2] for l in self.journal() if l.startswith("ADD|INT|")]
        self.assertEqual(changes, [self.ca[1], self.ca[5]], self.journal())
        with open(pdf, "rb") as f:
            self.assertEqual(f.read(5), b"%PDF-")

        # The country filter set, then cleared again by the first row: the Canadian ones back.
        us = [t for t in self.shot("us") if t.strip()]
        every = [t for t in self.shot("all") if t.strip()]
        self.assertTrue(us and not any(t.startswith("AA") for t in us), us[:5])
        self.assertEqual([t[:5] for t in every[:3]], self.ca[:3])

        # The runway dialog at 1366x768: on the screen whole, OK and Cancel on it.
        notes = [n for n in os.listdir(self.shots) if n.endswith(".geom") and "runway" in n]
        self.assertEqual(len(notes), 1, sorted(os.listdir(self.shots)))
        g = read_geometry(os.path.join(self.shots, notes[0]))
        self.assertEqual(g["screen"][3] <= 768, True, g["screen"])
        self.assertTrue(inside(g["window"], g["screen"]), (g["window"], g["screen"]))
        self.assertLessEqual(g["window"][3], 700, "laid out to fit without scrolling")
        buttons = {text for rect, text in g["buttons"] if inside(rect, g["screen"])}
        self.assertTrue({"OK", "Cancel"} <= buttons, g["buttons"])


if __name__ == "__main__":
    unittest.main()
