"""Kestrane's Edit menu in its Qt windows (Qt's offscreen platform), through the real dialogs
as a user goes: a new airport, its first runway and its first frequency; a change of a runway
and of an airport that the batch update loaded (3709 ft and 21 ft, which the dialogs would
refuse typed anew on this database) that leaves them as they are; the new airport's deletion.
The journal gets a line for each change, and replayed by brondel into a copy of the database
before the edits it gives the same records.

Skipped when kestrane was built without the Qt backend."""
import os
import shutil
import subprocess
import unittest

import dbcompare
import suite
from suite import TempFolderRun, answer
from qt.test_qt_brondel import SHOTS_ROOT, qt_backend_built

BIN = suite.program("kestrane")
RUNWAY = "Add or Change an Airport Runway"


def only(ident):
    """The Filters Setup answer that lists the airports whose ident starts so."""
    return answer("Filters Setup", "OK", Icao_Filter=ident)


@unittest.skipUnless(qt_backend_built(BIN), "kestrane was built without the Qt backend")
class QtKestraneEdit(TempFolderRun):
    prefix = "qtkestrane-edit-"

    def brondel(self, folder, batch):
        with open(self.path(folder, "load.ctl"), "w") as f:
            f.write("Line=1\r\nMode=BatchUpdate\r\nFilename=%s\r\nListing=1\r\nGO=1\r\n" % batch)
        self.assertEqual(self.run_headless("brondel", ["-F", "load.ctl"], cwd=self.path(folder), timeout=300), 0,
                         self.err_text)
        return [line for line in self.out if "|" in line]

    def test_first_runway_and_frequency_untouched_length_and_delete(self):
        shutil.copytree(suite.EXAMPLES_DIR, self.path("examples"))
        for db in ("A", "B"):
            os.mkdir(self.path(db))
            self.brondel(db, "../examples/puget_bat.txt")
        shots = os.path.join(SHOTS_ROOT, self.id().split(".")[-1])
        shutil.rmtree(shots, ignore_errors=True)

        answers = [
            only("KXQ"),
            answer("Add a Waypoint", "OK", ICAO_Locator_Code="KXQ1", Country="UNITED STATES-US",
                   Latitude="N 47~20.000", Longitude="W122~20.000", Facility="QT FIELD", City="QTVILLE",
                   Height="450", Fuel="JA"),
            answer(RUNWAY, "OK", Runway="16", Length="3000", Width="60", Surface="turf", Lighting="no lts"),
            answer("Add a Frequency", "OK", Type="Unicom", Frequency="122.80"),
            only("KBFI"),
            # The short runway of KBFI as the batch loaded it: nothing typed, OK.
            answer(RUNWAY, "OK"),
            # Thresholds that disagree with the length or bearing are only shown.
            answer("WARNING", "OK"), answer("WARNING", "OK"),
            # KBFI itself, 21 ft high (off the 10 ft grid of typed heights): nothing typed, OK.
            answer("Change a Waypoint", "OK"),
            only("KXQ"),
            answer("Deletions", "OK"),
        ]
        drive = ["wait 300", "command View/Filters", "wait 200", "command Edit/Add APT", "wait 200", "shot added",
                 # The new airport's line is selected: its first runway and frequency; a right click
                 # on the line opens the Edit menu there.
                 'click "KXQ1" right', "wait 200", "menus context",
                 "command Edit/Add RWY", "wait 200", "command Edit/Add FRQ", "wait 200", "shot rows",
                 "command View/Filters", "wait 300", 'click "14L-32R"', "shot runway",
                 "command Edit/Chg RWY", "wait 200",
                 'click "KBFI"', "command Edit/Chg APT", "wait 200",
                 "command View/Filters", "wait 300", 'click "KXQ1"', "command Edit/Del APT", "wait 200",
                 "shot deleted", "close"]
        self.write("answers.txt", "".join(answers))
        self.write("drive.txt", "\n".join(drive) + "\n")
        env = suite.window_env(self.env, self.dir, SUITE_QT_SHOTS=shots, SUITE_QT_DRIVE=self.path("drive.txt"))
        done = subprocess.run([BIN, "--answers", self.path("answers.txt")], cwd=self.path("A"), env=env,
                              capture_output=True, timeout=suite.HANG)
        err = done.stderr.decode("utf-8", "replace")
        self.assertNotIn("driver:", err)
        self.assertNotIn("answers:", err)
        self.assertEqual(done.returncode, 0, err)

        # The context menu on the airport line: the Edit menu, its runway and frequency adds open.
        with open(os.path.join(shots, "context.menus"), encoding="utf-8") as f:
            popup = {l.split("\t")[3]: l.split("\t")[6] for l in f.read().splitlines() if l.startswith("popup\t")}
        self.assertEqual(popup, {"&Add APT": "1", "&Chg APT": "1", "&Del APT": "1", "Add &RWY": "1", "Chg RWY": "0",
                                 "Del RWY": "0", "Add &FRQ": "1", "Chg FRQ": "0", "Del FRQ": "0"})

        # The dialogs as they were answered: none refused a text (a refusal is a message box).
        answered = sorted(os.listdir(shots))
        self.assertFalse([n for n in answered if "multiple" in n or "must" in n], answered)
        with open(self.path("A", "upd_bat.txt"), "rb") as f:
            journal = [l for l in f.read().decode("latin-1").split("\r\n") if l and not l.startswith("//")]
        kinds = ["|".join(l.split("|")[:3]) for l in journal]
        self.assertEqual(kinds, ["ADD|APT|KXQ1", "ADD|RWY|KXQ1", "ADD|FRQ|KXQ1", "ADD|RWY|KBFI", "ADD|APT|KBFI",
                                 "DEL|APT|KXQ1"], journal)
        # The untouched runway keeps what the batch gave it (the designator as the record codes it).
        self.assertEqual(journal[3].split("\t")[0].split("|")[4:], ["3709x100", "14L-32", "hard", "ft lts", "0"])
        self.assertEqual(journal[4].split("|")[8:], ["21", "JA"])
        self.assertEqual(journal[1].split("\t")[0].split("|")[4:], ["3000x60", "16", "turf", "no lts", "0"])
        self.assertEqual(journal[2].split("\t")[0].split("|")[4:], ["UNICOM", "122.80"])

        # The copy before the edits, after the journal: the same records.
        shutil.copy(self.path("A", "upd_bat.txt"), self.path("B", "journal.txt"))
        results = self.brondel("B", "journal.txt")
        self.assertEqual([l for l in results if not l.lstrip().startswith(("(DONE)", "(MODIFIED)", "(OK)"))], [],
                         results)
        self.assertEqual(dbcompare.compare(self.path("A", "db50"), self.path("B", "db50")), [])


if __name__ == "__main__":
    unittest.main()
