"""The older families (Sovrick, Dallowen, Fulmaro): Create ISAM of an image and the image's
APTbat.all loaded into an empty database give the same records, and APTbat.all loaded into the
database Create ISAM made changes nothing.

A fixture of what the example lacks: facility and city names that hold an unmatched bracket (a
31-character name cut inside its brackets, as real data has them), an airport without runways or
frequencies, a VOR and an NDB with brackets in their names, a runway with a diagram word. What the images do not hold comes
back as one defined value from both sides: the brief flag (bit 0 of `afuel`; the 89 holds no
runways and no names either, so its airports are brief and nameless). The time zone (`autc`) is
the framework batch's and is left to the round-trip matrix.
"""
import os
import shutil
import unittest

import suite
from dbcompare import Folder
from dbrecords import LAYOUTS, read_records
from older.test_older_save_as import GEO, OlderSaveAsRun

NAMED = [
    "ADD|APT|EBAW|BE-BELGIUM|ANTWERP|ANTWERP INTERNATIONAL AIRPORT (|N 51#11.440|E004#27.789|39",
    "ADD|RWY|EBAW|BE|4954X148|11|unkwn|ft lts|0001eff6",
    "ADD|FRQ|EBAW|BE|ATIS|124.20",
    "ADD|APT|LFMP|FR-FRANCE|PERPIGNAN/RIVESALTES|PERPIGNAN-RIVESALTES (LLABANERE|N 42#44.424|E002#52.240|144",
    "ADD|RWY|LFMP|FR|3560X66|13|unkwn|no lts|0",
    "ADD|APT|EBXX|BE|NORTH) TOWN|FIELD (NORTH|N 50#30.000|E004#30.000|100",
    "ADD|VOR|BUB|BE|BRUSSELS (EAST|BRUSSELS (BRU|N 50#54.000|E004#32.000|114.60|VORDME",
    "ADD|NDB|BR|BE|ZAVENTEM|BRUSSELS) NDB|N 50#55.000|E004#30.000|350.0",
]
# The 89 takes airports and VORs only, without names.
UNNAMED = [
    "ADD|APT|EBAW|BE-BELGIUM|ANTWERP|ANTWERP INTERNATIONAL AIRPORT (|N 51#11.440|E004#27.789|39",
    "ADD|APT|EBXX|BE|NORTH) TOWN|FIELD (NORTH|N 50#30.000|E004#30.000|100",
    "ADD|VOR|BUB|BE|BRUSSELS (EAST|BRUSSELS (BRU|N 50#54.000|E004#32.000|114.60|VORDME",
]
FIXTURES = {"sovrick": NAMED, "dallowen": NAMED, "fulmaro": UNNAMED}
YES_EMPTY = suite.answer("Your ISAM database", "Yes")
YES_RENAME = suite.answer("do you want me to rename it", "Yes")
RECORD_FILES = ("apts", "rwy3", "freq3", "ints", "ndbs", "vors", "names", "restr", "country")


def records(folder, leave_out=("autc",)):
    """The records of the folder, serial numbers followed (dbcompare), a few fields left out."""
    db = Folder(folder)
    out = {}
    for name in ("apts", "rwy3", "freq3", "ints", "ndbs", "vors"):
        out[name] = sorted(repr((key, sorted((f, v) for f, v in values.items() if f not in leave_out)))
                           for key, values in db.records(name))
    return out


def raw_records(folder):
    """Every live record of the folder, serial numbers included."""
    return {name: sorted(repr(sorted(r.items())) for r in read_records(folder, name))
            for name in RECORD_FILES if name in LAYOUTS and os.path.exists(os.path.join(folder, name + ".dta"))}


class IsamAndBatchAgree(OlderSaveAsRun):
    prefix = "older-agree-"
    output_encoding = "cp1252"
    ctest_cases = tuple(FIXTURES)

    def test_create_isam_and_the_dump_give_the_same_records(self):
        for program in suite.chosen(FIXTURES):
            with self.subTest(program=program):
                self.program = program
                self.check(program)

    def isam(self, folder, image):
        """Create ISAM of the image into the folder's database."""
        os.makedirs(self.path(folder, "db50"), exist_ok=True)
        shutil.copy(image, self.path(folder, "a.img"))
        self.write(os.path.join(folder, "run.ctl"), ["Mode=CreateISAM", "Filename=a.img", "GO=1"])
        answers = self.path(folder, "answers.txt")
        with open(answers, "w", encoding="utf-8") as f:
            f.write(YES_EMPTY + YES_RENAME)
        code = self.run_headless(self.program, ["--answers", answers, "-F", "run.ctl"], cwd=self.path(folder))
        self.assertEqual(code, 0, self.err)

    def check(self, program):
        a = program + "-a"
        self.write(os.path.join(a, "fixture.txt"), FIXTURES[program])
        self.make_image(a, ["fixture.txt"])
        self.assertEqual(self.rejected(), 0, self.out)
        self.save_forms(a, ("bat.all",))
        dump = os.path.join("..", a, "aptbat.all")

        i = program + "-i"
        if program == "fulmaro":
            self.write(os.path.join(i, "db50", "GEO.DAT"), GEO)
        self.isam(i, self.path(a, "a.img"))
        isam = self.path(i, "db50")

        # The dump into an empty database: Create ISAM's records.
        d = program + "-d"
        self.make_image(d, [dump])
        self.assertEqual(self.rejected(), 0, [line for line in self.out if "*" in line])
        self.assertEqual(records(self.path(d, "db50")), records(isam))

        # The dump into the database it came from: nothing changes.
        before = raw_records(isam)
        self.assertEqual(self.run_in(i, [{"Mode": "BatchUpdate", "Filename": dump}]), 0, self.err)
        self.assertEqual(self.rejected(), 0)
        self.assertEqual(raw_records(isam), before)


if __name__ == "__main__":
    unittest.main()
