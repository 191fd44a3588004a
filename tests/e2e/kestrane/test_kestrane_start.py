"""Kestrane's start and its list work, headless: a start that opens every window and edits
nothing leaves every record file's bytes and modification time as they were (a read-only look
at a database, and backups that copy nothing again); a point added to a route is selected, so
that Chg Title acts on its route at once, and a title typed in lower case is kept in capitals;
the keys select, Enter and a double click run the selected line's command."""
import os
import unittest

import suite
from kestrane.test_kestrane import KestraneRun

OPEN = {"A": 32771, "I": 32772, "N": 32773, "V": 32774, "U": 32775, "R": 32776}
ADD, CHANGE = 32799, 32800
PAST = 1_000_000_000  # 2001: older than any start


def record_files(folder):
    return sorted(n for n in os.listdir(folder) if n.endswith((".dta", ".dtx")))


class Start(KestraneRun):
    def test_start_leaves_record_files_as_they_were(self):
        self.load()
        db = os.path.join(self.run_dir, "db50")
        before = {}
        for name in record_files(db):
            path = os.path.join(db, name)
            os.utime(path, (PAST, PAST))
            with open(path, "rb") as f:
                before[name] = (f.read(), os.stat(path).st_mtime_ns)
        self.assertGreaterEqual(len([n for n in before if n.endswith(".dta")]), 11)
        drive = ["command %d" % OPEN[k] for k in "INVUR"] + ["key F2", "close"]
        answers = suite.answer("Filters Setup", "Cancel")
        self.assertEqual(self.kestrane(["-c", "US"], drive, answers), 0, self.err_text)
        after = {}
        for name in record_files(db):
            path = os.path.join(db, name)
            with open(path, "rb") as f:
                after[name] = (f.read(), os.stat(path).st_mtime_ns)
        self.assertEqual(sorted(after), sorted(before))
        changed = [n for n in before if after[n] != before[n]]
        self.assertEqual(changed, [])


class ListWork(KestraneRun):
    def test_added_route_point_is_selected(self):
        self.load()
        answers = (suite.answer("Add Waypoint to Route", "OK", Route_Number="3", Waypoint_Type="APT",
                                Identifier="KBFI", Country_Code="US")
                   + suite.answer("Change Route Title", "OK", Title="lake trip"))
        drive = ["command %d" % OPEN["R"], "command %d" % ADD, "command %d" % CHANGE, "shot routes", "close"]
        self.assertEqual(self.kestrane(["-r"], drive, answers), 0, self.err_text)
        self.assertEqual([e for e in self.err if e.startswith("answers:")], [])
        routes = self.lines("routes")
        self.assertIn("Route #3 LAKE TRIP", [t[5:].strip() for t in routes], routes)

    def test_keys_enter_and_double_click(self):
        batch = ["ADD|INT|QQ%03d|US|N4700%02d|W12200%02d" % (n, n % 60, n % 60) for n in range(60)]
        self.load(batch)
        change = lambda: suite.answer("Change a Waypoint", "OK", Latitude="N 47~59.000")
        drive = ["command %d" % OPEN["I"], "key F2", "key Down", "key Down", "key PageDown", "key Up", "key Enter",
                 'click "QQ007" double', "close"]
        answers = suite.answer("Filters Setup", "OK", Icao_Filter="QQ") + change() + change()
        self.assertEqual(self.kestrane([], drive, answers), 0, self.err_text)
        self.assertNotIn("driver:", self.err_text)
        with open(os.path.join(self.run_dir, "upd_bat.txt"), "rb") as f:
            journal = [l for l in f.read().decode("latin-1").split("\r\n") if l.startswith("ADD|INT|")]
        # Down, Down, a page down (one window less a line) and Up: line 1 + page - 1.
        page = 600 // 16 - 1
        self.assertEqual([l.split("|")[2] for l in journal], ["QQ%03d" % page, "QQ007"], journal)


if __name__ == "__main__":
    unittest.main()
