"""Every program's dialogs on a 1366x768 screen, under a virtual X server (Xvfb): each program's
menus are read, then every command that opens a window ("..." entries, Print Preview, the
manager's Edit commands) is picked and every window that opens is answered with Cancel. The
backend notes where each answered window and its buttons stand on the screen (NAME.geom beside
its shot): every window lies on the screen and every one of its buttons can be reached. The
generators' setup also opens its Browse, Title and Filters windows, the compile filters and the
confirmation. The notes and shots are kept in <build>/qt-screenshots/<test>/.

Skipped (with a note) when Xvfb is missing or the programs were built without the Qt backend."""
import os
import shutil
import subprocess
import unittest

import suite
from suite import EXAMPLE_BATCH, answer
from qt.test_qt_brondel import XvfbRun, qt_backend_built
from qt.test_qt_menus import GENERATORS, KESTRANE_WINDOWS, START_ANSWERS, read_menus

SETUP = "Select Required Operation"
# Answers enough for every window a program opens in the sweep.
CANCEL_ALL = [answer("*", "Cancel")] * 80


def read_geometry(path):
    """A window's note: {"screen": rect, "window": rect, "buttons": [(rect, text)], "views": [rect],
    "texts": [(rect, text)]}."""
    note = {"buttons": [], "views": [], "texts": []}
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            fields = line.split("\t")
            rect = tuple(int(v) for v in fields[1].split())
            if fields[0] == "button":
                note["buttons"].append((rect, fields[2] if len(fields) > 2 else ""))
            elif fields[0] == "view":
                note["views"].append(rect)
            elif fields[0] == "text":
                note["texts"].append((rect, "\t".join(fields[2:])))
            else:
                note[fields[0]] = rect
    return note


def inside(rect, area):
    x, y, w, h = rect
    ax, ay, aw, ah = area
    return x >= ax and y >= ay and x + w <= ax + aw and y + h <= ay + ah


def window_commands(lines):
    """Paths of the menu commands of a `menus` note that open a window, enabled as shown."""
    paths = []
    for fields in lines:
        if fields[0] != "menu" or fields[6] != "1":
            continue
        text = fields[3].split("\\t")[0].replace("&", "")
        if text.endswith("...") or text == "Print Preview":
            if text.startswith("Exit"):
                continue
            paths.append(fields[1].split("\\t")[0].replace("&", ""))
    return paths


