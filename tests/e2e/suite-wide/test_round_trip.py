"""The round trips the suite offers, a table of cases per road: whatever leaves a program comes back.

RoundTripMatrix (generator x example / real European airports / seeded synthetic world): the
batch text (and the airspace and approach text the family compiles) makes image A; every section
is listed and saved in every form the family offers; Create ISAM of A gives database I. Then
- the text and waypoint forms name every record of I once;
- the batch forms (the four *bat.txt together, and *bat.all), each loaded into an empty database
  with the airspace, approach and airway dumps compiled, give image A byte for byte and a database
  equal to I record for record (checkers/dbcompare.py reads the record files);
- *bat.all loaded into I adds nothing and changes nothing.
The world is made at the largest scale the family's image holds (FAMILIES' "world": 0.4 is
10,000 airports, 60,000 intersections, 6,000 NDBs and 4,800 VORs), under the sanitizers
(E2E_TRIAL_SAMPLE set) at 0.05 of it.

SectionFileRoundTrip: the 696 section files with every section 0 to 4 bytes long, rotated over five
shifts, on an empty database and on the example: Create Image lays each block at its section's
start, Create ISAM gives back each block with its own section's bytes and no more (last of its
file, last of the image, before a section of the database), and Create Image makes the same
image again.

ExchangeRoundTrip (GAR formats 1-9 and GPX): user waypoints and routes exported by the manager and
imported into an empty database: the same records, but for what CARRIED says a format cannot hold.

RoundTripPoints (every obstacle and VRP file of sidedata/testsupport/data, and seeded files of
lib/unitfiles.py whose names and heights collide on purpose), converted by trevossa unattended:
each point the file holds (counted by unitfiles' reader, after the program's filters at their
defaults) gives one ADD|INT| line with an ident unique in the output; brondel's batch update takes
every line as new (DONE), and the intersection file holds one record a point, under its ident, at
the file's position. Obstacle files with a table directory give no batch lines of the suite: with
-P, one OB line per single obstacle and one PL line (with its PP lines) per line obstacle,
duplicates purged. Kinds 55 and 76 are listed, never in batch form; a file without such data is
refused."""
import collections
import os
import re
import shutil
import subprocess
import unittest

import img696check
import sections696
import suite
import unitfiles
from dbcompare import compare
from dbrecords import APPROACH_LAYOUTS, LAYOUTS, degrees_to_circle, read_records
from older.test_fulmaro import geo_file
from roundworld import World, areas, batch_airports, write_lines
from tessily.test_tessily import TessilyRun

DATA_DIR = os.path.join(suite.E2E_DIR, "data")
EUROPE = os.path.join(DATA_DIR, "real_europe_bat.txt")
SANITIZED = bool(os.environ.get("E2E_TRIAL_SAMPLE"))
YES_EMPTY = suite.answer("Your ISAM database", "Yes")
YES_RENAME = suite.answer("do you want me to rename it", "Yes")

POINTS = ("APT", "INT", "NDB", "VOR")
# Per family: the point sections its images hold, the airspace and approach listings with the
# dump each is compiled back from (listing section, dump name, compile mode; none where the family
# has no compiler for it), the largest world scale its image holds (the 495's 2 MiB, the GPS III
# Pilot's name pointers and image size), and whether the family keeps section files (696).
FAMILIES = {
    "brondel": dict(points=POINTS, dumps=(("SUA", "sua.all", "CompileSUA"), ("TCC", "tcc.all", "CompileTCC"),
                                          ("FSS", "tcc.all", None), ("APR", "apr.all", "CompileAPR")),
                    world=0.4),
    "quenmar": dict(points=POINTS, dumps=(("SUA", "sua.all", "CompileSUA"), ("TCC", "tcc.all", "CompileTCC"),
                                          ("FSS", "tcc.all", None), ("APR", "apr.all", None)),
                    world=0.25),
    "pelmora": dict(points=POINTS, dumps=(("SUA", "sua.all", "CompileSUA"), ("TCC", "tcc.all", "CompileTCC"),
                                          ("FSS", "tcc.all", None), ("APR", "apr.all", "CompileAPR")),
                    world=0.3),
    "tessily": dict(points=POINTS, dumps=(("SUA", "sua.all", "CompileSUA"), ("APR", "apr.all", "CompileAPR"),
                                          ("AWY", "awy.all", "CompileAWY")),
                    world=1.0, sections=True),
    "sovrick": dict(points=POINTS, dumps=(("SUA", "sua.all", "CompileSUA"), ("TCC", "tcc.all", "CompileTCC"),
                                          ("FSS", "tcc.all", None)),
                    world=0.08),
    "dallowen": dict(points=POINTS, dumps=(("SUA", "sua.all", "CompileSUA"),), world=0.04),
    "fulmaro": dict(points=("APT", "VOR"), dumps=(), world=0.02),
}
DATA_SETS = ("example", "europe", "world")
# The line a listing of no records holds.
NOTHING = "No Matching Items"
# The forms of a point listing: one record a line (or a head line) in each.
POINT_FORMS = (".txt", "bat.txt", "txt.all", "bat.all", "sbs.txt", "sbs.all")
# Fields a batch form cannot carry, by record file: none. (dbcompare leaves out what batch text
# never carries: serial numbers, a user waypoint's time and icon.)
NOT_CARRIED = {}
CASES = tuple("%s-%s" % (family, data) for family in FAMILIES for data in DATA_SETS)


