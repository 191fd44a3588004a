"""The batch update run unattended: brondel loads the example batch file into an empty
database through a control file; the record files it leaves are read back here with a reader
of the record layouts written from the file format (1024-byte header, slots of a 2-byte status
and the record), independent of the C++ code."""
import os
import shutil
import time
import unittest

import suite

from dbrecords import LAYOUTS, degrees_to_circle, read_records, s32  # noqa: E402,F401


def position(field, bits=21):
    """A coordinate text of the batch file: "N 47\xb026.940", "W122~18.300" or "N465110"."""
    field = field.replace("\xb0", "~").replace("#", "~").strip()
    sign = -1 if field[0] in "SW" else 1
    body = field[1:].strip()
    if "~" in body:
        d, m = body.split("~")
        value = int(d) + float(m) / 60.0
    else:
        n = 3 if field[0] in "EW" else 2
        value = int(body[:n]) + int(body[n:n + 2]) / 60.0 + int(body[n + 2:n + 4]) / 3600.0
    return degrees_to_circle(sign * value, bits)


def pack_runway_picture(kind, a, b):
    """Picture start and picture word of a runway from its two end words."""
    if a == 0 and b == 0:
        return 0, 0
    a &= 0xFFFFFFFF
    b &= 0xFFFFFFFF
    h = (s32(a) >> 9) & 0x3FF800
    start = (((a >> 4) & 0x7FF) + h) & 0xFFFF
    picture = ((((h >> 15) + (b & 0x7FF00000)) >> 1) | ((b & 0x7FF0) * 16)) & 0xFFFFFFFF
    if kind & 1:
        picture += 64
    picture |= 0xC0000080 if kind & 2 else 0x80000080
    return start, s32(picture)


def end_word(apt_lat, apt_lon, lat, lon):
    return s32(((s32(apt_lat - lat) >> 7) << 16) | ((s32(apt_lon - lon) >> 7) & 0xFFFF))


def chain_bytes(restr, first):
    by_sno = {r["rcsno"]: r for r in restr}
    out = b""
    seen = 0
    while first and seen < 32:
        r = by_sno[first]
        out += r["rcres"]
        first = r["rcnxt"]
        seen += 1
    return out[:out[0] + 1] if out else b""


def linked_chains(freqs, restr):
    """The serials of the restriction records reached from the frequencies; each once."""
    by_sno = {r["rcsno"]: r for r in restr}
    linked = set()
    for f in freqs:
        s = f["frsno"]
        while s:
            assert s not in linked, "a restriction record in two chains"
            linked.add(s)
            s = by_sno[s]["rcnxt"]
    return linked


def batch_lines(path):
    """The lines of a batch file that are not comments, as the listing shows them."""
    lines = []
    with open(path, "rb") as f:
        for raw in f.read().decode("latin-1").split("\r\n"):
            line = raw.rstrip()
            if not line or line.startswith("/"):
                continue
            cut = line.find("//", 1)
            if cut >= 0:
                line = line[:cut].rstrip()
            lines.append(line)
    return lines


