"""Save As of the older families' point listings (Sovrick, Dallowen, Fulmaro), run headless from
control files in a temporary folder, on the bundled example.

- Every batch form (the *bat.txt of each point section together, and *bat.all) loaded into an
  empty database by the same program gives the first image byte for byte; *bat.all loaded back
  into the database it came from leaves the image as it was.
- The SBS forms name every record of the example once, at its position; the text dump holds the
  lines of the four point listings.
- What no form carries: Fulmaro's GEO section comes from db50/GEO.DAT, which the test copies; the
  SBS forms carry a name, a position and a height, and no batch update reads them; a brief
  airport's summary keeps whether its runway has a picture, but not the picture (none in the
  example or the fixture).
- A fixture of what the example lacks: runway diagram words (one with bit 31 set) given as one hex
  word, a restricted frequency listed beside a runway, a name mark and an airport without a
  city: its batch forms give its image back too (Sovrick, Dallowen).
- Fulmaro's images hold no INTs or NDBs: those listings have no batch form, and Save As says so
  and writes nothing.
"""
import os
import re
import shutil
import unittest

import suite
from suite import EXAMPLE_BATCH
from generators.test_create_image import OLDER_TOLERANCE, GeneratorRun, batch_records

# Per family: the point sections its images hold, and the lines of the example it refuses.
FAMILIES = {
    "sovrick": dict(sections=("APT", "INT", "NDB", "VOR"), rejected=7),
    "dallowen": dict(sections=("APT", "INT", "NDB", "VOR"), rejected=0),
    "fulmaro": dict(sections=("APT", "VOR"), rejected=None),
}
TITLE = "Puget Sound"
GEO = b"3<" + bytes((7 * i + 3) % 256 for i in range(54))
# The idents as the images keep them.
KEPT = {"APT": 4, "INT": 5, "NDB": 3, "VOR": 3}
# The line of a listing of no records.
NOTHING = "No Matching Items"
# An SBS line's name: the facility's first four characters, a mark by kind, the ident.
SBS_MARK = {"APT": "/", "INT": "", "NDB": "*", "VOR": ">"}

FIXTURE = [
    "ADD|APT|KAAA|US-UNITED STATES|TOWN|FIELD|N 47#26.940|W122#18.540|433|JA",
    "ADD|RWY|KAAA|US|5000X100|09|hard|pc lts|00001234",
    "ADD|RWY|KAAA|US|4000X100|18L-36R|hard|ft lts|8000ABCD",
    "ADD|RWY|KAAA|US|3000X100|..|turf|no lts|0",
    "ADD|FRQ|KAAA|US|APP|119.20|R:161-340 BELOW 10000 SEATTLE CLASS B",
    "ADD|FRQ|KAAA|US|TOWER|118.30*",
    "ADD|APT|KBBB|US|<UNSET>|BARE FIELD|N 47#20.000|W122#10.000|-20|A",
    "ADD|RWY|KBBB|US|3000X100|16-34|soft|no lts|0",
    "ADD|VOR|RNT|US|REN@TON|RENTON DME|N 47#29.500|W122#12.900|109.25|DME",
    "ADD|NDB|HQ|US|HOQ@UIAM|HOQUIAM NDB|N 46#56.800|W123#52.600|414.0|L",
]


def lines_of(path):
    with open(path, "rb") as f:
        return [line for line in f.read().decode("cp1252").splitlines() if line]


class OlderSaveAsRun(GeneratorRun):
    prefix = "older-save-as-"

    def family(self):
        return FAMILIES[self.program]

    def run_in(self, folder, sections):
        """Runs the program on the sections in a folder below the test's own."""
        os.makedirs(self.path(folder, "db50"), exist_ok=True)
        lines = []
        for section in sections:
            lines += ["%s=%s" % kv for kv in section.items()] + ["GO=1"]
        self.write(os.path.join(folder, "run.ctl"), lines)
        return self.run_headless(self.program, ["-F", "run.ctl"], cwd=self.path(folder))

    def make_image(self, folder, batches):
        """Loads the batch files into the folder's database and makes its image; the image."""
        if self.program == "fulmaro":
            self.write(os.path.join(folder, "db50", "GEO.DAT"), GEO)
        code = self.run_in(folder, [{"Mode": "BatchUpdate", "Filename": b} for b in batches] +
                           [{"Mode": "CreateImage", "Filename": "a.img", "Title": TITLE}])
        self.assertIn(code, (0, 4), self.err)
        self.assertIn("Image Complete", self.out)
        return self.read(folder, "a.img")

    def save_forms(self, folder, forms):
        """Lists each point section of the image with Save As in each form."""
        sections = [{"Mode": "List", "Section": s, "Filename": "a.img", "SaveAs": s.lower() + form}
                    for s in self.family()["sections"] for form in forms]
        self.assertEqual(self.run_in(folder, sections), 0, self.err)
        self.assertEqual(self.err, [])

    def rejected(self):
        """The count of batch lines the last run refused, from its summary lines."""
        counts = [re.match(r"\d+ lines done, (\d+) rejected", line) for line in self.out]
        return sum(int(m.group(1)) for m in counts if m)

    def assert_batch_forms_give_the_image_back(self, folder, image):
        sections = self.family()["sections"]
        # A listing of no records has no batch form: its file is empty, without the line that
        # says so (which no batch update takes).
        listed = [s.lower() + "bat.txt" for s in sections if lines_of(self.path(folder, s.lower() + "bat.txt"))]
        for s in sections:
            self.assertNotIn(NOTHING, lines_of(self.path(folder, s.lower() + "bat.txt")), s)
        forms = {"bat.txt": listed, "bat.all": ["aptbat.all"]}
        for form, names in forms.items():
            with self.subTest(form=form):
                for name in names:
                    self.assertTrue(lines_of(self.path(folder, name)), name)
                again = folder + "-" + form.replace(".", "-")
                shutil.rmtree(self.path(again), ignore_errors=True)
                b = self.make_image(again, [os.path.join("..", folder, n) for n in names])
                self.assertEqual(self.rejected(), 0)
                self.assertEqual(b, image)
        # The dump loaded into the database it was made from changes nothing.
        code = self.run_in(folder, [{"Mode": "BatchUpdate", "Filename": "aptbat.all"},
                                    {"Mode": "CreateImage", "Filename": "again.img", "Title": TITLE}])
        self.assertIn(code, (0, 4), self.err)
        self.assertEqual(self.rejected(), 0)
        self.assertEqual(self.read(folder, "again.img"), image)