def record_files(folder):
    """Every live record of the folder's record files, serial numbers included."""
    out = {}
    for name in list(LAYOUTS) + list(APPROACH_LAYOUTS):
        if os.path.exists(os.path.join(folder, name + ".dta")):
            out[name] = sorted(repr(sorted(r.items())) for r in read_records(folder, name))
    return out


class RoundTripMatrix(suite.TempFolderRun):
    prefix = "round-trip-"
    output_encoding = "cp1252"
    ctest_cases = CASES
    ctest_time_limit = 1800

    def test_every_form_comes_back(self):
        for case in suite.chosen(CASES):
            family, data = case.split("-")
            with self.subTest(case=case):
                self.round_trip(family, FAMILIES[family], data)

    # ------------------------------------------------------------ running a generator

    def run_program(self, family, folder, sections, expect=0):
        cwd = self.path(folder)
        os.makedirs(os.path.join(cwd, "db50"), exist_ok=True)
        lines = []
        for s in sections:
            lines += ["%s=%s" % (k, v) for k, v in s.items()] + ["GO=1"]
        self.write(os.path.join(folder, "run.ctl"), lines)
        answers = os.path.join(cwd, "answers.txt")
        with open(answers, "w", encoding="utf-8") as f:
            f.write(YES_EMPTY + YES_RENAME)
        # Tessily dates its images from the cycle unless -NCD; the others by the day.
        dates = ["-NCD"] if FAMILIES[family].get("sections") else []
        code = self.run_headless(family, ["--answers", answers] + dates + ["-F", "run.ctl"], cwd=cwd)
        if expect is not None:
            self.assertIn(code, expect if isinstance(expect, tuple) else (expect,),
                          (family, folder, self.err, self.out[-20:]))
        return code

    def fresh(self, family, folder):
        os.makedirs(self.path(folder, "db50"))
        if FAMILIES[family].get("sections"):
            sections696.write_section_files(self.path(folder, "db50"), statics={19: 7, 27: 0})
        if family == "fulmaro":
            # The family's images carry the GEO section of db50 as it is.
            self.write(os.path.join(folder, "db50", "GEO.DAT"), geo_file(5))

    def source(self, family, data):
        """The control sections that load the data set: batch text, then compiled text. The
        example's airspace, FSS/TCC and approach text is written for the 495 family: the others
        take generated areas at its airports instead (the 696 its approaches and airways from
        add_approaches696), as the European airports do."""
        traits = FAMILIES[family]
        modes = {mode for _, _, mode in traits["dumps"] if mode}
        compiled = {}
        if data == "world":
            scale = traits["world"] * (0.05 if SANITIZED else 1.0)
            world = World(63, scale, lettered=family in ("brondel", "quenmar", "pelmora", "tessily"),
                          form696=bool(traits.get("sections")))
            write_lines(self.path("worldbat.txt"), world.batch)
            batch = self.path("worldbat.txt")
            for mode, name, lines in (("CompileSUA", "worldsua.txt", world.sua(40)),
                                      ("CompileAPR", "worldapr.txt", world.approaches(40)),
                                      ("CompileAWY", "worldawy.txt", world.airways(40))):
                write_lines(self.path(name), lines)
                compiled[mode] = self.path(name)
        else:
            batch = {"example": suite.EXAMPLE_BATCH_696 if traits.get("sections") else suite.EXAMPLE_BATCH,
                     "europe": EUROPE}[data]
            write_lines(self.path("areas.txt"), areas(batch_airports(batch), 10))
            compiled["CompileSUA"] = self.path("areas.txt")
            if data == "example" and family in ("brondel", "quenmar", "pelmora"):
                compiled.update((m, os.path.join(suite.EXAMPLES_DIR, t)) for m, t in (
                    ("CompileSUA", "puget_sua.txt"), ("CompileTCC", "puget_tcc.txt"), ("CompileAPR", "puget_apr.txt")))
        return [{"Mode": "BatchUpdate", "Filename": batch}] + [
            {"Mode": m, "Filename": f} for m, f in compiled.items() if m in modes]

    def lines_of(self, *names):
        return self.read(*names).decode("cp1252").splitlines()

    # ------------------------------------------------------------ the round trip

    def round_trip(self, family, traits, data):
        for folder in ("a", "i", "t", "d"):
            shutil.rmtree(self.path(folder), ignore_errors=True)
            self.fresh(family, folder)
        # Image A, and every section saved in every form.
        # Status 4: the data set holds lines this family's batch refuses; every compile completes.
        sections = self.source(family, data)
        self.run_program(family, "a", sections, expect=(0, 4))
        loaded = {section["Mode"] for section in sections}
        if data == "example" and traits.get("sections"):
            # The tool's approaches and airways, compiled once from their dumps: its local NDB's
            # byte 10 is in no text.
            subprocess.run([os.path.join(suite.TOOLS_DIR, "add_approaches696"), self.path("a", "db50")], check=True)
            loaded |= {"CompileAPR", "CompileAWY"}
            self.run_program(family, "a", [{"Mode": "CreateImage", "Filename": "a0.img", "Title": "ROUND TRIP"}] + [
                {"Mode": "List", "Section": kind, "Filename": "a0.img", "SaveAs": "a0" + dump}
                for kind, dump in (("APR", "apr.all"), ("AWY", "awy.all"))] + [
                {"Mode": mode, "Filename": self.path("a", "a0" + dump)}
                for mode, dump in (("CompileAPR", "apr.all"), ("CompileAWY", "awy.all"))])
        self.run_program(family, "a", [{"Mode": "CreateImage", "Filename": "a.img", "Title": "ROUND TRIP"}])
        self.assertIn("Image Complete", self.out)
        a = self.read("a", "a.img")
        saves = []
        for kind in traits["points"]:
            saves += [{"Mode": "List", "Section": kind, "Filename": "a.img", "SaveAs": kind + form}
                      for form in POINT_FORMS]
        for kind, dump, _ in traits["dumps"]:
            saves += [{"Mode": "List", "Section": kind, "Filename": "a.img", "SaveAs": kind + dump},
                      {"Mode": "List", "Section": kind, "Filename": "a.img", "SaveAs": kind + ".txt"}]
        self.run_program(family, "a", saves)
        saved = [line[len('Saved As "'):-1] for line in self.out if line.startswith('Saved As "')]
        self.assertEqual(saved, [s["SaveAs"] for s in saves])

        # Database I: Create ISAM of A.
        shutil.copy(self.path("a", "a.img"), self.path("i", "a.img"))
        self.run_program(family, "i", [{"Mode": "CreateISAM", "Filename": "a.img"}])
        isam = self.path("i", "db50")
        counts = {kind: len(read_records(isam, name)) for kind, name in
                  (("APT", "apts"), ("INT", "ints"), ("NDB", "ndbs"), ("VOR", "vors")) if kind in traits["points"]}
        self.assertTrue(counts["APT"], "no airports in the image")

        # The text and waypoint forms: a record a line (a listing: a head line a record).
        problems = []
        for kind in traits["points"]:
            heads = {".txt": [l for l in self.lines_of("a", kind + ".txt") if l.startswith(kind + "  ")],
                     "bat.txt": [l for l in self.lines_of("a", kind + "bat.txt") if l.startswith("ADD|%s|" % kind)],
                     "sbs.txt": [l for l in self.lines_of("a", kind + "sbs.txt") if l.strip() and l != NOTHING]}
            for form, lines in heads.items():
                if len(lines) != counts[kind]:
                    problems.append("%s%s: %d records of %d" % (kind, form, len(lines), counts[kind]))
        total = sum(counts.values())
        for form, test in (("txt.all", lambda l: l[:5] in ("%s  " % k for k in traits["points"])),
                           ("bat.all", lambda l: re.match(r"ADD\|(%s)\|" % "|".join(traits["points"]), l)),
                           ("sbs.all", lambda l: l.strip() and l != NOTHING)):
            for kind in traits["points"]:
                n = sum(1 for line in self.lines_of("a", kind + form) if test(line))
                if n != total:
                    problems.append("%s%s: %d records of %d" % (kind, form, n, total))
        for kind, dump, mode in traits["dumps"]:
            if not self.read("a", kind + dump) and (mode in loaded or self.read("a", kind + ".txt").strip() not in (
                    b"", b"No Matching Items")):
                problems.append("%s%s: empty, its listing not or its text compiled" % (kind, dump))

        # The batch forms into empty databases, the dumps compiled: image A again, database I again.
        compiled = []
        for kind, dump, mode in traits["dumps"]:
            if mode:
                path = self.path("a", kind + dump)
                if kind == "TCC":
                    # One dump for FSS and TCC records, as the listing of each writes them.
                    path = self.path("a", "FSSTCC" + dump)
                    with open(path, "wb") as f:
                        f.write(self.read("a", "FSS" + dump) + self.read("a", "TCC" + dump))
                if os.path.getsize(path):
                    compiled.append({"Mode": mode, "Filename": path})
        batch_txt = self.path("a", "pointsbat.txt")
        with open(batch_txt, "wb") as f:
            for kind in traits["points"]:
                f.write(self.read("a", kind + "bat.txt"))
        for folder, batch in (("t", batch_txt), ("d", self.path("a", "APTbat.all"))):
            self.run_program(family, folder, [{"Mode": "BatchUpdate", "Filename": batch}] + compiled, expect=None)
            rejected = [l for l in self.out if re.match(r"^\s*(\*[A-Z_-]+\*|\(ABS\))", l)]
            if rejected or self.err:
                problems.append("%s: loading %s: %s %s" % (folder, os.path.basename(batch), rejected[:3], self.err[:3]))
            self.run_program(family, folder, [{"Mode": "CreateImage", "Filename": "b.img", "Title": "ROUND TRIP"}],
                             expect=None)
            b = self.read(folder, "b.img") if os.path.exists(self.path(folder, "b.img")) else b""
            if b != a:
                at = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
                problems.append("%s: image from %s differs: %d bytes of %d, first difference at 0x%x" % (
                    folder, os.path.basename(batch), len(b), len(a), at))
            diffs = compare(isam, self.path(folder, "db50"))
            if diffs:
                problems.append("%s: %d record differences from Create ISAM's, e.g. %s" % (
                    folder, len(diffs), diffs[:3]))

        # The dump into the database it came from: nothing added, nothing changed.
        before = record_files(isam)
        self.run_program(family, "i", [{"Mode": "BatchUpdate", "Filename": self.path("a", "APTbat.all")}],
                         expect=None)
        after = record_files(isam)
        for name in before:
            if before[name] != after[name]:
                problems.append("i: reloading bat.all changed %s: %d records before, %d after, %d differ" % (
                    name, len(before[name]), len(after[name]), len(set(before[name]) ^ set(after[name]))))
        if problems and os.environ.get("ROUND_TRIP_KEEP"):
            shutil.copytree(self.dir, os.environ["ROUND_TRIP_KEEP"], dirs_exist_ok=True)
        self.assertFalse(problems, "\n" + "\n".join(problems))