class BatchUpdate(suite.TempFolderRun):
    """The examples copied into the folder; the program runs in its subfolder "run"."""

    prefix = "batch-"

    def setUp(self):
        super().setUp()
        shutil.copytree(suite.EXAMPLES_DIR, self.path("examples"))
        self.run_dir = self.path("run")
        os.mkdir(self.run_dir)
        self.db = os.path.join(self.run_dir, "db50")

    def brondel(self, *args):
        code = self.run_headless("brondel", args, cwd=self.run_dir, timeout=300)
        return code, self.out, self.err_text

    def load(self):
        return self.brondel("-F", "../examples/load.ctl")

    def write(self, name, lines):
        super().write(os.path.join("run", name), lines)

    def control(self, batch):
        self.write("c.ctl", ["Mode=BatchUpdate", "Filename=" + batch, "Listing=1", "GO=1"])
        return self.brondel("-F", "c.ctl")

    def records(self, name):
        return read_records(self.db, name)

    def test_example_loads_with_the_values_of_its_lines(self):
        before = int(time.time()) - 631065600
        code, out, err = self.load()
        after = int(time.time()) - 631065600
        self.assertEqual(code, 0, err)
        self.assertEqual(err, "")
        lines = batch_lines(os.path.join(self.dir, "examples", "puget_bat.txt"))
        # Every line is listed with its result.
        for line in lines:
            self.assertIn("    (DONE) " + line, out)
        self.assertEqual(out[-3:], ["", "**** Control File Completed ****", ""])
        self.assertIn("Database Update Complete", out)

        countries = self.records("country")
        self.assertEqual([(c["csno"], c["cid"], c["cname"]) for c in countries], [(0, "US", "UNITED STATES")])
        names = {n["nsno"]: n["nname"] for n in self.records("names")}
        self.assertEqual(len(set(names.values())), len(names), "a name is stored twice")
        self.assertIn("YAKIMA AIR TERMINAL/MCALLISTER", names.values())  # cut to 31 characters

        apts = {a["aident"]: a for a in self.records("apts")}
        self.assertEqual(len(apts), sum(1 for l in lines if l.startswith("ADD|APT|")))
        sea = apts["KSEA"]
        self.assertEqual(sea["alat"], position("N 47\xb026.940"))
        self.assertEqual(sea["along"], position("W122\xb018.540"))
        self.assertEqual(names[sea["acity"]], "SEATTLE")
        self.assertEqual(names[sea["afacil"]], "SEATTLE-TACOMA INTL")
        self.assertEqual(apts["KBFI"]["acity"], sea["acity"])
        self.assertEqual(sea["aheight"], 433)
        self.assertEqual(sea["acountry"], 0)
        # Fuel letters J (16) and A (4); the "no runway yet" bit 0 went with the first runway.
        self.assertEqual(sea["afuel"], 16 | 4)
        self.assertEqual(apts["KNUW"]["afuel"], 16 | 4 | 64)   # [MIL]
        self.assertEqual(apts["Wqv"]["afuel"], 128)             # W16: [PRV], digits as p-y
        self.assertEqual(apts["pSy"]["aheight"], 108)          # 0S9
        self.assertEqual(apts["KUIL"]["afuel"], 0)
        for a in apts.values():
            self.assertEqual((a["a212025"], a["a221507"]), (-1, 0), a["aident"])
        self.assertEqual(sorted(a["asno"] for a in apts.values()), list(range(len(apts))))

        rwys = self.records("rwy3")
        sea_rwys = {r["rw"]: r for r in rwys if r["raptno"] == sea["asno"]}
        self.assertEqual(len(sea_rwys), 3)
        r = sea_rwys[16 | 64 | 128 | (16 << 8)]  # 16L-34R, the other end given explicitly
        self.assertEqual((r["rlen"], r["rwidth"], r["rflags"]), (11901, 150, 1))
        self.assertEqual(r["rsl"], 0 + 6 * 8 + 64)  # hard, ft lts, picture present
        self.assertEqual(r["rpicfl"], s32(0xF0000001))
        a = end_word(sea["alat"], sea["along"], position("N 47\xb027.820"), position("W122\xb018.480"))
        b = end_word(sea["alat"], sea["along"], position("N 47\xb025.880"), position("W122\xb018.490"))
        self.assertEqual((r["rnpic"], r["rnpic2"]), (a, b))
        self.assertEqual((r["rpicst"], r["rpic"]), pack_runway_picture(1, a, b))
        c = sea_rwys[16 | 32 | 128 | (16 << 8)]  # 16C-34C: the letter makes the other end explicit
        self.assertEqual((c["rflags"], c["rpicst"], c["rpic"], c["rpicfl"], c["rsl"]), (-1, 0, 0, s32(0xF0000000), 48))
        arlington = [r for r in rwys if r["raptno"] == apts["KAWO"]["asno"] and r["rw"] == 11]
        self.assertEqual(arlington[0]["rsl"], 1)  # turf, no lights

        freqs = [f for f in self.records("freq3") if f["faptno"] == sea["asno"]]
        by_type = {(f["ftype"], f["freq"]): f for f in freqs}
        self.assertIn((4 | 128, 11990), by_type)  # TOWER 119.90 M
        app = by_type[(9, 11920)]
        self.assertEqual((app["flags"], app["f431"]), (0, -1))
        restr = self.records("restr")
        self.assertEqual(chain_bytes(restr, app["frsno"]), bytes([5, 0x85, 161, 340 - 256, 0x98, 0x3A]))
        self.assertEqual(by_type[(0, 11800)]["frsno"], 0)
        bfi = [f for f in self.records("freq3") if f["faptno"] == apts["KBFI"]["asno"]]
        self.assertIn((4 | 128, 11830), [(f["ftype"], f["freq"]) for f in bfi])  # 118.30*
        # Every restriction record belongs to the chain of one frequency.
        self.assertEqual(linked_chains(self.records("freq3"), restr), {x["rcsno"] for x in restr})

        ndbs = {n["bident"]: n for n in self.records("ndbs")}
        self.assertEqual((ndbs["HQ"]["bfreq"], ndbs["HQ"]["bcompat"], ndbs["HQ"]["bflags"]), (4140, 4, -1))
        self.assertEqual((ndbs["EPH"]["bfreq"], ndbs["EPH"]["bcompat"]), (3965, 0))
        vors = {v["vident"]: v for v in self.records("vors")}
        self.assertEqual((vors["SEA"]["vfreq"], vors["SEA"]["vdme"]), (11680, 0x8000 | 0x100))
        self.assertEqual(vors["BLI"]["vdme"], 0x8000 | 0x300)
        self.assertEqual(vors["YKM"]["vdme"], 0x8000 | 0x100 | 0x4000)
        self.assertEqual((vors["RNT"]["vfreq"], vors["RNT"]["vdme"]), (10925, 1 | 0x2004 | 0x200))
        self.assertEqual(names[vors["RNT"]["vcity"]], "RENTON")
        self.assertEqual((vors["SEA"]["vtr"], vors["SEA"]["v221817"]), (0, -1))

        ints = {i["iident"]: i for i in self.records("ints")}
        self.assertIn("SEApu", ints)  # SEA05
        self.assertEqual((ints["RAINR"]["iflags"], ints["RAINR"]["icompat"]), (-1, 0))
        usrs = {u["uident"]: u for u in self.records("usr")}
        needle = usrs["SPACE-N"]
        self.assertEqual(needle["uname"], "SPACE NEEDLE")
        self.assertEqual(needle["ulat"], position("N473715", 26))
        self.assertEqual(needle["uicon"], 0x120003)
        self.assertTrue(before <= needle["utime"] <= after)

    def test_second_run_updates_and_adds_nothing(self):
        self.assertEqual(self.load()[0], 0)
        counts = {n: len(self.records(n)) for n in LAYOUTS}
        code, out, err = self.load()
        self.assertEqual(code, 0, err)
        self.assertEqual({n: len(self.records(n)) for n in LAYOUTS}, counts)
        for line in batch_lines(os.path.join(self.dir, "examples", "puget_bat.txt")):
            kind = line.split("|")[1]
            if kind == "FRQ":
                # The same frequency again, its restriction chain equal: nothing to change.
                expected = "      (OK) "
            else:
                expected = "(MODIFIED) "
            self.assertIn(expected + line, out)

    def test_delete_lines_remove_the_records(self):
        self.assertEqual(self.load()[0], 0)
        sea = [a for a in self.records("apts") if a["aident"] == "KSEA"][0]
        self.write("del.txt", [
            "DEL|APT|KSEA|US|SEATTLE|SEATTLE-TACOMA INTL",
            "DEL|RWY|KBFI|US|3709|14L-32R",
            "DEL|FRQ|KBFI|US|TOWER|118.30*",
            "DEL|NDB|HQ|US|HOQUIAM|HOQUIAM NDB",
            "DEL|VOR|SEA|US",
            "DEL|INT|SEA05|US",
            "DEL|USR|SPACE-N",
            "DEL|USR|SPACE-N",
            "DEL|APT|KBFI|US|SPOKANE",
        ])
        code, out, err = self.control("del.txt")
        # The DEL of a city that does not match is rejected: the run says so.
        self.assertEqual(code, 4, err)
        self.assertIn("8 lines done, 1 rejected", out)
        self.assertIn("     (ABS) DEL|USR|SPACE-N", out)
        self.assertIn("  *ERR-NU* DEL|APT|KBFI|US|SPOKANE", out)
        self.assertEqual(sum(1 for l in out if l.startswith("    (DONE) DEL|")), 7)
        self.assertNotIn("KSEA", [a["aident"] for a in self.records("apts")])
        self.assertEqual([r for r in self.records("rwy3") if r["raptno"] == sea["asno"]], [])
        self.assertEqual([f for f in self.records("freq3") if f["faptno"] == sea["asno"]], [])
        self.assertEqual(linked_chains(self.records("freq3"), self.records("restr")),
                         {r["rcsno"] for r in self.records("restr")})
        bfi = [a for a in self.records("apts") if a["aident"] == "KBFI"][0]
        self.assertEqual(len([r for r in self.records("rwy3") if r["raptno"] == bfi["asno"]]), 1)
        self.assertNotIn("HQ", [n["bident"] for n in self.records("ndbs")])
        self.assertNotIn("SEA", [v["vident"] for v in self.records("vors")])
        self.assertNotIn("SEApu", [i["iident"] for i in self.records("ints")])
        self.assertNotIn("SPACE-N", [u["uident"] for u in self.records("usr")])

    def test_normal_listing_shows_progress_and_errors_only(self):
        self.write("b.txt", ["ADD|USR|ONE|N 47~00.000|W122~00.000|FIRST", "ADD|APT|KXYZ|US|ONLY EIGHT|FIELDS|N 1~0.0|E 1~0.0",
                             "// a comment counts as a line", "ADD|USR|TWO|N 47~00.000|W122~00.000|SECOND"])
        self.write("c.ctl", ["Mode=BatchUpdate", "Filename=b.txt", "GO=1"])
        code, out, err = self.brondel("-F", "c.ctl")
        self.assertEqual(code, 4, err)
        end = out.index("Database Update Complete")
        self.assertIn("  *ERR-FC* ADD|APT|KXYZ|US|ONLY EIGHT|FIELDS|N 1~0.0|E 1~0.0", out)
        self.assertEqual(out[end - 2], "Processing line 4")
        self.assertFalse(any(l.startswith("CMD:") for l in out))
        self.assertEqual(len(self.records("usr")), 2)

    def test_cr_line_ends_and_lines_with_a_nul(self):
        """A control file and a batch file with CR line ends are read line by line; a batch line
        that holds a NUL byte, at its start too, is refused whole with ERR-FC."""
        super().write(os.path.join("run", "c.ctl"), b"Mode=BatchUpdate\rFilename=b.txt\rGO=1\r")
        super().write(os.path.join("run", "b.txt"),
                      b"ADD|USR|CRONE|N470000|W1220000|ONE\rADD|USR|CRTWO|N470100|W1220000|TWO\r"
                      b"ADD|USR|NULL|N470200|W1220000|NUL\0IN COMMENT\r\0ADD|USR|GONE|N470300|W1220000|X\r")
        code, out, err = self.brondel("-F", "c.ctl")
        self.assertEqual(code, 4, err)
        self.assertIn("2 lines done, 2 rejected", out)
        self.assertEqual([line.split()[0] for line in out if "ERR-FC" in line], ["*ERR-FC*", "*ERR-FC*"], out)
        self.assertIn("Database Update Complete", out)
        self.assertEqual(sorted(u["uident"] for u in self.records("usr")), ["CRONE", "CRTWO"])

    def test_rejected_lines_are_counted_and_end_with_their_own_status(self):
        good = ["ADD|USR|ONE|N 47~00.000|W122~00.000|FIRST", "ADD|USR|TWO|N 47~01.000|W122~00.000|SECOND",
                "ADD|USR|THREE|N 47~02.000|W122~00.000|THIRD"]
        bad = ["ADD|APT|KXYZ|US|ONLY EIGHT|FIELDS|N 1~0.0|E 1~0.0", "ADD|RTE|R1|X"]
        self.write("b.txt", [good[0], bad[0], good[1], "// a comment is neither", bad[1], good[2]])
        for listing in ("0", "1"):
            with self.subTest(listing=listing):
                shutil.rmtree(self.db, ignore_errors=True)
                self.write("c.ctl", ["Mode=BatchUpdate", "Filename=b.txt", "Listing=" + listing, "GO=1"])
                code, out, err = self.brondel("-F", "c.ctl")
                self.assertEqual(code, 4, err)
                self.assertEqual(err, "")
                end = out.index("Database Update Complete")
                self.assertEqual(out[end:end + 2], ["Database Update Complete", "3 lines done, 2 rejected"])
                self.assertEqual(out[-3:], ["", suite.COMPLETED, ""])
                self.assertEqual(sorted(u["uident"] for u in self.records("usr")), ["ONE", "THREE", "TWO"])
        # The same lines without the bad ones: status 0.
        self.write("b.txt", good)
        shutil.rmtree(self.db)
        code, out, err = self.brondel("-F", "c.ctl")
        self.assertEqual(code, 0, err)
        self.assertIn("3 lines done, 0 rejected", out)
        # A run whose last section succeeds still says that an earlier batch rejected lines.
        self.write("bad.txt", bad)
        self.write("c.ctl", ["Mode=BatchUpdate", "Filename=bad.txt", "GO=1", "Filename=b.txt", "GO=1"])
        code, out, err = self.brondel("-F", "c.ctl")
        self.assertEqual(code, 4, err)
        self.assertIn("0 lines done, 2 rejected", out)


if __name__ == "__main__":
    unittest.main()