@unittest.skipUnless(shutil.which("Xvfb"), "Xvfb is not installed")
@unittest.skipUnless(qt_backend_built(suite.program("kestrane")), "the programs were built without the Qt backend")
class QtDialogsFit(XvfbRun):
    screen_size = "1366x768"
    # Long under the sanitizers on a busy 2-core machine: only a hang reaches this limit.
    ctest_time_limit = 2400
    prefix = "qtfit-"

    def run_program(self, name, note, drive, answers, cwd=None):
        """Runs the program in its window with the statements and answers; the shots' folder."""
        shots = os.path.join(self.shots, name, note)
        self.write("%s-%s-answers.txt" % (name, note), "".join(answers))
        self.write("%s-%s-drive.txt" % (name, note), "\n".join(drive + ["close"]) + "\n")
        env = suite.window_env(self.env, None, self.x.display, SUITE_QT_SHOTS=shots,
                               SUITE_QT_DRIVE=self.path("%s-%s-drive.txt" % (name, note)))
        work = cwd or self.path(name)
        os.makedirs(work, exist_ok=True)
        subprocess.run([suite.program(name), "--answers", self.path("%s-%s-answers.txt" % (name, note))],
                       cwd=work, env=env, capture_output=True, timeout=suite.HANG)
        return shots

    def faults_of(self, name, shots):
        """The windows answered in a run (their notes' names) and what lies off the screen."""
        seen, faults = [], []
        for note in sorted(n for n in os.listdir(shots) if n.endswith(".geom")):
            g = read_geometry(os.path.join(shots, note))
            seen.append(note[:-5])
            where = "%s %s" % (name, note[:-5])
            if not inside(g["window"], g["screen"]):
                faults.append("%s: window %s off the screen %s" % (where, g["window"], g["screen"]))
            for rect, text in g["buttons"]:
                if not inside(rect, g["screen"]):
                    faults.append("%s: button %r at %s off the screen" % (where, text, rect))
        return seen, faults

    def sweep(self, name, menus_drive, answers, extra_drive=(), cwd=None, notes=("main",)):
        """Reads the program's menus, then opens each window command's window; the windows seen
        and the faults."""
        menus = self.run_program(name, "menus", menus_drive, answers, cwd)
        drive = ["wait 300"] + list(extra_drive)
        for note in notes:
            for path in window_commands(read_menus(os.path.join(menus, note + ".menus"))):
                if ("command " + path) not in drive:
                    drive += ["command " + path, "wait 100"]
        shots = self.run_program(name, "windows", drive, answers, cwd)
        return self.faults_of(name, shots)

    def test_every_dialog_fits_a_1366x768_screen_with_its_buttons_on_it(self):
        faults, seen = [], {}
        self.write("sua.txt", "x\r\n")
        self.write("batch.txt", "DEL|USR|P01\r\n")
        for name in GENERATORS:
            if not qt_backend_built(suite.program(name)):
                continue
            os.makedirs(self.path(name), exist_ok=True)
            for f in ("sua.txt", "batch.txt"):
                shutil.copy(self.path(f), self.path(name, f))
            # The setup's own windows first: Browse, Title, Filters, the compile filters and
            # the confirmation; then the menus' windows.
            setup = [answer(SETUP, "Browse->", Mode="Perform a Batch Update of ISAM DB"),
                     answer("*", "Cancel"),
                     answer(SETUP, "Title", Mode="Create Image File from ISAM Database"),
                     answer("*", "Cancel"),
                     answer(SETUP, "Filters", Mode="List Selected Image File Section"),
                     answer("*", "Cancel"),
                     answer(SETUP, "OK", Mode="Create Image File from ISAM Database", Filename="new.img"),
                     answer("*", "Cancel"),
                     answer(SETUP, "OK", Mode="Perform a Batch Update of ISAM DB", Filename="batch.txt"),
                     answer("Confirm", "Cancel")]
            got, found = self.sweep(name, ["wait 300", "menus main"], setup + CANCEL_ALL)
            seen[name] = got
            faults += found
        for name in ["wistrel", "norvesk", "celvane", "trevossa", "gindral"]:
            if not qt_backend_built(suite.program(name)):
                continue
            got, found = self.sweep(name, ["wait 300", "menus main"], CANCEL_ALL)
            seen[name] = got
            faults += found

        # The manager and the viewer on the example database; the manager's Edit windows on an
        # airport and its runway.
        self.write("load.ctl", ["Mode=BatchUpdate", "Filename=" + EXAMPLE_BATCH, "GO=1"])
        self.assertEqual(self.run_headless("brondel", ["-F", "load.ctl"], timeout=300), 0, self.err_text)
        menus_drive = ["wait 300"]
        for n, window in enumerate(KESTRANE_WINDOWS):
            if n:
                menus_drive.append("command File/" + window)
            menus_drive += ["wait 200", "menus " + window.split()[1].lower()]
        edits = ["command View/Filters", "wait 300", 'click "KBFI"', "command Edit/Chg APT", "wait 100",
                 "command Edit/Add APT", "wait 100", "command Edit/Add RWY", "wait 100", "command Edit/Add FRQ",
                 "wait 100", 'click "14L-32R"', "command Edit/Chg RWY", "wait 100"]
        for window in KESTRANE_WINDOWS[1:]:
            kind = window.split()[1]
            edits += ["command File/" + window, "wait 200", "command Edit/Add " + kind, "wait 100"]
        kestrane_answers = [answer("Filters Setup", "OK", Icao_Filter="KBFI")] + CANCEL_ALL
        got, found = self.sweep("kestrane", menus_drive, kestrane_answers, edits, cwd=self.dir, notes=("apt",))
        seen["kestrane"] = got
        faults += found
        got, found = self.sweep("ambrelo", ["wait 500", "menus main"], CANCEL_ALL, cwd=self.path("db50"))
        seen["ambrelo"] = got
        faults += found

        self.assertEqual(faults, [])
        # The sweep reached the windows it means to check.
        def reached(name, stem):
            return any(s.split("-", 1)[1].startswith(stem) for s in seen.get(name, []))
        for stem in ["select-required-operation", "select-batch-update-file", "title-page", "listing-filters",
                     "optional-filters-for-image-creation", "confirm-operation-details", "program-debug-trace",
                     "print", "print-setup", "font"]:
            self.assertTrue(reached("brondel", stem), (stem, seen["brondel"]))
        for stem in ["filters-setup", "add-a-waypoint", "add-or-change-an-airport-runway", "add-a-frequency"]:
            self.assertTrue(reached("kestrane", stem), (stem, seen["kestrane"]))
        self.assertTrue(all(seen[name] for name in seen), seen)


if __name__ == "__main__":
    unittest.main()