# ------------------------------------------------------------ the 696 section files

block, end, pos, pattern = sections696.block, sections696.end_block, sections696.pos, sections696.pattern
LENGTH_WORD = len(b"HDR+_03|0|0|0|208<") + 248   # the image length in HDR+.DAT's header bytes


def small_files(shift):
    """The seven files with every plain block 0 to 4 bytes long, the lengths going round from
    `shift` in file order, so that each length falls in every place as `shift` goes from 0 to 4.
    An empty block has no records (its section gets start 0) or, every other time, three records
    of size 0 (its section shares the start of the one after it). The airspace shapes' block holds
    only the 3 bytes before the section, with no airspace records pointing into it."""
    state = {"n": shift, "empties": 0}

    def plain(name, section):
        length = state["n"] % 5
        state["n"] += 1
        if length == 0:
            state["empties"] += 1
            if state["empties"] % 2 == 0:
                return block(name, pos(section), 3, 0, b"")
        return block(name, pos(section), length, 1, pattern(section, length))

    sta = sections696.static_section() + b"".join(plain("STA+", s) for s in (75, 100, 44, 76, 28))
    tcc = (plain("TCC+", 30) + sections696.fss_records() + plain("TCC+", 36) + plain("TCC+", 35)
           + plain("TCC+", 34) + plain("TCC+", 32) + plain("TCC+", 31) + sections696.tcc_records())
    sua = (block("SUA+", pos(41), 0, 1, pattern(41, 3)) + plain("SUA+", 38) + plain("SUA+", 37)
           + block("SUA+", pos(39), 0, 30, b"") + block("SUA+", pos(40), 0, 27, b"") + plain("SUA+", 69))
    return {
        "HDR+.DAT": block("HDR+", 0, 0, 0, sections696.header_bytes()) + end("HDR+"),
        "STA+.DAT": sta + end("STA+"),
        "NAM2+.DAT": plain("NAM2+", 87) + end("NAM2+"),
        "TCC+.DAT": tcc + end("TCC+"),
        "SUA+.DAT": sua + end("SUA+"),
        "ODDS+.DAT": b"".join(plain("ODDS+", s) for s in sections696.ODDS) + end("ODDS+"),
        "TRL+.DAT": plain("TRL+", 66) + end("TRL+"),
    }


