"""Every program's main window under a virtual X server (Xvfb), every menu opened in turn: each
menu entry and toolbar button has its text (never empty, never a "#id" stand-in) and its
status-line text, each toolbar button has its tip and is in a menu too, every window shows the
program's own icon, and the child windows lie wholly inside the main window. The manager's and
the viewer's record windows bring their own menus: each is opened and walked as well. The notes
and shots are kept in <build>/qt-screenshots/<test>/.

Skipped (with a note) when Xvfb is missing or the programs were built without the Qt backend."""
import os
import shutil
import subprocess
import unittest

import suite
from suite import EXAMPLE_BATCH, answer
from qt.test_qt_brondel import XvfbRun, qt_backend_built

GENERATORS = ["brondel", "quenmar", "pelmora", "tessily", "sovrick", "dallowen", "fulmaro"]
# What each program shows at start that the user dismisses, before its main window waits.
START_ANSWERS = dict(
    {g: [answer("Select Required Operation", "Cancel")] for g in GENERATORS},
    wistrel=[answer("*", "Cancel")],
    norvesk=[answer("*", "Cancel")],
    celvane=[],
    trevossa=[answer("*", "Cancel")],
    gindral=[],
)
# The record windows of the manager, opened from its File menu: each has menus of its own.
KESTRANE_WINDOWS = ["Open APT", "Open INT", "Open NDB", "Open VOR", "Open USR", "Open RTE"]


def read_menus(path):
    """The lines of a `menus` note: (kind, where/title, fields...)."""
    with open(path, encoding="utf-8") as f:
        return [line.split("\t") for line in f.read().splitlines() if line]


