"""What a batch update stores, Create Image writes and the listing gives back, run headless:

- A runway whose flag byte is FF keeps its threshold picture: it is listed with its width and
  picture remark as one with FE is, and the batch dump of the listing, loaded into an empty
  database, gives both runways back with their widths and flag bytes.
- Lines that ask for more than an image holds (an 81st runway or frequency of an airport, a
  frequency its code cannot hold) are refused with their ERR code and the reason below them, and
  Create Image then makes the image of the rest; the 696 batch refuses an 81st runway and
  frequency as well, and its Create Image keeps all 80.
"""
import os
import unittest

import sections696
import suite
from dbrecords import read_records

AIRPORT = "ADD|APT|KSEA|US United States|SEATTLE|TACOMA|N 47~26.940|W 122~18.540|433"
RUNWAYS = [
    "ADD|RWY|KSEA|US|12000X150|05-23|hard|ft lts|FF|N 47~26.000|W 122~19.000|N 47~28.000|W 122~18.000",
    "ADD|RWY|KSEA|US|9000X150|16-34|hard|ft lts|FE|N 47~25.000|W 122~18.000|N 47~27.000|W 122~18.500",
]


def section(**keys):
    order = ("Mode", "Section", "Filename", "Title", "SaveAs", "Listing")
    return ["%s=%s" % (k, keys[k]) for k in order if k in keys] + ["GO=1"]