def without_length_word(files):
    """The files with the image length that Create ISAM takes from the image blanked."""
    hdr = files["HDR+.DAT"]
    return dict(files, **{"HDR+.DAT": hdr[:LENGTH_WORD] + b"\0" * 4 + hdr[LENGTH_WORD + 4:]})


class SectionFileRoundTrip(TessilyRun):
    """Each case on an empty database (the sections of the files one after another) and on the
    bundled example (the files' sections between those of the database: STA+'s last before the
    country table, NAM2+ before the approach IDs, ODDS+'s last before the FSS/TCC sections,
    SUA+'s last before the airways, the trailer last of the image)."""

    def round_trip(self, batch):
        for shift in range(5):
            with self.subTest(shift=shift):
                folder = self.path("db50")
                if os.path.isdir(folder):
                    for name in os.listdir(folder):
                        os.remove(os.path.join(folder, name))
                files = small_files(shift)
                os.makedirs(folder, exist_ok=True)
                for name, data in files.items():
                    self.write(os.path.join("db50", name), data)
                steps = ([{"Mode": "BatchUpdate", "Filename": batch}] if batch else []) + \
                    [{"Mode": "CreateImage", "Filename": "a.img"}]
                self.assertEqual(self.run_sections(steps, switches=["-NCD"]), 0, self.err)
                a = self.assert_sound("a.img")
                # Every block's bytes at its section's start in the image.
                entries = img696check.directory(a)
                for name, data in files.items():
                    for _, position, count, size, payload in img696check.section_blocks(data):
                        section = (position - 512) // 8
                        if section <= 0 or section in img696check.RECORD_SECTIONS:
                            continue
                        start = entries[section][0]
                        begin = start - 3 if section == 41 else start
                        self.assertEqual(a[begin:begin + len(payload)], payload, (name, section))

                os.rename(self.path("a.img"), self.path("keep.img"))
                self.assertEqual(self.run_sections([{"Mode": "CreateISAM", "Filename": "keep.img"},
                                                    {"Mode": "CreateImage", "Filename": "b.img"}],
                                                   switches=["-NCD"]), 0, self.err)
                back = without_length_word({name: self.read("db50", name) for name in files})
                for name, data in without_length_word(files).items():
                    self.assertEqual(back[name], data, name)
                self.assertEqual(self.read("b.img"), a)
                os.remove(self.path("keep.img"))
                os.remove(self.path("b.img"))

    def test_empty_database(self):
        self.round_trip(None)

    def test_example_database(self):
        self.round_trip(suite.EXAMPLE_BATCH_696)