@unittest.skipUnless(shutil.which("Xvfb"), "Xvfb is not installed")
@unittest.skipUnless(qt_backend_built(suite.program("kestrane")), "the programs were built without the Qt backend")
class QtMenus(XvfbRun):
    # Long under the sanitizers on a busy 2-core machine: only a hang reaches this limit.
    ctest_time_limit = 2400
    prefix = "qtmenus-"

    def run_program(self, name, drive, answers=(), cwd=None):
        """Runs the program in its window until the driver closes it; the text of its standard
        error."""
        switches = self.write_answers(list(answers), name + "-answers.txt") if answers else []
        if switches:
            switches[1] = self.path(switches[1])
        self.write(name + "-drive.txt", "\n".join(drive) + "\n")
        env = suite.window_env(self.env, None, self.x.display, SUITE_QT_SHOTS=os.path.join(self.shots, name),
                               SUITE_QT_DRIVE=self.path(name + "-drive.txt"))
        work = cwd or self.path(name)
        os.makedirs(work, exist_ok=True)
        done = subprocess.run([suite.program(name)] + switches, cwd=work, env=env, capture_output=True, timeout=suite.HANG)
        err = done.stderr.decode("utf-8", "replace")
        self.assertEqual(done.returncode, 0, name + ": " + err)
        self.assertNotIn("driver:", err, name)
        self.assertNotIn("answers:", err, name)
        # Qt finds the runtime folder the program gives it.
        self.assertNotIn("XDG_RUNTIME_DIR", err, name)
        return err

    def check_note(self, program, note):
        """The checks of one `menus` note; the failures as texts."""
        lines = read_menus(os.path.join(self.shots, program, note + ".menus"))
        faults = []
        menu_ids = set()
        toolbar = []
        icons = []
        for fields in lines:
            kind = fields[0]
            if kind == "icon":
                icons.append(fields)
                continue
            where, ident, text, tip, status = fields[1:6]
            label = "%s %s [%s] %r" % (program, note, kind, where or text)
            if not text.strip() or text.lstrip("&").startswith("#"):
                faults.append(label + ": no text (%r)" % text)
            if not status.strip():
                faults.append(label + ": no status-line text")
            if kind == "menu":
                menu_ids.add(ident)
            else:
                toolbar.append(ident)
                if not tip.strip() or tip.startswith("#"):
                    faults.append(label + ": no tip")
        for ident in toolbar:
            # In the airports window the toolbar's Add, Change and Delete act on the selected
            # line's part: the Edit menu names each of those commands on its own.
            if program == "kestrane" and note == "apt" and ident in ("32799", "32800", "32801"):
                continue
            if ident not in menu_ids:
                faults.append("%s %s: toolbar command %s is in no menu" % (program, note, ident))
        self.assertTrue(icons, program)
        for fields in icons:
            if fields[2] != "1":
                faults.append("%s %s: window %r shows no icon of the program" % (program, note, fields[1]))
            if fields[3] == "0":
                faults.append("%s %s: window %r reaches out of the main window" % (program, note, fields[1]))
        return lines, faults

    def test_every_menu_entry_and_button_has_its_text(self):
        faults = []
        walked = {}
        for name in GENERATORS + ["wistrel", "norvesk", "celvane", "trevossa", "gindral"]:
            if not qt_backend_built(suite.program(name)):
                continue
            self.run_program(name, ["wait 300", "menus main", "shot main", "close"], START_ANSWERS[name])
            lines, found = self.check_note(name, "main")
            walked[name] = lines
            faults += found

        # The manager and the viewer on the example database.
        self.write("load.ctl", ["Mode=BatchUpdate", "Filename=" + EXAMPLE_BATCH, "GO=1"])
        self.assertEqual(self.run_headless("brondel", ["-F", "load.ctl"], timeout=300), 0, self.err_text)
        drive = ["wait 300"]
        for n, window in enumerate(KESTRANE_WINDOWS):
            if n:
                drive.append("command File/" + window)
            drive += ["wait 200", "menus " + window.split()[1].lower()]
        self.run_program("kestrane", drive + ["shot windows", "close"], cwd=self.dir)
        for window in KESTRANE_WINDOWS:
            note = window.split()[1].lower()
            lines, found = self.check_note("kestrane", note)
            walked["kestrane " + note] = lines
            faults += found
        self.run_program("ambrelo", ["wait 500", "menus main", "shot main", "close"], cwd=self.path("db50"))
        lines, found = self.check_note("ambrelo", "main")
        walked["ambrelo"] = lines
        faults += found
        self.assertEqual(faults, [])

        # The manager's airports window: its Edit menu in the order of its commands, the first
        # runway and frequency of an airport among them; the other windows' Add, Change, Delete.
        def entries(note, menu):
            return [f[3] for f in walked[note] if f[0] == "menu" and f[1].startswith(menu + "/")]
        self.assertEqual(entries("kestrane apt", "&Edit"),
                         ["&Add APT", "&Chg APT", "&Del APT", "Add &RWY", "Chg RWY", "Del RWY",
                          "Add &FRQ", "Chg FRQ", "Del FRQ"])
        self.assertEqual(entries("kestrane int", "&Edit"), ["&Add INT", "&Chg INT", "&Del INT"])
        self.assertEqual(entries("kestrane rte", "&Edit"), ["&Add RTE", "Chg &Title", "&Del RTE"])
        # The toolbars' buttons and their tips as the programs name them.
        def buttons(note):
            return [(f[3], f[4]) for f in walked[note] if f[0] == "toolbar"]
        self.assertEqual(buttons("ambrelo"), [("Previous", "Previous"), ("Number", "Number"), ("Next", "Next"),
                                              ("Print", "Print")])
        self.assertEqual(buttons("kestrane apt")[6:],
                         [("Add", "Add a Waypoint"), ("Change", "Change a Waypoint"), ("Delete", "Delete a Waypoint"),
                          ("Print", "Print"), ("About", "About")])
        self.assertEqual([b[0] for b in buttons("wistrel")], ["Setup Comms", "STOP/RESET", "Print", "About"])
        # A multi-document program's Window menu: the arrangements and the list of its windows.
        window = entries("kestrane rte", "&Window")
        self.assertEqual(window[:4], ["&New Window", "&Cascade", "&Tile", "&Arrange Icons"])
        self.assertEqual([w.split(" ", 1)[1] for w in window[4:]],
                         ["Airports Database", "Intersections Database", "NDBs Database", "VORs Database",
                          "USR Waypoints Database", "Routes Database"])
        self.assertEqual(len(entries("ambrelo", "&Window")), 4 + 15)


if __name__ == "__main__":
    unittest.main()
