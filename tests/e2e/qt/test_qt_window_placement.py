"""Where windows stand, under a virtual X server (Xvfb), measured from the backend's notes.

Cascade in the manager: its record windows keep a usable size (never smaller than they were,
at least half the document area), lie inside the document area and are stacked so that no
window covers another's title bar; Tile after it still shares the area without overlaps.

The generators' confirmation opens beside the lines it asks the user to check: its rectangle on
the screen meets none of the lines of the operation's details that the listing shows at that
moment, on the first operation (the lines at the top of the listing) and on a later one (the
lines at the bottom of a full listing), on 1600x1000 and 1366x768 screens, and framed by a window
manager where one is installed.

The notes and shots are kept in <build>/qt-screenshots/<test>/ (the confirmations with a picture
of the whole screen beside them, NN-confirm-operation-details-screen.png).

Skipped (with a note) when Xvfb is missing or the programs were built without the Qt backend."""
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import suite
from suite import EXAMPLE_BATCH, answer
from qt.test_qt_brondel import XvfbRun, qt_backend_built, read_png
from qt.test_qt_dialogs_fit import inside, read_geometry
from qt.test_qt_menus import read_menus

SETUP = "Select Required Operation"
CONFIRM = "Confirm Operation Details"


def intersects(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


def child_windows(path):
    """A `menus` note's windows: (document area, [(title, rect, title bar height)]), the child
    windows from the bottom of the stack to its top."""
    area, children = None, []
    for fields in read_menus(path):
        if fields[0] != "icon":
            continue
        rect = tuple(int(v) for v in fields[4].split())
        if fields[3] == "-":
            area = rect
        else:
            children.append((fields[1], rect, int(fields[5])))
    return area, children


class PlacementRun(XvfbRun):
    def shots_name(self):
        return type(self).__name__ + "-" + self.id().split(".")[-1]

    def run_program(self, name, answers, drive):
        self.write("answers.txt", "".join(answers))
        self.write("drive.txt", "\n".join(drive + ["close"]) + "\n")
        env = self.display_env()
        done = subprocess.run([suite.program(name), "--answers", self.path("answers.txt")], cwd=self.dir, env=env,
                              capture_output=True, timeout=suite.HANG)
        err = done.stderr.decode("utf-8", "replace")
        self.assertNotIn("answers:", err)
        self.assertNotIn("driver:", err)
        return done.returncode, err


@unittest.skipUnless(shutil.which("Xvfb"), "Xvfb is not installed")
@unittest.skipUnless(qt_backend_built(suite.program("kestrane")), "kestrane was built without the Qt backend")
class QtCascade(PlacementRun):
    prefix = "qtcascade-"

    def test_cascade_keeps_sizes_and_every_title_bar_in_sight_and_tile_still_shares(self):
        self.write("load.ctl", ["Mode=BatchUpdate", "Filename=" + EXAMPLE_BATCH, "GO=1"])
        self.assertEqual(self.run_headless("brondel", ["-F", "load.ctl"], timeout=300), 0, self.err_text)
        code, err = self.run_program("kestrane", [], [
            "wait 300", "command File/Open INT", "wait 200", "command File/Open NDB", "wait 200",
            "menus opened", "command Window/Cascade", "wait 200", "menus cascaded", "shot cascaded",
            "command Window/Tile", "wait 200", "menus tiled", "shot tiled"])
        self.assertEqual(code, 0, err)
        _, opened = child_windows(os.path.join(self.shots, "opened.menus"))
        area, cascaded = child_windows(os.path.join(self.shots, "cascaded.menus"))
        self.assertEqual(len(cascaded), 3, cascaded)
        before = {title: rect for title, rect, _ in opened}
        for title, (x, y, w, h), bar in cascaded:
            self.assertTrue(inside((x, y, w, h), area), (title, (x, y, w, h), area))
            # Usable: never smaller than before, at least half the area each way.
            self.assertGreaterEqual(w, before[title][2], title)
            self.assertGreaterEqual(h, before[title][3], title)
            self.assertGreaterEqual(w, area[2] // 2, (title, w, area))
            self.assertGreaterEqual(h, area[3] // 2, (title, h, area))
        # No window covers any part of the title bar of a window beneath it.
        for i, (title, (x, y, w, _), bar) in enumerate(cascaded):
            self.assertGreaterEqual(bar, 10, title)
            for above, rect, _ in cascaded[i + 1:]:
                self.assertFalse(intersects((x, y, w, bar), rect), "%r covers the title bar of %r" % (above, title))

        # Tile: every window inside the area, none over another, and the area used.
        _, tiled = child_windows(os.path.join(self.shots, "tiled.menus"))
        self.assertEqual(len(tiled), 3)
        rects = [rect for _, rect, _ in tiled]
        for n, rect in enumerate(rects):
            self.assertTrue(inside(rect, area), (rect, area))
            for other in rects[n + 1:]:
                self.assertFalse(intersects(rect, other), (rect, other))
        self.assertGreaterEqual(sum(w * h for _, _, w, h in rects), area[2] * area[3] * 9 // 10)


class ConfirmBesideItsLines:
    """The test, run on each screen size below."""
    prefix = "qtconfirm-"

    def test_confirmation_covers_none_of_the_lines_it_asks_about(self):
        # A listing longer than the window: the second confirmation's lines are at its bottom.
        self.write("batch.txt", b"".join(b"DEL|USR|P%03d\r\n" % i for i in range(1, 80)))
        batch = answer(SETUP, "OK", Mode="Perform a Batch Update of ISAM DB", Filename="batch.txt", Listing="1")
        code, err = self.run_program("brondel", [batch, answer(CONFIRM, "GO"), batch, answer(CONFIRM, "Cancel"),
                                                 answer(SETUP, "Cancel")],
                                     ["wait 200", "command File/Setup..."])
        self.assertEqual(code, 3, err)  # the last operation was not done
        notes = sorted(n for n in os.listdir(self.shots) if re.match(r"\d\d-confirm-operation-details\.geom$", n))
        self.assertEqual(len(notes), 2, sorted(os.listdir(self.shots)))
        for note in notes:
            g = read_geometry(os.path.join(self.shots, note))
            self.assertTrue(inside(g["window"], g["screen"]), (note, g["window"], g["screen"]))
            # The operation's details: from the last banner line of the listing to its end.
            texts = sorted(g["texts"], key=lambda t: t[0][1])
            start = max(i for i, (_, text) in enumerate(texts) if text.strip().startswith("*************"))
            details = texts[start:]
            self.assertIn("CLICK THE 'GO' BUTTON WHEN READY", [text.strip() for _, text in details], note)
            covered = [text for rect, text in details if intersects(rect, g["window"])]
            self.assertEqual(covered, [], "%s: the confirmation at %s covers lines it asks about" % (note, g["window"]))
            # The picture of the screen as it was.
            width, height, _ = read_png(os.path.join(self.shots, note[:-5] + "-screen.png"))
            self.assertEqual("%dx%d" % (width, height), self.screen_size)


@unittest.skipUnless(shutil.which("Xvfb"), "Xvfb is not installed")
@unittest.skipUnless(qt_backend_built(suite.program("brondel")), "brondel was built without the Qt backend")
class QtConfirm1600x1000(ConfirmBesideItsLines, PlacementRun):
    screen_size = "1600x1000"


@unittest.skipUnless(shutil.which("Xvfb"), "Xvfb is not installed")
@unittest.skipUnless(qt_backend_built(suite.program("brondel")), "brondel was built without the Qt backend")
class QtConfirm1366x768(ConfirmBesideItsLines, PlacementRun):
    screen_size = "1366x768"



@unittest.skipUnless(shutil.which("Xvfb"), "Xvfb is not installed")
@unittest.skipUnless(shutil.which("openbox"), "no window manager (openbox) is installed")
@unittest.skipUnless(qt_backend_built(suite.program("brondel")), "brondel was built without the Qt backend")
class QtConfirm1366x768Framed(ConfirmBesideItsLines, PlacementRun):
    """With a window manager that frames the windows: the frame's title bar takes room too."""
    screen_size = "1366x768"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # As on a desktop, the window manager runs before the program starts: openbox runs its
        # start-up command once it manages the screen.
        folder = tempfile.mkdtemp(prefix="openbox-")
        ready = os.path.join(folder, "ready")
        cls.wm = subprocess.Popen(["openbox", "--startup", "touch " + ready], env=dict(os.environ, DISPLAY=cls.x.display),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + suite.HANG
        try:
            while not os.path.exists(ready) and cls.wm.poll() is None and time.monotonic() < deadline:
                time.sleep(0.02)
            started = os.path.exists(ready)
        finally:
            shutil.rmtree(folder)
        if not started:
            cls.wm.kill()
            cls.x.stop()
            raise RuntimeError("openbox did not start on %s" % cls.x.display)

    @classmethod
    def tearDownClass(cls):
        cls.wm.terminate()
        cls.wm.wait(timeout=suite.HANG)
        super().tearDownClass()


if __name__ == "__main__":
    unittest.main()