# ------------------------------------------------------------ the manager's exchange files

IMPORT_USR, EXPORT_USR, IMPORT_RTE, EXPORT_RTE = 32818, 32819, 32813, 32814
GPX = "gpx"
# The unit types of the export's question, by the GAR format each writes (GPX: the last).
UNIT_TYPES = {1: "12/45", 2: "89/90/95", 3: "195", 4: "III Pilot", 5: "92/190", 6: "295", 7: "196/296",
              8: "96/96C", 9: "396/496/696", GPX: "Aera"}
NO_SYMBOL = 0x120003
# User waypoints: ident, name, latitude, longitude, symbol word (display byte low), time word.
USER_POINTS = [("HOME", "FIELD BY THE RIVER, GATE 2", 47.75, -122.5, 41472 << 8 | 4, 5000),
               ("SEVENCH", "A NAME THAT FILLS ALL 31 LETTER", -25.125, 179.875, 576 << 8 | 3, 123456789),
               ("X", "", 0.0, 0.0, NO_SYMBOL, 1)]
# Routes: title, then points (ident, class, name, city, state, country, height, comment, symbol).
ROUTES = [("PUGET SOUND TOUR", [("KSEA", 0x40, "SEATTLE-TACOMA INTERNATIONAL AP", "SEATTLE", "WA", "US", 433.0, "",
                                 0x5800 << 8 | 4),
                                ("BVS", 0x43, "BAYVIEW", "MOUNT VERNON SKAGIT CNTY", "WA", "US", -20.0, "",
                                 0x1200 << 8 | 3),
                                ("PAE", 0x42, "PAINE", "EVERETT", "", "CA", 606.0, "", 576 << 8 | 4),
                                ("SUMMA", 0x41, "", "", "", "US", 0.0, "", 0x1200 << 8 | 4),
                                ("HOMEPT1", 0, "", "", "", "", 125.0, "FIELD BY THE RIVER, GATE 2", 41472 << 8 | 4)]),
          ("B", [("SEVENCH", 0, "", "", "", "", 0.0, "ON THE LINE", NO_SYMBOL)])]
# What each format carries of a record (GPX: positions to six decimals of a degree).
#   ident characters; time; symbol word; its display byte; point type (else every point a user
#   waypoint); route point texts (name, city@state, country, height); name characters; title
#   characters (formats 1, 3 and 5 keep the route's number in its header instead of a title; the
#   units that take format 2 files read a title beside the number)
CARRIED = {1: (6, True, False, False, False, False, 0, 0), 2: (6, True, False, False, True, True, 30, 19),
           3: (6, True, False, False, True, True, 30, 0), 4: (6, True, True, True, True, True, 30, 19),
           5: (6, True, True, True, True, True, 30, 0), 6: (7, False, True, True, True, True, 31, 20),
           7: (7, False, True, True, True, True, 31, 20), 8: (7, False, True, True, True, True, 31, 20),
           9: (7, True, True, True, True, True, 31, 20), GPX: (7, False, True, False, False, False, 0, 31)}
# Carried by no format: a GPX import stamps the import's time on a waypoint; an import takes no
# titles of a route intersection and no second title of a route user waypoint.
GPX_NEAR = 128


def exchange_sources():
    """The format 9 files the source database is imported from: waypoints, and routes."""
    import garcheck as g
    usr = g.gar_file(402, [(g.WAYPOINT, g.new_waypoint(9, i, la, lo, comment=n, symbol=s, time=t))
                           for i, n, la, lo, s, t in USER_POINTS], 7)
    records = []
    for title, points in ROUTES:
        records.append((g.ROUTE_HEADER, title.encode().ljust(20, b"\0") + b"\0"))
        for k, (ident, cls, name, city, state, country, height, comment, symbol) in enumerate(points):
            if k:
                records.append((g.ROUTE_LINK, g.LINK))
            records.append((g.ROUTE_WAYPOINT, g.new_waypoint(
                9, ident, 47.0 + k / 8, -122.0 - k / 16, comment=comment, name=name, city=city,
                state=state.ljust(2), country=country.ljust(2), cls=cls, symbol=symbol, altitude=height,
                time=1000 + k)))
    return usr, g.gar_file(402, records, 4)


