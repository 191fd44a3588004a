"""Tessily's batch dump goes round: a small database of the records that went astray makes an
image; Create ISAM of it and the image's APTbat.all loaded into an empty database give the same
records field by field, the same image again, and the dump loaded into the database Create ISAM
made changes nothing.

The fixture's cases: a runway with picture ends and sides (rpicst, rpic, rpicfl and rsl's picture
mark), one whose designator keeps its other end, a frequency with a restriction chain (the stored
type code's remarks bit, the chain kept on a reload), a VORTAC, an NDB and an intersection off any
airway (their words share bytes with the airway reference), an airport of a runway without picture
data and one without runways (kept in the APT record; flags all ones, afuel, the sides bit), an
airport whose facility ends in " (" and one without a city."""
import os
import unittest

import sections696
import suite
from dbcompare import compare
from dbrecords import LAYOUTS, read_records

YES = suite.answer("Your ISAM database", "Yes") + suite.answer("do you want me to rename it", "Yes")

FIXTURE = [
    "ADD|APT|KBFI|US-UNITED STATES|SEATTLE|BOEING FIELD|N 47#31.800|W122#18.120|21|JA",
    "ADD|RWY|KBFI|US-UNITED STATES|10007X200|14R-32L|hard|ft lts|<L-R> 1a|N 47#32.500|W122#18.900|N 47#31.100|W122#17.300",
    "ADD|RWY|KBFI|US-UNITED STATES|3709X100|14L-32R|hard|ft lts|<R-L> ff 0000 00000000",
    "ADD|FRQ|KBFI|US-UNITED STATES|ATIS|127.75",
    "ADD|FRQ|KBFI|US-UNITED STATES|APP|119.20|R:161-340 BELOW 10000",
    "ADD|APT|EBAM|BE-BELGIUM|MONT-DE-L'ENCLUS|AMOUGIES AIRFIELD|N 50#44.406|E003#29.094|49",
    "ADD|RWY|EBAM|BE-BELGIUM|2000X60|..|unkwn|no lts|0",
    "ADD|APT|EGSL|GB-UNITED KINGDOM|BRAINTREE, ESSEX|ANDREWSFIELD AERODROME|N 51#53.700|E000#26.950|286",
    "ADD|APT|EBAW|BE-BELGIUM|ANTWERP|ANTWERP INTERNATIONAL AIRPORT (|N 51#11.440|E004#27.789|39",
    "ADD|RWY|EBAW|BE-BELGIUM|4954X148|11|unkwn|ft lts|0|N 51#11.544|E004#27.166|N 51#11.268|E004#28.383",
    "ADD|FRQ|EBAW|BE-BELGIUM|ATIS|124.20",
    "ADD|APT|EFAA|FI-FINLAND|<UNSET>|AAVAHELUKKA AIRFIELD|N 67#36.216|E023#58.302|738",
    "ADD|RWY|EFAA|FI-FINLAND|2834X65|14-24|hard|no lts|0",
    "ADD|VOR|SEA|US-UNITED STATES|SEATTLE|SEATTLE VORTAC|N 47#26.170|W122#18.590|116.80|VORTAC|HIGH",
    "ADD|VOR|PAE|US-UNITED STATES|EVERETT|PAINE VOR/DME|N 47#55.180|W122#16.700|110.60|VORDME|TERM",
    "ADD|NDB|ORS|US-UNITED STATES|EASTSOUND|ORCAS NDB|N 48#42.300|W122#54.500|385.0",
    "ADD|INT|ALKIX|US-UNITED STATES|UNSET|UNSET|N 47#36.000|W122#27.000",
]


class DumpRoundTrip696(suite.TempFolderRun):
    prefix = "dump-round-trip696-"
    output_encoding = "cp1252"

    def run_tessily(self, folder, *sections):
        """Runs the control sections in the folder; gives the batch lines it refused."""
        lines = []
        for s in sections:
            lines += ["%s=%s" % (k, v) for k, v in s.items()] + ["GO=1"]
        self.write(os.path.join(folder, "run.ctl"), lines)
        self.write(os.path.join(folder, "answers.txt"), YES.encode("utf-8"))
        self.run_headless("tessily", ["--answers", "answers.txt", "-NCD", "-F", "run.ctl"], cwd=self.path(folder))
        return [line for line in self.out if line.lstrip().startswith(("*ERR", "(ABS)"))]

    def fresh(self, folder):
        sections696.write_section_files(self.path(folder, "db50"), statics={19: 7, 27: 0})

    def records(self, folder):
        db = self.path(folder, "db50")
        return {name: sorted(repr(sorted(r.items())) for r in read_records(db, name))
                for name in LAYOUTS if os.path.exists(os.path.join(db, name + ".dta"))}

    def test_the_dump_gives_back_what_went_in(self):
        for folder in ("a", "i", "t"):
            self.fresh(folder)
        self.write(os.path.join("a", "fixture.txt"), FIXTURE)
        image = {"Mode": "CreateImage", "Filename": "a.img", "Title": "DUMP ROUND TRIP"}
        self.assertEqual(self.run_tessily("a", {"Mode": "BatchUpdate", "Filename": "fixture.txt"}, image), [])
        self.run_tessily("a", {"Mode": "List", "Section": "APT", "Filename": "a.img", "SaveAs": "APTbat.all"})
        dump = self.path("a", "APTbat.all")
        a = self.read("a", "a.img")
        self.write(os.path.join("i", "a.img"), a)
        self.run_tessily("i", {"Mode": "CreateISAM", "Filename": "a.img"})
        self.assertTrue(os.path.exists(self.path("i", "db50", "apts.dta")), self.out[-10:])
        refused = self.run_tessily("t", {"Mode": "BatchUpdate", "Filename": dump}, dict(image, Filename="b.img"))

        with self.subTest("every dump line is taken"):
            self.assertEqual(refused, [])
        with self.subTest("names from the record"):
            lines = self.read("a", "APTbat.all").decode("cp1252").splitlines()
            self.assertIn("ADD|APT|EBAW|BE-BELGIUM|ANTWERP|ANTWERP INTERNATIONAL AIRPORT (|", "\n".join(lines))
            self.assertIn("ADD|APT|EFAA|FI-FINLAND|<UNSET>|AAVAHELUKKA AIRFIELD|", "\n".join(lines))
        diffs = compare(self.path("i", "db50"), self.path("t", "db50"))
        for name in ("apts", "rwy3", "freq3", "ints", "ndbs", "vors"):
            with self.subTest("Create ISAM and the dump agree", file=name):
                self.assertEqual([d for d in diffs if d.startswith(name + " ")], [])
        with self.subTest("the image again"):
            self.assertTrue(self.read("t", "b.img") == a, "the image made from the dump differs")
        before = self.records("i")
        self.run_tessily("i", {"Mode": "BatchUpdate", "Filename": dump})
        after = self.records("i")
        for name in before:
            with self.subTest("the dump reloaded changes nothing", file=name):
                self.assertEqual(sorted(set(before[name]) ^ set(after[name])), [])


if __name__ == "__main__":
    unittest.main()