class ExampleForms(OlderSaveAsRun):
    ctest_cases = tuple(FAMILIES)

    def test_batch_sbs_and_text_forms(self):
        for program in suite.chosen(FAMILIES):
            with self.subTest(program=program):
                self.program = program
                self.check_example(program)

    def check_example(self, program):
        folder = program
        image = self.make_image(folder, [EXAMPLE_BATCH])
        rejected = self.family()["rejected"]
        if rejected is not None:
            self.assertEqual(self.rejected(), rejected)
        self.save_forms(folder, (".txt", "bat.txt", "sbs.txt", "txt.all", "bat.all", "sbs.all"))
        self.assert_batch_forms_give_the_image_back(folder, image)

        # The text dump: the lines of the four listings, in the order APT, INT, NDB, VOR.
        listed = []
        for s in self.family()["sections"]:
            listed += lines_of(self.path(folder, s.lower() + ".txt"))
        self.assertEqual(lines_of(self.path(folder, "apttxt.all")), listed)

        # The SBS forms: every record of the example once, near its batch position.
        wanted = batch_records(EXAMPLE_BATCH)
        every = []
        for s in self.family()["sections"]:
            shown = lines_of(self.path(folder, s.lower() + "sbs.txt"))
            self.assertEqual(len(shown), len(wanted[s]), s)
            every += shown
            found = {}
            for line in shown:
                name, _, _, _, lat, lon, _ = line.split(",")
                found[name.split(SBS_MARK[s])[-1] if SBS_MARK[s] else name] = (float(lat), float(lon))
            for (ident, _), record in wanted[s].items():
                lat, lon = found[ident[:KEPT[s]]]
                self.assertLess(abs(lat - record["lat"]), OLDER_TOLERANCE, (s, ident))
                self.assertLess(abs(lon - record["lon"]), OLDER_TOLERANCE, (s, ident))
        self.assertEqual(lines_of(self.path(folder, "aptsbs.all")), every)


class FixtureForms(OlderSaveAsRun):
    ctest_cases = ("sovrick", "dallowen")

    def test_pictures_restrictions_and_marks_come_back(self):
        for program in suite.chosen(self.ctest_cases):
            with self.subTest(program=program):
                self.program = program
                self.write(os.path.join(program, "fixture.txt"), FIXTURE)
                image = self.make_image(program, ["fixture.txt"])
                self.assertEqual(self.rejected(), 0)
                self.save_forms(program, ("bat.txt", "bat.all"))
                batch = lines_of(self.path(program, "aptbat.txt"))
                # The diagram words as one hex word each, the designators as their words hold them.
                self.assertIn("ADD|RWY|KAAA|US-UNITED STA|5000|09|hard|pc lts|00001234", batch)
                self.assertIn("ADD|RWY|KAAA|US-UNITED STA|4000|18L-36|hard|ft lts|8000abcd", batch)
                if program == "sovrick":
                    # The restriction and the runway beside it both come back.
                    self.assertIn("ADD|FRQ|KAAA|US-UNITED STA|App|119.20|R:161-340 below 10000 SEATTLE CLASS B",
                                  batch)
                self.assert_batch_forms_give_the_image_back(program, image)


class FulmaroHasNoIntsOrNdbs(OlderSaveAsRun):
    def test_batch_forms_of_int_and_ndb_listings_are_refused(self):
        self.program = "fulmaro"
        self.make_image("f", [EXAMPLE_BATCH])
        for section in ("INT", "NDB"):
            for form in ("bat.txt", "sbs.txt"):
                name = section.lower() + form
                with self.subTest(name=name):
                    code = self.run_in("f", [{"Mode": "List", "Section": section, "Filename": "a.img",
                                              "SaveAs": name}])
                    self.assertNotEqual(code, 0)
                    self.assertEqual(self.err, ["Screen not convertible to Batch format"])
                    self.assertNotIn('Saved As "%s"' % name, self.out)
                    self.assertFalse(os.path.exists(self.path("f", name)))
        # The dump of an INT listing holds the records the image has.
        self.assertEqual(self.run_in("f", [{"Mode": "List", "Section": "INT", "Filename": "a.img",
                                            "SaveAs": "intbat.all"}]), 0, self.err)
        dump = lines_of(self.path("f", "intbat.all"))
        self.assertTrue(dump)
        self.assertEqual({line.split("|")[1] for line in dump}, {"APT", "VOR"})


if __name__ == "__main__":
    unittest.main()