class ExchangeRoundTrip(suite.TempFolderRun):
    """User waypoints and routes imported from format 9 into database s, exported by the manager in
    every GAR format and in GPX, imported into an empty database: S again, record for record, but
    for what CARRIED says the format cannot hold."""
    prefix = "round-trip-exchange-"
    ctest_cases = tuple("gar%d" % f for f in range(1, 10)) + (GPX,)

    def kestrane(self, folder, window, commands, answers):
        os.makedirs(self.path(folder, "db50"), exist_ok=True)
        self.write("drive.txt", ["command %d" % c for c in commands] + ["close"])
        self.env["SUITE_QT_DRIVE"] = self.path("drive.txt")
        self.write_answers(answers)
        code = self.run_headless("kestrane", [window, "--answers", self.path("answers.txt")], cwd=self.path(folder))
        self.assertEqual((code, self.err), (0, []), self.err_text)

    def test_every_format_comes_back(self):
        usr, rte = exchange_sources()
        self.write("s/usr.gar", usr)
        self.write("s/rte.gar", rte)
        imp = lambda kind, name: suite.answer("Import a File of " + kind, "Open", File_name=name)
        self.kestrane("s", "-VU", [IMPORT_USR], [imp("USR Waypoints", "usr.gar")])
        self.kestrane("s", "-VR", [IMPORT_RTE], [imp("Routes", "rte.gar")])
        source = {name: self.records("s", name) for name in ("usr", "rte")}
        self.assertEqual((len(source["usr"]), len(source["rte"])), (3, 8))
        for case in suite.chosen(self.ctest_cases):
            fmt = GPX if case == GPX else int(case[3:])
            with self.subTest(format=case):
                self.round_trip(fmt, source)

    def records(self, folder, name):
        return read_records(self.path(folder, "db50"), name)

    def round_trip(self, fmt, source):
        ext = ".gpx" if fmt == GPX else ".gar"
        unit = lambda kind, name: [suite.answer("Select GPS Type", "OK", Required_Format=UNIT_TYPES[fmt]),
                                   suite.answer("Export a File of " + kind, "Save", File_name=name)]
        self.kestrane("s", "-VU", [EXPORT_USR], unit("USR Waypoints", "out-usr" + ext))
        self.kestrane("s", "-VR", [EXPORT_RTE], unit("Routes", "out-rte" + ext))
        folder = "d%s" % fmt
        shutil.rmtree(self.path(folder), ignore_errors=True)
        os.makedirs(self.path(folder))
        for name in ("usr", "rte"):
            shutil.copy(self.path("s", "out-" + name + ext), self.path(folder, name + ext))
        imp = lambda kind, name: suite.answer("Import a File of " + kind, "Open", File_name=name)
        self.kestrane(folder, "-VU", [IMPORT_USR], [imp("USR Waypoints", "usr" + ext)])
        self.kestrane(folder, "-VR", [IMPORT_RTE], [imp("Routes", "rte" + ext)])
        for name, project in (("usr", self.expected_usr), ("rte", self.expected_rte)):
            got = [self.near(fmt, dict(r), s) for r, s in zip(self.records(folder, name), source[name])]
            got += self.records(folder, name)[len(source[name]):]
            self.assertEqual(got, [project(fmt, dict(r)) for r in source[name]], (name, fmt))

    @staticmethod
    def near(fmt, r, s):
        """GPX positions within GPX_NEAR circle units of the source's are taken as the source's;
        a route's legs follow from them."""
        prefix = "u" if "usno" in r else "rt"
        if fmt == GPX:
            if all(abs(r[prefix + f] - s[prefix + f]) <= GPX_NEAR for f in ("lat", "long")):
                r[prefix + "lat"], r[prefix + "long"] = s[prefix + "lat"], s[prefix + "long"]
                if prefix == "rt":
                    r["rtrange"], r["rtbearing"] = s["rtrange"], s["rtbearing"]
            if prefix == "u":
                r["utime"] = s["utime"]  # the import's time: not carried
        return r

    @staticmethod
    def symbol(fmt, icon):
        _, _, symbol, display, *_ = CARRIED[fmt]
        if not symbol:
            return NO_SYMBOL
        return icon if display else (icon & ~0xFF) | 4

    def expected_usr(self, fmt, u):
        ident, time, *_ = CARRIED[fmt]
        u["uident"] = u["uident"][:ident]
        if not time and fmt != GPX:
            u["utime"] = 0
        u["uicon"] = self.symbol(fmt, u["uicon"])
        return u

    def expected_rte(self, fmt, r):
        ident, time, _, _, typed, texts, name, title = CARRIED[fmt]
        if r["rtorder"] == 0:
            r["rtname1"] = r["rtname1"][:title].rstrip()
            return r
        r["rtident"] = r["rtident"][:ident]
        if not time:
            r["rttime"] = 0
        if not texts:
            r["rtname1"] = r["rtname1"] if fmt == 1 and r["rttype"] == 4 else ""
            r["rtname2"], r["rtcnt"], r["rtht"] = "", "", 0
        elif r["rttype"] != 4:
            r["rtname1"] = r["rtname1"][:name].rstrip()
        if not typed:
            r["rttype"] = 4
        r["rticon"] = 0 if fmt == GPX else self.symbol(fmt, r["rticon"])
        return r