class BatchImageLimits(suite.TempFolderRun):
    prefix = "limits-"
    output_encoding = "cp1252"

    def brondel(self, folder, *sections):
        os.makedirs(self.path(folder), exist_ok=True)
        self.write(os.path.join(folder, "run.ctl"), [line for s in sections for line in s])
        return self.run_headless("brondel", ["-F", "run.ctl"], cwd=self.path(folder), timeout=300)

    def test_a_runway_flag_of_ff_keeps_its_picture_through_image_listing_and_dump(self):
        self.write("a/runways.txt", [AIRPORT] + RUNWAYS)
        self.brondel("a", section(Mode="BatchUpdate", Filename="runways.txt"),
                     section(Mode="CreateImage", Filename="a.img", Title="LIMITS"),
                     section(Mode="List", Section="APT", Filename="a.img", SaveAs="apt.txt"),
                     section(Mode="List", Section="APT", Filename="a.img", SaveAs="aptbat.all"))
        listed = self.read("a", "apt.txt").decode("cp1252")
        for length in ("12000", " 9000"):
            line = next((l for l in listed.splitlines() if length + "x150' hard" in l), None)
            self.assertIsNotNone(line, "%s runway without its width:\n%s" % (length, listed))
            self.assertTrue(line.rstrip().endswith("(p)"), line)

        dump = self.read("a", "aptbat.all")
        self.write("b/aptbat.all", dump)
        self.brondel("b", section(Mode="BatchUpdate", Filename="aptbat.all"))
        runways = sorted(read_records(self.path("b", "db50"), "rwy3"), key=lambda r: -r["rlen"])
        self.assertEqual([(r["rlen"], r["rwidth"], r["rflags"] & 0xFF) for r in runways],
                         [(12000, 150, 0xFF), (9000, 150, 0xFE)])
        self.assertTrue(all(r["rsl"] & 64 for r in runways))

    def test_what_an_image_cannot_hold_is_refused_and_the_image_of_the_rest_is_made(self):
        lines = [AIRPORT]
        for i in range(81):
            lines.append("ADD|RWY|KSEA|US|5000X100|%02d-%02d|hard|no lts|0" % (i % 18 + 1, i // 18 + 24))
            lines.append("ADD|FRQ|KSEA|US|GROUND|%d.%02d" % (121 + i // 20, i % 20 * 5))
        lines += [
            "ADD|VOR|SEA|US|SEATTLE|SEATTLE VOR|N 47~26.100|W 122~18.600|120.80|VORTAC",
            "ADD|NDB|SE|US|SEATTLE|SEATTLE NDB|N 47~26.100|W 122~18.600|3276.8",
            "ADD|APT|KBFI|US United States|SEATTLE|BOEING|N 47~31.800|W 122~18.120|21",
            "ADD|FRQ|KBFI|US|TOWER|149.00",
        ]
        self.write("a/limits.txt", lines)
        self.brondel("a", section(Mode="BatchUpdate", Filename="limits.txt", Listing=1, SaveAs="update.txt"),
                     section(Mode="CreateImage", Filename="a.img", Title="LIMITS", SaveAs="create.txt"))
        update = self.read("a", "update.txt").decode("cp1252").split("\r\n")
        refusals = {
            lines[161]: "an image holds at most 80 runways of an airport",
            lines[162]: "an image holds at most 80 frequencies of an airport",
            lines[163]: "an image holds VOR frequencies of 108.00 to 120.75 MHz",
            lines[164]: "an image holds NDB frequencies of 0.0 to 3276.7 kHz",
            lines[166]: "an image holds airport frequencies of 108.00 to 148.95 MHz",
        }
        for line, reason in refusals.items():
            code = "*ERR-RWY*" if "|RWY|" in line else "*ERR-FRQ*"
            at = update.index("%10s %s" % (code, line))
            self.assertEqual(update[at + 1], " " * 11 + reason)
        self.assertEqual(sum(1 for l in update if l.startswith((" *ERR", "  *ERR"))), len(refusals))
        self.assertEqual(len(read_records(self.path("a", "db50"), "rwy3")), 80)
        self.assertEqual(len(read_records(self.path("a", "db50"), "freq3")), 80)

        created = self.read("a", "create.txt").decode("cp1252")
        self.assertIn("Image Complete", created)
        self.assertNotIn("Operation Aborted", created)
        self.assertTrue(os.path.isfile(self.path("a", "a.img")))

    def test_the_696_batch_refuses_an_81st_runway_and_frequency(self):
        lines = [AIRPORT]
        for i in range(81):
            lines.append("ADD|RWY|KSEA|US|5000X100|%02d-%02d|hard|no lts|0" % (i % 18 + 1, i // 18 + 24))
            lines.append("ADD|FRQ|KSEA|US|GROUND|%d.%02d" % (121 + i // 20, i % 20 * 5))
        self.write("t/limits.txt", lines)
        sections696.write_section_files(self.path("t", "db50"), statics={19: 7, 27: 0})
        self.write("t/run.ctl", section(Mode="BatchUpdate", Filename="limits.txt", Listing=1, SaveAs="update.txt")
                   + section(Mode="CreateImage", Filename="t.img", Title="LIMITS")
                   + section(Mode="List", Section="APT", Filename="t.img", SaveAs="apt.txt"))
        self.write_answers([suite.answer("Your ISAM database", "Yes")], os.path.join("t", "answers.txt"))
        code = self.run_headless("tessily", ["--answers", "answers.txt", "-NCD", "-F", "run.ctl"], cwd=self.path("t"),
                                 timeout=300)
        self.assertEqual(code, 4, self.err_text)
        update = self.read("t", "update.txt").decode("cp1252").split("\r\n")
        for line, reason in ((lines[161], "an image holds at most 80 runways of an airport"),
                             (lines[162], "an image holds at most 80 frequencies of an airport")):
            code = "*ERR-RWY*" if "|RWY|" in line else "*ERR-FRQ*"
            at = update.index("%10s %s" % (code, line))
            self.assertEqual(update[at + 1], " " * 11 + reason)
        self.assertEqual(len(read_records(self.path("t", "db50"), "rwy3")), 80)
        self.assertEqual(len(read_records(self.path("t", "db50"), "freq3")), 80)
        listed = self.read("t", "apt.txt").decode("cp1252")
        self.assertEqual(sum(1 for l in listed.splitlines() if "5000x100'" in l), 80, listed)
        self.assertEqual(sum(1 for l in listed.splitlines() if "GROUND" in l.upper()), 80, listed)


if __name__ == "__main__":
    unittest.main()