# ------------------------------------------------------------ the obstacle program

DATA = os.path.join(suite.SOURCE_DIR, "sidedata", "testsupport", "data")
FIXTURES = ("vrp51", "vrp79", "airsports55", "aopa76", "obstacles38", "obstacles53", "bare38", "fixed39",
            "nothing")
# Generated files: case -> (what, seed, section type, points, heights crowded further). The long
# ones write more lines than a screen listing holds (2000), which the output file does not limit;
# 720 obstacles of one height use every two-letter suffix.
MADE = {"made-vrp51": ("vrp", 5101, 51, 300, None), "made-vrp79-long": ("vrp", 7901, 79, 2100, None),
        "made-fixed39": ("fixed", 3901, 39, 400, None), "made-fixed53-long": ("fixed", 5301, 53, 2100, {3: 720})}
POINT_CASES = FIXTURES + tuple(MADE)
FIXTURE_FILES = {name: next(f for f in os.listdir(DATA) if os.path.splitext(f)[0] == name) for name in FIXTURES}

# Program Defaults and filters as a run without settings has them: heights in feet, no Min AGL,
# no filter text, this country.
MIN_AGL_FEET = 0
COUNTRY = "XW-EURO"
NOTHING_TEXT = "No VRPs, Obstacles, or AOPA Data in this file"

ADD = re.compile(r"^ADD\|INT\|([^|]*)\|([^|]*)\|([NS])(\d\d)\xb0(\d\d\.\d{5})\|([EW])(\d{3})\xb0(\d\d\.\d{5}) +// (.*)$")
OBSTACLE_COMMENT = re.compile(r"^ (-?\d+) (\d+) (lit|unlit) \{(\w+)\}$")
REJECTED = re.compile(r"^\s*(\*[A-Z_-]+\*|\(ABS\))")
UNIT = 360.0 / 2 ** 32


def stored_ident(field):
    """An ident as the database keeps it, its digits (stored as the letters p-y) given back."""
    return "".join(chr(ord(c) - 64) if "p" <= c <= "y" else c for c in field.rstrip())


def batch_remark(remark):
    """A VRP's remark as its batch line carries it: a closing <br> dropped, control characters
    as blanks, a text of 192 characters or more replaced by its length."""
    if remark is None:
        return ""
    if len(remark) >= 192:
        return "String too long (%d)" % len(remark)
    if remark.endswith("<br>"):
        remark = remark[:-4]
    return "".join(" " if ord(c) < 0x20 else c for c in remark)


def text_degrees(hemisphere, degrees, minutes):
    value = int(degrees) + float(minutes) / 60
    return -value if hemisphere in "SW" else value


class RoundTripPoints(suite.TempFolderRun):
    prefix = "round-trip-points-"
    output_encoding = "latin-1"
    ctest_cases = POINT_CASES
    ctest_time_limit = 600

    def test_every_point_loads_once(self):
        for case in suite.chosen(POINT_CASES):
            with self.subTest(case=case):
                os.makedirs(self.path(case))
                self.convert_and_load(case)

    def source(self, case):
        if case in FIXTURE_FILES:
            return os.path.join(DATA, FIXTURE_FILES[case])
        what, seed, kind, count, crowded = MADE[case]
        if what == "vrp":
            data = unitfiles.vrp_file(seed, kind, count)
        else:
            data = unitfiles.fixed_obstacle_file(seed, kind, count, crowded)
        path = self.path(case, case + ".awp")
        with open(path, "wb") as f:
            f.write(data)
        return path

    def convert_and_load(self, case):
        source = self.source(case)
        held = unitfiles.read_unit_file(source)
        folder = self.path(case)
        purge = ["-P"] if held.kind == 38 else []
        code = self.run_headless("trevossa", ["-S", source, "-D", "out.txt"] + purge, cwd=folder)
        if held.kind not in (38, 39) + unitfiles.VRP_KINDS + unitfiles.MARKUP_KINDS:
            self.assertEqual(code, 1)
            self.assertEqual(self.err, [NOTHING_TEXT])
            self.assertFalse(os.path.exists(os.path.join(folder, "out.txt")))
            return
        self.assertEqual(code, 0, self.err_text)
        lines = self.read(case, "out.txt").decode("latin-1").split("\r\n")
        self.assertEqual(lines[-1], "")
        lines = lines[:-1]
        adds = [l for l in lines if l.startswith("ADD|INT|")]
        if held.kind == 38:
            self.check_obstacle_lines(held, lines)
            self.assertEqual(adds, [])
            return
        if held.kind in unitfiles.MARKUP_KINDS:
            # Never in batch form: a listing line per VRP, with its name.
            self.assertEqual(adds, [])
            for vrp in held.vrps:
                self.assertEqual(sum(1 for l in lines if vrp.name in l), 1, (vrp.name, lines))
            return
        points = self.expected_points(held)
        self.assertTrue(points)
        self.assertEqual(len(adds), len(points), "ADD lines for %d points" % len(points))
        parsed = []
        for line, point in zip(adds, points):
            m = ADD.match(line)
            self.assertTrue(m, line)
            ident, country, comment = m.group(1), m.group(2), m.group(9)
            self.assertEqual(country, COUNTRY, line)
            self.assertRegex(ident, r"^[A-Z0-9]{1,5}$", line)
            if held.kind == 39:
                c = OBSTACLE_COMMENT.match(comment)
                self.assertTrue(c, line)
                self.assertEqual((int(c.group(1)), int(c.group(2)), c.group(3) == "lit", c.group(4)),
                                 (unitfiles.metres_to_feet(point.msl), unitfiles.metres_to_feet(point.agl),
                                  point.lit, ident), line)
            else:
                # The remark as written (the file read where the writer put it), and the ident
                # begun from the name's first letter or digit (the remark's, without one).
                self.assertEqual(comment, "%s {%s} " % (batch_remark(point.remark), ident), line)
                first = [c for c in point.name + (point.remark or "") if c.isascii() and c.isalnum()]
                self.assertEqual(ident[0], first[0].upper() if first else "V", line)
            lat = text_degrees(m.group(3), m.group(4), m.group(5))
            lon = text_degrees(m.group(6), m.group(7), m.group(8))
            parsed.append((ident, lat, lon, point, line))
        twice = [i for i, n in collections.Counter(p[0] for p in parsed).items() if n > 1]
        self.assertEqual(twice, [], "idents issued more than once")

        # The batch text into an empty database: every line new.
        self.write(os.path.join(case, "load.ctl"), ["Mode=BatchUpdate", "Filename=out.txt", "Listing=1", "GO=1"])
        code = self.run_headless("brondel", ["-F", "load.ctl"], cwd=folder)
        self.assertEqual(code, 0, self.err_text)
        rejected = [l for l in self.out if REJECTED.match(l)]
        self.assertEqual(rejected, [])
        results = [l.strip() for l in self.out if l.strip().startswith("(")]
        not_done = [l for l in results if not l.startswith("(DONE) ADD|INT|")]
        self.assertEqual(not_done, [])
        self.assertEqual(len(results), len(points), self.out[-10:])

        countries = read_records(os.path.join(folder, "db50"), "country")
        self.assertEqual([(c["cid"], c["cname"].rstrip()) for c in countries], [tuple(COUNTRY.split("-"))])
        records = read_records(os.path.join(folder, "db50"), "ints")
        by_ident = collections.defaultdict(list)
        for r in records:
            by_ident[stored_ident(r["iident"])].append(r)
        self.assertEqual(len(records), len(points))
        for ident, lat, lon, point, line in parsed:
            found = by_ident.get(ident, [])
            self.assertEqual(len(found), 1, (ident, line))
            for field, text, raw in (("ilat", lat, point.lat), ("ilong", lon, point.lon)):
                self.assert_position(found[0][field], text, raw, line)

    def assert_position(self, stored, text, raw, line):
        """The stored position is the file's, at the database's precision; where the written
        minutes round it another way (5 decimals, minutes from 59.9995 written as the next
        degree, a value of magnitude below 0.00027 degrees written as 0), the written one."""
        from_file = degrees_to_circle(raw * UNIT, 21)
        if stored == from_file:
            return
        near = abs(text - raw * UNIT) < (0.00027 if abs(raw * UNIT) < 0.00027 else 1e-5)
        self.assertTrue(near and stored == degrees_to_circle(text, 21),
                        "%s: stored %d, the file's %d (%.7f degrees)" % (line, stored, from_file, raw * UNIT))

    @staticmethod
    def expected_points(held):
        """The points the program lists: every VRP; every fixed-layout obstacle of an index entry
        with records, whose AGL in feet reaches Min AGL."""
        if held.kind == 39:
            return [o for o in held.fixed if unitfiles.metres_to_feet(o.agl) >= MIN_AGL_FEET]
        return held.vrps

    def check_obstacle_lines(self, held, lines):
        names = lambda tag: [l.split("|")[1] for l in lines if l.startswith(tag + "|")]
        self.assertEqual(names("OB"), [o.name for o in held.singles])
        kept = unitfiles.purged(held.lines)
        self.assertLess(len(kept), len(held.lines), "the fixture holds a duplicate line obstacle")
        self.assertEqual(names("PL"), [l.name for l in kept])
        self.assertEqual(sum(1 for l in lines if l.startswith("PP|")), sum(l.points for l in kept))

if __name__ == "__main__":
    unittest.main()
